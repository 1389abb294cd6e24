// Every frame of an FLI/FLC or ANM animation at once, each with the palette it is shown with
// and how long it is shown: what a viewer or an animated-GIF writer needs.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/zimage.h"

struct AnimationFrame {
    std::vector<std::uint8_t> pixels;      // width x height palette indices
    std::array<std::uint8_t, 768> palette; // red, green, blue, 0 to 255, as shown
    std::uint16_t delayCentiseconds = 0;   // how long the frame stays, in 1/100 s
};

struct Animation {
    int width = 0;
    int height = 0;
    // How long each frame stays, as the header gives it: tickNumerator / tickDenominator s.
    std::uint32_t tickNumerator = 0;
    std::uint32_t tickDenominator = 1;
    std::vector<AnimationFrame> frames;
    // Set when the file ended or broke before the frame count its header gives: the frames
    // before that point are kept, and this says where and why. Otherwise set by the first
    // frame that was not fully decoded (LoadWarning), and says which.
    std::string warning;
    // Why only the tolerant reader takes the file (ZIMAGE::toleratedReason), or empty.
    std::string tolerated;
};

// Most bytes the frames of one animation may take (pixels and palettes together).
constexpr std::uint64_t kMaxAnimationBytes = std::uint64_t{512} << 20;
// Shortest delay written: browsers and FFmpeg show a GIF frame of 0 or 1 cs for 10 cs.
constexpr std::uint16_t kMinDelayCentiseconds = 2;

// Reads an animation a frame at a time, as CollectAnimation does, holding one frame's pixels
// rather than all of them.
class AnimationReader {
  public:
    AnimationReader();
    ~AnimationReader();
    AnimationReader(const AnimationReader&) = delete;
    AnimationReader& operator=(const AnimationReader&) = delete;

    // Opens the named file and reads its first frame; false, with one line on why in error,
    // when it cannot be read as an 8-bit animation.
    bool Open(const char* name, std::string& error, bool tolerant = false);
    // The same for an animation's bytes in memory, of the given type code (IMG_FLC or IMG_ANM);
    // the bytes must outlive the reader.
    bool Open(const std::uint8_t* data, std::size_t size, std::int32_t type, std::string& error,
              bool tolerant = false);
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Frames the header counts (at least 1): the most Next gives.
    std::uint64_t Count() const { return count_; }
    std::uint32_t TickNumerator() const { return tickNumerator_; }
    std::uint32_t TickDenominator() const { return tickDenominator_; }
    // As Animation::tolerated and Animation::warning; the warning is set once Next has met a
    // frame that cannot be read, or else by the first frame not fully decoded.
    const std::string& Tolerated() const { return tolerated_; }
    const std::string& Warning() const { return warning_; }
    // Why Open could not read the first frame (LoadError::None when it could, or when the file
    // was read but is not an 8-bit animation).
    LoadError OpenError() const { return loadError_; }

    // The next frame into frame (its buffers reused); false after the last one, or at the
    // first frame that cannot be read.
    bool Next(AnimationFrame& frame);

  private:
    bool Start(std::int32_t type, const std::uint8_t* head, bool levels64, const LoadReport& report,
               std::string& error);

    struct State;
    std::unique_ptr<State> state_;
    int width_ = 0, height_ = 0;
    std::uint64_t count_ = 0, given_ = 0;
    std::uint32_t tickNumerator_ = 0, tickDenominator_ = 1;
    std::vector<std::uint16_t> delays_;
    bool levels64_ = false;
    std::string tolerated_, warning_;
    LoadError loadError_ = LoadError::None;
};

// Reads every frame of the named FLI/FLC or ANM file: as many as its header counts (so not
// a flic's ring frame, nor an ANM's closing last-to-first delta). The name goes through
// ZIMAGE::LoadFile, so its type comes from its last extension; tolerant reads it as
// ZIMAGE::tolerant does. Delays come from the
// header's speed: FLI in 1/70 s, FLC in milliseconds, ANM in frames per second (0 there reads
// as the default of each format); they are rounded to centiseconds so that each frame starts
// within 5 ms of its time in the file, and at least kMinDelayCentiseconds. A flic whose
// palette chunks are all COLOR_64 is shown as a VGA DAC shows its 6-bit levels. False, with one
// line on why in error and out empty, when no frame can be read or the frames would take more
// than maxBytes.
bool CollectAnimation(const char* name, Animation& out, std::string& error,
                      std::uint64_t maxBytes = kMaxAnimationBytes, bool tolerant = false);

// The delay of each of count frames of tickNumerator / tickDenominator s each, in
// centiseconds: frame i starts at the nearest centisecond to i ticks, with no delay below
// kMinDelayCentiseconds (a later frame then starts late and the ones after catch up) nor above
// 65535.
std::vector<std::uint16_t> FrameDelays(std::size_t count, std::uint32_t tickNumerator,
                                       std::uint32_t tickDenominator);

// How long each frame of an FLI/FLC (type IMG_FLC) or ANM stays, from the file's first
// imageio::kProbeSize (256) bytes as CollectAnimation reads it: tickNumerator / tickDenominator s.
void AnimationTick(std::int32_t type, const std::uint8_t* head, std::uint32_t& tickNumerator,
                   std::uint32_t& tickDenominator);
