// A picture of what the square chooser shows, drawn without a toolkit: for pomaro-cli portrait
// --preview, and for documentation made by the program itself.
#pragma once

#include <cstdint>
#include <vector>

#include "app/portraitpreview.h"
#include "app/squarechooser.h"

struct RgbImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb; // R G B per pixel, rows top to bottom
};

// The upright photo fitted into a view of viewWidth x viewHeight pixels, the square outlined
// and the rest dimmed as the dialog draws them; beside it both portraits as the game shows
// them, the large at 2x and the small at 4x, without smoothing. Transparent pixels are shown
// over background (0xRRGGBB).
RgbImage DrawChooser(const PortraitPreview& preview, const ChooserSquare& square, bool dither,
                     std::uint32_t background = PortraitOptions{}.background, int viewWidth = 480,
                     int viewHeight = 360);
