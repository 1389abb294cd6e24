// Draws the example portraits pic_h01.pcx (70 x 70) and pic_h02.pcx (35 x 35, lines padded
// to 36 bytes): a smiling face with hair, drawn from one description at both sizes.
//   make_portraits OUTDIR
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "image/pcx_writer.h"
#include "platform/files.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// An 8-bit picture with its palette, rows top to bottom.
struct Picture {
    int width = 0;
    int height = 0;
    Bytes pixels;
    Bytes palette = Bytes(768);
};

// A version 5 PCX with the 256-colour palette block, each line padded with zeros to
// bytesPerLine.
Bytes EncodePcx(const Picture& picture, int bytesPerLine) {
    return imageio::EncodePcx8(picture.pixels.data(), picture.width, picture.height,
                               picture.palette.data(), bytesPerLine);
}

enum Index : std::uint8_t {
    kSkin = 1,
    kSkinShade,
    kHair,
    kHairLight,
    kEyeWhite,
    kIris,
    kPupil,
    kMouth,
    kCheek,
    kShirt,
    kOutline,
    kBackgroundFirst = 32, // a 64-step vertical gradient
};

void SetColor(Picture& p, int index, int r, int g, int b) {
    p.palette[static_cast<std::size_t>(3 * index)] = static_cast<std::uint8_t>(r);
    p.palette[static_cast<std::size_t>(3 * index + 1)] = static_cast<std::uint8_t>(g);
    p.palette[static_cast<std::size_t>(3 * index + 2)] = static_cast<std::uint8_t>(b);
}

bool InEllipse(double x, double y, double cx, double cy, double rx, double ry) {
    const double dx = (x - cx) / rx, dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1.0;
}

// The face in unit coordinates: (0, 0) top-left, (1, 1) bottom-right.
std::uint8_t FaceAt(double x, double y) {
    if (InEllipse(x, y, 0.5, 1.12, 0.45, 0.28)) return kShirt;
    if (x > 0.44 && x < 0.56 && y > 0.76 && y < 0.9) return kSkinShade; // neck
    const bool head = InEllipse(x, y, 0.5, 0.5, 0.30, 0.36);
    const bool hair = InEllipse(x, y, 0.5, 0.38, 0.34, 0.30) && (y < 0.34 || x < 0.24 || x > 0.76);
    if (hair && !(head && y > 0.3)) return (x + y < 0.62) ? kHairLight : kHair;
    if (head) {
        if (!InEllipse(x, y, 0.5, 0.5, 0.28, 0.34)) return kOutline;
        for (double ex : {0.39, 0.61}) {
            if (InEllipse(x, y, ex, 0.47, 0.015, 0.015)) return kPupil;
            if (InEllipse(x, y, ex, 0.47, 0.035, 0.03)) return kIris;
            if (InEllipse(x, y, ex, 0.47, 0.065, 0.04)) return kEyeWhite;
            if (y > 0.38 && y < 0.405 && std::fabs(x - ex) < 0.07) return kHair; // brows
        }
        if (InEllipse(x, y, 0.33, 0.6, 0.05, 0.03) || InEllipse(x, y, 0.67, 0.6, 0.05, 0.03))
            return kCheek;
        if (x > 0.48 && x < 0.52 && y > 0.5 && y < 0.6) return kSkinShade; // nose
        // A smile: the lower rim of an ellipse.
        if (y > 0.64 && InEllipse(x, y, 0.5, 0.62, 0.13, 0.09) &&
            !InEllipse(x, y, 0.5, 0.6, 0.12, 0.07))
            return kMouth;
        return x > 0.62 ? kSkinShade : kSkin;
    }
    return static_cast<std::uint8_t>(kBackgroundFirst + static_cast<int>(y * 63.999));
}

Picture Draw(int size) {
    Picture p;
    p.width = p.height = size;
    SetColor(p, kSkin, 246, 204, 170);
    SetColor(p, kSkinShade, 222, 170, 138);
    SetColor(p, kHair, 92, 52, 24);
    SetColor(p, kHairLight, 140, 88, 40);
    SetColor(p, kEyeWhite, 250, 250, 250);
    SetColor(p, kIris, 40, 110, 180);
    SetColor(p, kPupil, 10, 10, 20);
    SetColor(p, kMouth, 190, 40, 60);
    SetColor(p, kCheek, 240, 160, 150);
    SetColor(p, kShirt, 60, 140, 90);
    SetColor(p, kOutline, 150, 100, 80);
    for (int i = 0; i < 64; ++i)
        SetColor(p, kBackgroundFirst + i, 120 + i, 170 + i, 230 - i / 2);
    p.pixels.resize(static_cast<std::size_t>(size * size));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            p.pixels[static_cast<std::size_t>(y * size + x)] =
                FaceAt((x + 0.5) / size, (y + 0.5) / size);
    return p;
}

// Written beside and renamed, as every writer of the project does: a portrait is never half there.
bool Save(const std::string& path, const Bytes& bytes) {
    return platform::ReplaceFileContents(path, bytes.data(), bytes.size()).step ==
           platform::ReplaceStep::kDone;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_portraits OUTDIR\n");
        return 64;
    }
    const std::string dir = argv[1];
    if (!Save(dir + "/pic_h01.pcx", EncodePcx(Draw(70), 70)) ||
        !Save(dir + "/pic_h02.pcx", EncodePcx(Draw(35), 36))) {
        std::fprintf(stderr, "make_portraits: cannot write into %s\n", dir.c_str());
        return 2;
    }
    return 0;
}
