// Collecting an animation's frames: the readers' per-frame calls run to the header's frame
// count, each picture kept with the palette it is shown with and its delay.
#include "image/animation.h"
#include "core/mallocbuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/colour.h"
#include "image/anm.h"
#include "image/fileio.h"
#include "image/flc.h"
#include "image/flic.h"
#include "image/probe.h"
#include "image/zimage.h"

namespace {

// Tick units: an FLI speed counts 1/70 s and an FLC speed counts milliseconds.
constexpr std::uint32_t kFliTicksPerSecond = 70;
constexpr std::uint32_t kFlcTicksPerSecond = 1000;
// A header speed of 0 stands for the formats' usual rate: 5/70 s a flic frame (FFmpeg's
// choice too), 10 frames a second for ANM.
constexpr std::uint32_t kDefaultFlicSpeed = 5;
constexpr std::uint32_t kDefaultAnmRate = 10;

// Seconds per frame from the header's speed field, as numerator and denominator.
void ReadTick(std::int32_t type, const std::uint8_t* head, std::uint32_t& numerator,
              std::uint32_t& denominator) {
    // The FLC type covers both flic kinds; IsFLC picks which tick unit applies. An FLI with speed
    // 0 gets 5/70 s a frame.
    if (type == IMG_FLC) {
        const imageio::FlicHeader flic = imageio::ReadFlicHeader(head, imageio::kFlicHeaderSize);
        numerator = flic.speed ? flic.speed : kDefaultFlicSpeed;
        denominator = flic.IsFLC() ? kFlcTicksPerSecond : kFliTicksPerSecond;
    } else {
        // ANM stores frames per second, so one frame lasts 1/rate s.
        const imageio::AnmHeader anm = imageio::ReadAnmHeader(head, imageio::kAnmHeaderSize);
        numerator = 1;
        denominator = anm.frameRate ? anm.frameRate : kDefaultAnmRate;
    }
}

// The first warning a frame's decode leaves, kept for the caller to show: "frame N of M: why".
void NoteFrameWarning(std::string& warning, const ZIMAGE& image, std::uint64_t number,
                      std::uint64_t count) {
    // Only the first warning is kept, so later frames cannot overwrite it.
    if (image.Report().warning == LoadWarning::None || !warning.empty()) return;
    warning = "frame " + std::to_string(number) + " of " + std::to_string(count) + ": " +
              LoadWarningText(image.Report().warning);
}

} // namespace

void AnimationTick(std::int32_t type, const std::uint8_t* head, std::uint32_t& tickNumerator,
                   std::uint32_t& tickDenominator) {
    ReadTick(type, head, tickNumerator, tickDenominator);
}

std::vector<std::uint16_t> FrameDelays(std::size_t count, std::uint32_t tickNumerator,
                                       std::uint32_t tickDenominator) {
    std::vector<std::uint16_t> delays;
    delays.reserve(count);
    // A zero denominator is treated as 1 to avoid dividing by zero.
    if (tickDenominator == 0) tickDenominator = 1;
    // Start of frame i in centiseconds, to the nearest: i * 100 * n / d, rounded half up. At most
    // 2^16 frames of 2^32 ticks: the product fits 64 bits.
    const auto start = [&](std::uint64_t i) {
        // This is i*100*n/d rounded half up, done in integers. With n=5, d=70: start(1) = 1070/140
        // = 7, start(2) = 2070/140 = 14, start(3) = 3070/140 = 21.
        return (i * 200u * tickNumerator + tickDenominator) / (2u * std::uint64_t{tickDenominator});
    };
    std::uint64_t shown = 0; // where the frames written so far end
    for (std::size_t i = 0; i < count; ++i) {
        // Each delay runs from where the written frames end to the next exact start, so rounding
        // never builds up. For 5/70 s the delays come out 7, 7, 7.
        const std::uint64_t end = start(i + 1);
        std::uint64_t delay = end > shown ? end - shown : 0;
        // The clamp can push a delay above its exact value, and shown advances by that clamped
        // value. Later frames then shrink, down to the minimum, until the total is back near the
        // exact timing.
        delay = std::clamp<std::uint64_t>(delay, kMinDelayCentiseconds, 65535);
        delays.push_back(static_cast<std::uint16_t>(delay));
        shown += delay;
    }
    return delays;
}

// Holds the decoder and the frame buffer. Next copies from pixels after each ReadFLC/ReadANM call,
// so those calls are taken to redraw the buffer they are passed.
struct AnimationReader::State {
    ZIMAGE image;
    MallocBytes pixels;
};

AnimationReader::AnimationReader() = default;
AnimationReader::~AnimationReader() = default;

bool AnimationReader::Open(const char* name, std::string& error, bool tolerant) {
    // Each Open starts from a fresh State, dropping any earlier animation.
    state_ = std::make_unique<State>();
    // The type comes from the name's extension only, not from the content.
    const std::int32_t type = ImageTypeOfPath(name);
    if (type != IMG_FLC && type != IMG_ANM) {
        error = "not an animation: the name does not end in .fli, .flc or .anm";
        return false;
    }
    LoadReport report;
    state_->pixels.reset(state_->image.LoadFile(name, nullptr, LoadOptions{tolerant}, &report));
    std::uint8_t head[imageio::kProbeSize] = {};
    // The header is read only after a successful load. If the load failed, head stays zero and
    // Start reports the load error instead.
    if (state_->pixels && imageio::ReadFileHead(name, head, sizeof head) < 0) {
        error = "cannot open the file";
        return false;
    }
    return Start(type, head, type == IMG_FLC && FlcPaletteHas64Levels(name), report, error);
}

