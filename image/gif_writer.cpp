// The GIF writer over the system's encoder: checks the frames, times the encoder's bytes where
// it cannot, and writes them into memory, or into a file beside the target that is then renamed
// over it.
#include "image/gif_writer.h"

#include <cstdio>

#include "image/gif_timing.h"
#include "platform/files.h"

namespace imageio {

using platform::GifEncoder;

namespace {

bool CheckSize(int width, int height, std::string& error) {
    // The sides are rejected before any temporary file exists.
    if (width < 1 || height < 1 || width > kGifMaxSide || height > kGifMaxSide) {
        error = "a GIF holds pictures of 1 to 65535 pixels a side, not " + std::to_string(width) +
                " x " + std::to_string(height);
        return false;
    }
    return true;
}

bool CheckFrame(const GifFrame& frame, std::string& error) {
    // Only the pointers are checked; the sizes of what they point to are not.
    if (!frame.pixels || !frame.palette) {
        error = "a frame without pixels or palette";
        return false;
    }
    return true;
}

} // namespace

bool EncodeAnimatedGif(int width, int height, const std::vector<GifFrame>& frames,
                       std::vector<std::uint8_t>& gif, std::string& error) {
    gif.clear();
    GifEncoder encoder;
    bool ok = encoder.Begin(
        width, height,
        [&gif](const std::uint8_t* bytes, std::size_t n) {
            // The sink never reports failure, so only the encoder's own errors stop the write.
            gif.insert(gif.end(), bytes, bytes + n);
            return true;
        },
        error);
    // The loop stops at the first failure with its message in error, and End runs only after every
    // frame was added.
    for (std::size_t i = 0; ok && i < frames.size(); ++i)
        ok = encoder.Add(frames[i], error);
    ok = ok && encoder.End(error);
    if (ok && !platform::kGifEncoderWritesTiming) {
        std::vector<std::uint16_t> delays;
        for (const GifFrame& frame : frames)
            delays.push_back(frame.delayCentiseconds);
        std::vector<std::uint8_t> timed;
        // Delays follow frame order, which matches the order of images the encoder wrote.
        ok = SetGifTiming(gif, delays, timed, error);
        gif = std::move(timed);
    }
    // A failed timing pass has already left timed empty; this also empties the bytes after an
    // encoder failure.
    if (!ok) gif.clear();
    return ok;
}

GifFileWriter::~GifFileWriter() {
    Abandon();
}

void GifFileWriter::Abandon() {
    // Abandon does nothing before Start, or once Finish has cleared file_.
    if (!file_) return;
    platform::RemoveTempFile(file_, temp_);
    file_ = nullptr;
    untimed_.clear();
    delays_.clear();
}

bool GifFileWriter::Start(const std::string& path, int width, int height, std::string& error) {
    // A writer reused while a write is unfinished first drops that file.
    Abandon();
    if (!CheckSize(width, height, error)) return false;
    path_ = path;
    file_ = platform::CreateTempBeside(path, temp_);
    if (!file_) {
        error = "cannot create a file beside " + path;
        return false;
    }
    std::FILE* file = file_;
    // Copying and moving a GifFileWriter are deleted, so this pointer stays valid for as long as
    // the encoder holds the sink.
    std::vector<std::uint8_t>* untimed = &untimed_;
    GifEncoder::Sink sink = [file](const std::uint8_t* bytes, std::size_t n) {
        return std::fwrite(bytes, 1, n, file) == n;
    };
    // Without encoder timing, nothing reaches the file until Finish writes the timed bytes.
    if (!platform::kGifEncoderWritesTiming)
        sink = [untimed](const std::uint8_t* bytes, std::size_t n) {
            untimed->insert(untimed->end(), bytes, bytes + n);
            return true;
        };
    if (!encoder_.Begin(width, height, std::move(sink), error)) {
        Abandon();
        return false;
    }
    return true;
}

bool GifFileWriter::Add(const GifFrame& frame, std::string& error) {
    if (!file_) {
        error = "no GIF is being written";
        return false;
    }
    if (!CheckFrame(frame, error) || !encoder_.Add(frame, error)) {
        Abandon();
        // A generic message is used only when neither the check nor the encoder gave one.
        if (error.empty()) error = "cannot write " + path_;
        return false;
    }
    // A delay is recorded only for a frame the encoder took, keeping delays_ aligned with the
    // images SetGifTiming will find.
    delays_.push_back(frame.delayCentiseconds);
    return true;
}

bool GifFileWriter::Finish(std::string& error) {
    if (!file_) {
        error = "no GIF is being written";
        return false;
    }
    if (!encoder_.End(error)) {
        Abandon();
        return false;
    }
    if (!platform::kGifEncoderWritesTiming) {
        std::vector<std::uint8_t> timed;
        if (!SetGifTiming(untimed_, delays_, timed, error)) {
            Abandon();
            return false;
        }
        if (std::fwrite(timed.data(), 1, timed.size(), file_) != timed.size()) {
            Abandon();
            error = "cannot write the GIF";
            return false;
        }
        untimed_.clear();
        delays_.clear();
    }
    // Through the durable replace's commit, so the file reaches the disk and is renamed while
    // still held against another run's sweep.
    const platform::TempCommit commit = platform::CommitTempFile(file_, temp_, path_);
    // file_ is cleared whatever the commit returns, so Abandon and the destructor never act on a
    // file handed to the commit.
    file_ = nullptr;
    if (commit != platform::TempCommit::kDone) {
        error = commit == platform::TempCommit::kReplaceFailed ? "cannot replace " + path_
                                                               : "cannot write " + path_;
        return false;
    }
    error.clear();
    return true;
}

bool WriteAnimatedGif(const std::string& path, int width, int height,
                      const std::vector<GifFrame>& frames, std::string& error) {
    if (!CheckSize(width, height, error)) return false;
    // An empty frame list is refused here, although Start and Finish alone would accept one.
    if (frames.empty()) {
        error = "no frames to write";
        return false;
    }
    // Every frame is checked before Start, so bad input never creates a temporary file.
    for (const GifFrame& frame : frames)
        if (!CheckFrame(frame, error)) return false;
    // On any early return, the writer's destructor removes its temporary file.
    GifFileWriter writer;
    if (!writer.Start(path, width, height, error)) return false;
    for (const GifFrame& frame : frames)
        if (!writer.Add(frame, error)) return false;
    return writer.Finish(error);
}

} // namespace imageio
