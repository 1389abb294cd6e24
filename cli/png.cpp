// Writes pomaro-cli's PNG files through libpng: palette and true-colour pictures.
#include "cli/png.h"

#include <cstdio>
#include <png.h>
#include <vector>

namespace {

bool WritePng(const std::string& path, int width, int height, int colorType, int rowBytes,
              const std::uint8_t* pixels, const std::uint8_t* palette) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(file);
        return false;
    }
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        rows[static_cast<std::size_t>(y)] =
            const_cast<png_bytep>(pixels) + static_cast<std::size_t>(y) * rowBytes;
    bool ok = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                     8, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        if (palette) {
            png_color colors[256];
            for (int i = 0; i < 256; ++i)
                colors[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
            png_set_PLTE(png, info, colors, 256);
        }
        png_write_info(png, info);
        png_write_image(png, rows.data());
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0 && ok;
}

} // namespace

bool WritePngIndexed(const std::string& path, int width, int height, const std::uint8_t* pixels,
                     const std::uint8_t palette[768]) {
    return WritePng(path, width, height, PNG_COLOR_TYPE_PALETTE, width, pixels, palette);
}

bool WritePngTrueColor(const std::string& path, int width, int height, int channels,
                       const std::uint8_t* pixels) {
    return WritePng(path, width, height, channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                    width * channels, pixels, nullptr);
}
