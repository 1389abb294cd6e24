// The face pack preview: frames decoded with DecodeSprite and laid side by side.
#include "facepack/preview.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/bytereader.h"
#include "core/colour.h"
#include "facepack/facepack.h"

const char* PreviewErrorText(PreviewError error) {
    switch (error) {
    case PreviewError::None:
        return "no error";
    case PreviewError::PackTooLarge:
        return "larger than any face pack (1 MiB)";
    case PreviewError::NotAPack:
        return "not a face pack, or a damaged one";
    case PreviewError::NoFrames:
        return "the pack holds no frame";
    case PreviewError::FrameOffSurface:
        return "a frame does not fit a 640-pixel surface";
    case PreviewError::FrameClaimsTooMuch:
        return "a frame's head claims more rows than its runs draw";
    case PreviewError::DamagedRuns:
        return "a frame's runs are damaged";
    case PreviewError::TooLarge:
        return "the frames are larger than the preview's limit";
    case PreviewError::OutOfMemory:
        return "out of memory";
    }
    return "unknown error";
}

namespace {

struct Placed {
    const FacePackRecord* record;
    const FacePackFrame* frame;
    std::int32_t width;  // lastX + 1
    std::int32_t height; // lastY + 1
    std::int32_t left;   // on the preview
};

// How far back from its first pixel a frame's runs move the drawing position, skips included.
std::uint64_t RunsReach(const FacePackFrame& frame) {
    imageio::ByteReader in(frame.stream.data(), frame.stream.size());
    std::uint64_t reach = 0;
    for (std::uint32_t run = 0; run < frame.head.runCount && !in.Overrun(); ++run) {
        const std::uint16_t skip = in.U16();
        const std::uint16_t length = in.U16();
        in.Skip(length);
        reach += std::uint64_t{skip} + length;
    }
    return reach;
}

PreviewError Check(const FacePackFrame& frame) {
    const FRAMEHEAD& head = frame.head;
    if (head.lastX < 0 || head.lastY < 0 || head.lastX >= kPreviewPitch)
        return PreviewError::FrameOffSurface;
    // The runs start at the frame's last pixel and walk back; they must carry the position
    // into the frame's top row, or the head claims rows that nothing draws (and memory that
    // nothing uses).
    const std::uint64_t last = std::uint64_t(head.lastY) * kPreviewPitch + head.lastX;
    if (head.lastY > 0 && RunsReach(frame) + kPreviewPitch <= last + 1)
        return PreviewError::FrameClaimsTooMuch;
    return PreviewError::None;
}

PackPreview Refuse(PreviewError error) {
    PackPreview refused;
    refused.error = error;
    return refused;
}

PackPreview Draw(const std::uint8_t* data, std::size_t size) {
    if (!data || size > kMaxPreviewPackBytes) return Refuse(PreviewError::PackTooLarge);
    const std::optional<FacePack> pack = ReadFacePack(data, size);
    if (!pack) return Refuse(PreviewError::NotAPack);

    // Place every frame and check the sizes before anything is drawn.
    std::vector<Placed> placed;
    std::uint64_t width = kPreviewGap, tallest = 0;
    for (const FacePackRecord& record : pack->records)
        for (const FacePackFrame& frame : record.frames) {
            if (const PreviewError error = Check(frame); error != PreviewError::None)
                return Refuse(error);
            const Placed p{&record, &frame, frame.head.lastX + 1, frame.head.lastY + 1,
                           static_cast<std::int32_t>(std::min<std::uint64_t>(width, INT32_MAX))};
            width += static_cast<std::uint64_t>(p.width) + kPreviewGap;
            tallest = std::max<std::uint64_t>(tallest, static_cast<std::uint64_t>(p.height));
            // Each frame's drawing surface, and the picture so far, stay within the limit.
            if (tallest * kPreviewPitch > kMaxPreviewPixels ||
                width * (tallest + 2 * kPreviewGap) > kMaxPreviewPixels)
                return Refuse(PreviewError::TooLarge);
            placed.push_back(p);
        }
    if (placed.empty()) return Refuse(PreviewError::NoFrames);

    PackPreview preview;
    preview.width = static_cast<std::int32_t>(width);
    preview.height = static_cast<std::int32_t>(tallest + 2 * kPreviewGap);
    preview.rgba.assign(static_cast<std::size_t>(width) * preview.height * 4, 0);
    std::vector<std::uint8_t> drawn, untouched;
    for (const Placed& p : placed) {
        // Drawn twice, over 0 and over 1: a position the runs draw holds the same index in
        // both; one they leave alone differs, and stays transparent.
        const std::size_t surfaceSize = static_cast<std::size_t>(kPreviewPitch) * p.height;
        drawn.assign(surfaceSize, 0);
        untouched.assign(surfaceSize, 1);
        const FacePackFrame& frame = *p.frame;
        if (!DecodeSprite(frame.head, frame.stream.data(), frame.stream.size(), drawn.data(),
                          surfaceSize, kPreviewPitch) ||
            !DecodeSprite(frame.head, frame.stream.data(), frame.stream.size(), untouched.data(),
                          surfaceSize, kPreviewPitch))
            return Refuse(PreviewError::DamagedRuns);
        for (std::int32_t y = 0; y < p.height; ++y) {
            std::uint8_t* out =
                &preview
                     .rgba[((static_cast<std::size_t>(y) + kPreviewGap) * preview.width + p.left) *
                           4];
            const std::size_t row = static_cast<std::size_t>(y) * kPreviewPitch;
            for (std::int32_t x = 0; x < p.width; ++x, out += 4) {
                const std::uint8_t index = drawn[row + x];
                if (index != untouched[row + x]) continue;
                colour::Rgb565ToRgb(p.record->palette[index], out);
                out[3] = 255;
            }
        }
    }
    return preview;
}

} // namespace

PackPreview DrawPackPreview(const std::uint8_t* data, std::size_t size) {
    try {
        return Draw(data, size);
    } catch (const std::bad_alloc&) {
        return Refuse(PreviewError::OutOfMemory);
    }
}
