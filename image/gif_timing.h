// A walk over a GIF's blocks on the byte cursor that sets each frame's delay and makes the
// animation loop, for system encoders that cannot write those blocks themselves (WIC).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace imageio {

// Copies the GIF in gif to out with delays[i] (centiseconds) as the delay of the i-th image:
// set in the Graphic Control Extension that precedes the image, or in one inserted before it.
// Keeps an existing NETSCAPE2.0 loop block with its count set to 0 (forever), or inserts one
// after the screen descriptor and global colour table. The version becomes 89a. False, with
// the reason in error, when the bytes are not a complete GIF or the image count differs from
// delays.size().
bool SetGifTiming(const std::vector<std::uint8_t>& gif, const std::vector<std::uint16_t>& delays,
                  std::vector<std::uint8_t>& out, std::string& error);

} // namespace imageio
