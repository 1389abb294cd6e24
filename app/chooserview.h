// The photo as the square chooser's view shows it, made once for both dialogs: fitted into the
// view (or the part zoomed onto), transparent parts over white, dimmed outside the square, the
// backdrop where there is no photo. The dialogs only put these pixels on the screen and draw
// the square's edge and handles where the model says.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/portraitpreview.h"
#include "app/squarechooser.h"
#include "portrait/scaling.h"

// Around the photo, 0xRRGGBB.
constexpr std::uint32_t kChooserBackdrop = 0x505050;
// Under transparent pixels: the portraits' own default background.
constexpr std::uint32_t kChooserUnderTransparent = 0xFFFFFF;
// The share of its brightness the photo keeps outside the square, in fifths.
constexpr int kChooserDimFifths = 2;

class ChooserCanvas {
  public:
    // The view's pixels for the chooser's view size, square and zoom: ViewWidth() x
    // ViewHeight(), rows top to bottom, each 0x00RRGGBB (the layout of Qt's RGB32 and of a
    // 32-bit Windows DIB). The fitted photo is made again only when the photo, the view's size
    // or the zoom changed.
    const std::vector<std::uint32_t>& Paint(const std::shared_ptr<const RgbaPicture>& photo,
                                            const SquareChooser& chooser);
    int Width() const { return width_; }
    int Height() const { return height_; }

  private:
    std::shared_ptr<const RgbaPicture> photo_;
    int width_ = 0, height_ = 0;
    ChooserRect fitted_{};
    std::vector<std::uint32_t> bright_; // the fitted photo, undimmed; backdrop elsewhere
    std::vector<bool> inPhoto_;
    std::vector<std::uint32_t> shown_;
};

// The faces in the preview's photo turned by turns, each framed as the portrait maker frames
// it, the default first: what SquareChooser::SetFaces takes. Decodes the photo for the search:
// call it off the UI thread. Empty when there is none, or the photo does not decode.
std::vector<ChooserSquare> FindFacesToChoose(const PortraitPreview& preview, int turns);