bool AnimationReader::Open(const std::uint8_t* data, std::size_t size, std::int32_t type,
                           std::string& error, bool tolerant) {
    state_ = std::make_unique<State>();
    if (type != IMG_FLC && type != IMG_ANM) {
        error = "not an animation: only FLI, FLC and ANM have frames";
        return false;
    }
    std::uint8_t head[imageio::kProbeSize] = {};
    // Input shorter than the probe leaves the rest of head zero.
    if (size) std::memcpy(head, data, std::min(size, sizeof head));
    LoadReport report;
    state_->pixels.reset(
        state_->image.LoadFromMemory(data, size, type, nullptr, LoadOptions{tolerant}, &report));
    return Start(type, head, type == IMG_FLC && FlcPaletteHas64Levels(data, size), report, error);
}

bool AnimationReader::Start(std::int32_t type, const std::uint8_t* head, bool levels64,
                            const LoadReport& report, std::string& error) {
    ZIMAGE& image = state_->image;
    // A failed load keeps the loader's error code for callers as well as its text.
    if (!state_->pixels) {
        loadError_ = report.error;
        error = LoadErrorText(report.error);
        return false;
    }
    // The tolerated reason is kept even when the 8-bit check below refuses the file.
    if (report.toleratedReason) tolerated_ = report.toleratedReason;
    if (image.bpp != 8) {
        error = "not an 8-bit animation";
        return false;
    }
    // A header frame count of 0 is read as one frame.
    count_ = std::max<std::uint32_t>(image.frames, 1);
    width_ = image.width;
    height_ = image.height;
    levels64_ = levels64;
    ReadTick(type, head, tickNumerator_, tickDenominator_);
    // A frame's delay depends only on where it stands, not on how many follow it.
    delays_ = FrameDelays(static_cast<std::size_t>(count_), tickNumerator_, tickDenominator_);
    given_ = 0;
    warning_.clear();
    NoteFrameWarning(warning_, image, 1, count_);
    error.clear();
    return true;
}

bool AnimationReader::Next(AnimationFrame& frame) {
    // Returns false once every frame has been given, or after a failed read has dropped the
    // buffer.
    if (!state_ || !state_->pixels || given_ >= count_) return false;
    ZIMAGE& image = state_->image;
    // The first call gives the frame Open loaded; each later call decodes the next frame into the
    // same buffer.
    if (given_ > 0) {
        std::uint8_t* next = image.type == IMG_FLC ? image.ReadFLC(state_->pixels.get())
                                                   : image.ReadANM(state_->pixels.get());
        if (!next) {
            const char* why = image.Report().error == LoadError::None
                                  ? "it cannot be read"
                                  : LoadErrorText(image.Report().error);
            warning_ = "frame " + std::to_string(given_ + 1) + " of " + std::to_string(count_) +
                       ": " + why + "; frames 1 to " + std::to_string(given_) + " are kept";
            // Releasing the buffer ends the sequence, so later calls return false while the frames
            // already given stay valid.
            state_->pixels.reset();
            return false;
        }
        NoteFrameWarning(warning_, image, given_ + 1, count_);
    }
    const std::size_t area = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    frame.pixels.assign(state_->pixels.get(), state_->pixels.get() + area);
    std::memcpy(frame.palette.data(), image.palette, frame.palette.size());
    // Flic palettes with 6-bit levels are widened so each frame carries full-range colours.
    if (levels64_) colour::WidenPalette6(frame.palette.data(), frame.palette.size());
    frame.delayCentiseconds = delays_[static_cast<std::size_t>(given_)];
    ++given_;
    return true;
}

bool CollectAnimation(const char* name, Animation& out, std::string& error, std::uint64_t maxBytes,
                      bool tolerant) {
    out = Animation();
    AnimationReader reader;
    if (!reader.Open(name, error, tolerant)) {
        out.tolerated = reader.Tolerated();
        return false;
    }
    out.tolerated = reader.Tolerated();
    const std::uint64_t count = reader.Count();
    const std::uint64_t area =
        static_cast<std::uint64_t>(reader.Width()) * static_cast<std::uint64_t>(reader.Height());
    const std::uint64_t frameBytes = area + sizeof(AnimationFrame::palette);
    // Comparing against a quotient avoids overflowing count * frameBytes.
    if (count > maxBytes / frameBytes) {
        error = std::to_string(count) + " frames of " + std::to_string(reader.Width()) + " x " +
                std::to_string(reader.Height()) + " would take " +
                std::to_string((count * frameBytes) >> 20) + " MiB, over the limit of " +
                std::to_string(maxBytes >> 20) + " MiB";
        return false;
    }
    out.width = reader.Width();
    out.height = reader.Height();
    out.tickNumerator = reader.TickNumerator();
    out.tickDenominator = reader.TickDenominator();
    out.frames.reserve(static_cast<std::size_t>(count));
    AnimationFrame frame;
    // Collection stops at the frame count or at the first unreadable frame. Either way the call
    // succeeds, and the warning tells which frames were kept.
    while (reader.Next(frame))
        out.frames.push_back(frame);
    out.warning = reader.Warning();
    error.clear();
    return true;
}
