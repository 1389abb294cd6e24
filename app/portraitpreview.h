// The square chooser's preview: a photo decoded once, then for each square both portraits as
// the game shows them (palette-reduced, through RGB565). Free of any toolkit.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/squarechooser.h"
#include "portrait/dithering.h"
#include "portrait/pipeline.h"
#include "portrait/scaling.h"

// A portrait as the screen shows it: side x side pixels, R G B bytes per pixel.
struct ShownPortrait {
    int side = 0;
    std::vector<std::uint8_t> rgb;
};

struct ShownPortraits {
    ShownPortrait large; // pic_h01.pcx, 70 x 70
    ShownPortrait small; // pic_h02.pcx, 35 x 35
    // Made from the very pixels `pomaro-cli portrait --crop` decodes for this square's size, so
    // equal to what making the face writes; false while a finer decode is still to come.
    bool exact = false;
};

// The portraits an indexed portrait shows: each palette entry as its RGB565 word shows it.
ShownPortrait ShowPortrait(const IndexedPortrait& portrait);

// One photo for the chooser. Open and Refine decode and may take long for a large photo: call
// them off the UI thread. The other calls are quick and may run while Refine runs elsewhere.
// Once open, a photo (but a HEIC) is decoded in the background at every other scale a square
// may need, so that a change of the square's size finds its exact decode held.
class PortraitPreview {
  public:
    ~PortraitPreview();
    PortraitPreview(const PortraitPreview&) = delete;
    PortraitPreview& operator=(const PortraitPreview&) = delete;

    // Reads and decodes the picture at path for the square the chooser starts with. Null with
    // one line on what is wrong (naming the file) when it cannot.
    static std::shared_ptr<PortraitPreview> Open(const std::string& path, std::string& error);

    const std::string& Path() const { return path_; }
    // The picture file's bytes, as read once.
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    // The upright picture's full size (turned by Turns()), the chooser's coordinates.
    int FullWidth() const;
    int FullHeight() const;

    // Clockwise quarter turns of the upright photo (R in the chooser, `portrait --rotate`):
    // the size, the photo drawn and the portraits rendered are then of the turned photo.
    void SetTurns(int turns);
    int Turns() const;

    // The upright photo to draw, at the finest scale decoded so far (RGBA, straight alpha).
    std::shared_ptr<const RgbaPicture> Photo() const;

    // Both portraits for square (full-size pixels, inside the picture) from the decode at hand,
    // with background (0xRRGGBB) under transparent pixels.
    ShownPortraits Render(const ChooserSquare& square, bool dither,
                          std::uint32_t background = PortraitOptions{}.background) const;

    // True when the portrait maker decodes differently for a square of this side than any
    // decode held, so that Render approximates until Refine(side) has run.
    bool NeedsRefine(int side) const;
    // Decodes for a square of this side (or waits for the background decode of its scale);
    // false with error when decoding fails.
    bool Refine(int side, std::string& error);
    // Waits for the background decodes; for the benchmark and the tests.
    void WaitForDecodes();

    // The reduction the portrait maker's decoder takes for a square of side full-size pixels:
    // 1, 2, 4 or 8, for a picture whose decoder can reduce (photo::ChooseReduction).
    int ReductionFor(int side) const;

  private:
    PortraitPreview() = default;
    std::shared_ptr<const RgbaPicture> PictureFor(int side, bool& exact) const;
    // The decode turned by turns_, made once per decode; call with mutex_ held.
    std::shared_ptr<const RgbaPicture>
    TurnedLocked(const std::shared_ptr<const RgbaPicture>& decode) const;
    bool Decode(int side, std::string& error);
    void DecodeOtherScales();

    std::string path_;
    std::vector<std::uint8_t> bytes_;
    int fullWidth_ = 0, fullHeight_ = 0;
    mutable std::mutex mutex_;
    // Decodes by the reduction they were made at.
    std::map<int, std::shared_ptr<const RgbaPicture>> decodes_;
    // A picture the decoder never reduces: every square's decode is the full one.
    bool neverReduced_ = false;
    int turns_ = 0;
    mutable std::map<const RgbaPicture*, std::shared_ptr<const RgbaPicture>> turned_;
    // The background decodes: running until decoding_ is false; stop_ ends them early.
    bool decoding_ = false;
    std::condition_variable decoded_;
    std::atomic<bool> stop_{false};
    std::thread background_;
};
