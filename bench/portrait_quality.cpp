// Palette quality of the portrait maker without dithering, beside ImageMagick's
// `-dither None -colors 256` and libimagequant on the same scaled pixels: PSNR with both sides
// reduced to RGB565 as the game shows them. libimagequant (GPL-3) is linked here only.
//   portrait_quality WORKDIR NAME=PICTURE...   prints a Markdown table
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <libimagequant.h>

#include "core/colour.h"
#include "portrait/dithering.h"
#include "portrait/pipeline.h"
#include "portrait/scaling.h"

namespace {

using Rgb = std::vector<std::uint8_t>; // R G B per pixel

// Mean squared error per colour channel over the RGB565 forms of both pictures, divided by the
// byte count (three per pixel), then PSNR against a peak of 255; identical pictures give infinity,
// which the table prints as exact.
double Psnr565(const Rgb& source, const Rgb& shown) {
    double sum = 0;
    for (std::size_t i = 0; i + 2 < source.size(); i += 3) {
        std::uint8_t a[3], b[3];
        colour::Rgb565ToRgb(colour::Rgb565(&source[i]), a);
        colour::Rgb565ToRgb(colour::Rgb565(&shown[i]), b);
        for (int ch = 0; ch < 3; ++ch)
            sum += double(a[ch] - b[ch]) * (a[ch] - b[ch]);
    }
    const double mse = sum / double(source.size());
    return mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
}

void WritePpm(const std::string& path, int side, const Rgb& rgb) {
    std::ofstream out(path, std::ios::binary);
    // Binary PPM header: width and height are both side, with 8-bit samples, followed by the RGB
    // bytes unchanged.
    out << "P6\n" << side << " " << side << "\n255\n";
    out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
}

Rgb ReadPpm(const std::string& path, std::size_t bytes) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    // Consumes the single whitespace byte after the maximum value so that reading starts at the
    // first sample; the header's sizes are not checked, and exactly as many bytes as the source
    // holds are read.
    in.get();
    Rgb rgb(bytes);
    in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(bytes));
    return rgb;
}

Rgb ImageMagick(const std::string& work, int side, const Rgb& source) {
    const std::string in = work + "/scaled.ppm", out = work + "/im.ppm";
    WritePpm(in, side, source);
    // No dithering and at most 256 colours, written back as an 8-bit PPM so that it reads into the
    // same layout as the source.
    const std::string command =
        "/usr/bin/convert " + in + " -dither None -colors 256 -depth 8 ppm:" + out;
    // A failed command returns an empty picture, which main turns into NaN.
    if (std::system(command.c_str()) != 0) return {};
    return ReadPpm(out, source.size());
}

Rgb ImageQuant(int side, const Rgb& source) {
    std::vector<std::uint8_t> rgba;
    for (std::size_t i = 0; i < source.size(); i += 3)
        rgba.insert(rgba.end(), {source[i], source[i + 1], source[i + 2], 255});
    liq_attr* attr = liq_attr_create();
    liq_set_max_colors(attr, 256);
    // Speed 1 is libimagequant's slowest and most thorough setting.
    liq_set_speed(attr, 1);
    liq_image* image = liq_image_create_rgba(attr, rgba.data(), side, side, 0);
    liq_result* result = nullptr;
    Rgb shown;
    if (liq_image_quantize(image, attr, &result) == LIQ_OK) {
        // Dithering is turned off on the result before remapping, to match the undithered runs of
        // the others.
        liq_set_dithering_level(result, 0);
        std::vector<std::uint8_t> indices(std::size_t(side) * side);
        liq_write_remapped_image(result, image, indices.data(), indices.size());
        const liq_palette* palette = liq_get_palette(result);
        // Each index is expanded back to its palette colour without alpha, matching the source's
        // RGB layout.
        for (std::uint8_t i : indices)
            shown.insert(shown.end(),
                         {palette->entries[i].r, palette->entries[i].g, palette->entries[i].b});
        liq_result_destroy(result);
    }
    liq_image_destroy(image);
    liq_attr_destroy(attr);
    return shown;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: portrait_quality WORKDIR NAME=PICTURE...\n");
        return 64;
    }
    const std::string work = argv[1];
    std::printf("| picture | portrait | colours in source (RGB565) | Pomaro | ImageMagick | "
                "libimagequant | Pomaro − ImageMagick |\n|---|---|---:|---:|---:|---:|---:|\n");
    int status = 0;
    for (int a = 2; a < argc; ++a) {
        const std::string arg = argv[a];
        // The argument splits at the first '='; with none, find gives npos, npos + 1 wraps to 0,
        // and both name and path become the whole argument.
        const std::string name = arg.substr(0, arg.find('=')), path = arg.substr(arg.find('=') + 1);
        std::ifstream in(path, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        std::string error;
        const auto picture = DecodePortraitSource(bytes.data(), bytes.size(), path, 0, error);
        if (!picture) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
            status = 1;
            continue;
        }
        const auto square = *ChooseSquare(picture->fullWidth, picture->fullHeight, {});
        for (int side : {70, 35}) {
            const ScaledPortrait scaled = ScaleSquare(*picture, square, side, 0xFFFFFF);
            Rgb source;
            // The scaled floats are rounded to bytes; these bytes feed ImageMagick, libimagequant
            // and the PSNR reference, while ReducePortrait receives the floats themselves.
            for (float v : scaled.rgb)
                source.push_back(static_cast<std::uint8_t>(std::lround(v)));
            const IndexedPortrait ours = ReducePortrait(scaled, false);
            Rgb shown;
            for (std::uint8_t i : ours.indices)
                shown.insert(shown.end(), &ours.palette[i * 3], &ours.palette[i * 3] + 3);
            // One flag per 16-bit value counts the distinct RGB565 colours of the source, the
            // count shown in the table.
            std::vector<bool> seen(65536);
            int colours = 0;
            for (std::size_t i = 0; i < source.size(); i += 3) {
                const auto w = colour::Rgb565(&source[i]);
                colours += !seen[w];
                seen[w] = true;
            }
            const double p = Psnr565(source, shown);
            const Rgb im = ImageMagick(work, side, source);
            const double m = im.empty() ? NAN : Psnr565(source, im);
            const double q = Psnr565(source, ImageQuant(side, source));
            auto cell = [](double v) {
                char text[32];
                std::snprintf(text, sizeof text, std::isinf(v) ? "exact" : "%.2f dB", v);
                return std::string(text);
            };
            char gain[32] = "both exact";
            // When both are exact the default text stays; when only Pomaro is exact, ImageMagick's
            // figure follows 'exact vs'; otherwise the signed difference is printed.
            if (!std::isinf(p) || !std::isinf(m))
                std::snprintf(gain, sizeof gain, std::isinf(p) ? "exact vs %.2f dB" : "%+.2f dB",
                              std::isinf(p) ? m : p - m);
            std::printf("| %s | %d × %d | %d | %s | %s | %s | %s |\n", name.c_str(), side, side,
                        colours, cell(p).c_str(), cell(m).c_str(), cell(q).c_str(), gain);
            // The run fails when Pomaro scores below ImageMagick; a NaN from a failed ImageMagick
            // run makes the comparison false, so it fails too.
            if (!(p >= m)) status = 1;
        }
    }
    return status;
}
