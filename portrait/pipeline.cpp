// The portrait maker: decode, crop the square, scale in linear light, reduce to a palette for an
// RGB565 screen and write the two PCX portraits beside a backup of any earlier ones.
#include "portrait/pipeline.h"
#include "core/bytereader.h"
#include "core/mallocbuffer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "image/colour.h"
#include "image/pcx.h"
#include "image/picture_format.h"
#include "image/tga.h"
#include "image/zimage.h"
#include "platform/files.h"
#include "platform/picture.h"
#include "portrait/photo.h"

namespace {

constexpr int kLargeSide = 70;
constexpr int kSmallSide = 35;
// A photo may be reduced while decoding as long as the square keeps four pixels for each
// pixel of the large portrait; the rest of the way is averaged in linear light.
constexpr int kMinDecodedSide = 4 * kLargeSide;

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string Extension(const std::string& name) {
    const std::size_t slash = name.find_last_of("/\\");
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return Lower(name.substr(dot + 1));
}

// The header's claimed size, checked before the reader allocates anything.
bool ClaimFits(std::int32_t type, const std::uint8_t* data, std::size_t size) {
    std::int64_t w = 0, h = 0;
    if (type == IMG_PCX && size >= 12) {
        const imageio::PcxHeader pcx = imageio::ReadPcxHeader(data, size);
        w = pcx.Width();
        h = pcx.Height();
    } else if (type == IMG_TGA && size >= 16) {
        const imageio::TgaHeader tga = imageio::ReadTgaHeader(data, size);
        w = tga.width;
        h = tga.height;
    } else {
        return true; // the reader refuses it as short
    }
    return w <= 0 || h <= 0 || static_cast<std::uint64_t>(w * h) <= kPortraitMaxPixels;
}

// Why a TGA or PCX cannot hold the pixels its header claims, or null; read before the library
// allocates the picture, so that a few bytes claiming 6000 x 6000 pixels are refused at once.
const char* LibraryDataMissing(std::int32_t type, const std::uint8_t* data, std::size_t size) {
    if (type == IMG_TGA) {
        if (size < imageio::kTgaHeaderSize) return nullptr; // the reader refuses it as short
        const imageio::TgaHeader t = imageio::ReadTgaHeader(data, size);
        const std::uint64_t pixels = std::uint64_t{t.width} * t.height;
        const std::uint64_t pixelSize = t.PixelSize();
        if (t.imageType == 0) return "a TGA without pixel data";
        const std::uint64_t dataAt = imageio::kTgaHeaderSize + t.idLength + t.MapBytes();
        if (dataAt > size) return "the TGA's pixel data lies past the end of the file";
        const std::uint64_t present = size - dataAt;
        // Run-length packets hold at most 128 pixels each behind a count byte.
        constexpr std::uint64_t kPacket = imageio::kTgaPacketPixels;
        const std::uint64_t least = t.imageType >= 9
                                        ? (pixels + kPacket - 1) / kPacket * (1 + pixelSize)
                                        : pixels * pixelSize;
        if (pixelSize > 0 && least > present) return "the TGA's pixel data ends before its rows do";
        return nullptr;
    }
    if (type != IMG_PCX || size < imageio::kPcxHeaderSize) return nullptr;
    const imageio::PcxHeader pcx = imageio::ReadPcxHeader(data, size);
    const std::int64_t width = pcx.Width(), height = pcx.Height();
    const unsigned bits = pcx.bitsPerPixel, planes = pcx.planes;
    if (width <= 0 || height <= 0 || pcx.encoding > 1) return nullptr; // the reader refuses it
    const std::uint64_t lineBytes =
        std::max<std::uint64_t>(pcx.bytesPerLine, static_cast<std::uint64_t>(width * bits + 7) / 8);
    std::uint64_t needed = lineBytes * planes * static_cast<std::uint64_t>(height);
    // The body's runs, walked to where the picture is complete.
    std::size_t at = imageio::kPcxHeaderSize;
    if (pcx.encoding == 0) {
        if (needed > size - at) return "the PCX's pixel data ends before its rows do";
        at += static_cast<std::size_t>(needed);
        needed = 0;
    }
    while (needed > 0 && at < size) {
        const std::uint8_t b = data[at++];
        std::uint64_t run = 1;
        if ((b & 0xC0) == 0xC0) {
            if (at == size) break;
            ++at;
            run = b & 0x3F;
        }
        needed -= std::min(run, needed);
    }
    if (needed > 0) return "the PCX's pixel data ends before its rows do";
    // A palette block begun but cut short is damage, not a PCX without one.
    const std::size_t rest = size - at;
    if (bits == 8 && planes == 1 && rest > 0 && rest < imageio::kPcxPaletteBlock &&
        data[at] == imageio::kPcxPaletteMarker)
        return "the PCX's palette block ends early";
    return nullptr;
}

// The library's pixel buffer as RGBA: 8-bit with its palette, 15-bit words, or 24/32-bit
// blue-green-red as the readers return them.
bool LibraryPixelsToRgba(const ZIMAGE& image, const std::uint8_t* pixels, RgbaPicture& out) {
    const std::size_t count = std::size_t(image.width) * std::size_t(image.height);
    out.width = out.fullWidth = image.width;
    out.height = out.fullHeight = image.height;
    out.rgba.resize(count * 4);
    std::uint8_t* o = out.rgba.data();
    bool anyAlpha = false;
    for (std::size_t i = 0; i < count; ++i, o += 4) {
        switch (image.bpp) {
        case 8:
            std::memcpy(o, &image.palette[pixels[i] * 3], 3);
            o[3] = 255;
            break;
        case 15:
        case 16: {
            colour::Rgb15ToRgb(static_cast<std::uint16_t>(pixels[i * 2] | pixels[i * 2 + 1] << 8),
                               o);
            o[3] = 255;
            break;
        }
        case 24:
        case 32: {
            const std::size_t n = image.bpp / 8;
            o[0] = pixels[i * n + 2];
            o[1] = pixels[i * n + 1];
            o[2] = pixels[i * n];
            o[3] = n == 4 ? pixels[i * n + 3] : 255;
            anyAlpha |= o[3] != 0;
            break;
        }
        default:
            return false;
        }
    }
    // Many 32-bit files leave the fourth byte zero throughout: that is no alpha at all.
    if (image.bpp == 32 && !anyAlpha)
        for (std::size_t i = 0; i < count; ++i)
            out.rgba[i * 4 + 3] = 255;
    return true;
}

float SrgbToLinear(float v) {
    v /= 255.0f;
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

float LinearToSrgb(float v) {
    v = std::clamp(v, 0.0f, 1.0f);
    return 255.0f * (v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1 / 2.4f) - 0.055f);
}

// Source pixels and their weights for one output pixel.
struct Taps {
    int first = 0;
    std::vector<float> weights;
};

// Area averaging over [start, start + length) for n outputs; when enlarging, a tent between
// the two nearest pixels, so that no output is a copy of one nearest pixel.
std::vector<Taps> MakeTaps(double start, double length, int limit, int n) {
    const int lowest = std::clamp(static_cast<int>(std::floor(start)), 0, limit - 1);
    const int highest =
        std::clamp(static_cast<int>(std::ceil(start + length)) - 1, lowest, limit - 1);
    const double step = length / n;
    std::vector<Taps> taps(n);
    for (int i = 0; i < n; ++i) {
        std::vector<std::pair<int, double>> parts;
        if (step >= 1) {
            const double lo = start + i * step, hi = lo + step;
            for (int k = static_cast<int>(std::floor(lo)); k < std::ceil(hi); ++k)
                parts.emplace_back(k, std::min(hi, k + 1.0) - std::max(lo, double(k)));
        } else {
            const double centre = start + (i + 0.5) * step;
            const int k0 = static_cast<int>(std::floor(centre - 0.5));
            for (int k = k0; k <= k0 + 1; ++k)
                parts.emplace_back(k, std::max(0.0, 1.0 - std::fabs(k + 0.5 - centre)));
        }
        int first = highest, last = lowest;
        for (auto& [k, w] : parts) {
            k = std::clamp(k, lowest, highest);
            first = std::min(first, k);
            last = std::max(last, k);
        }
        first = std::min(first, last);
        Taps& t = taps[i];
        t.first = first;
        t.weights.assign(last - first + 1, 0.0f);
        double sum = 0;
        for (const auto& [k, w] : parts) {
            t.weights[k - first] += static_cast<float>(w);
            sum += w;
        }
        if (sum <= 0) {
            t.weights.assign(1, 1.0f);
            continue;
        }
        for (float& w : t.weights)
            w = static_cast<float>(w / sum);
    }
    return taps;
}

std::array<float, 3> Expanded(std::uint16_t word) {
    const auto e = Expand565(word);
    return {float(e[0]), float(e[1]), float(e[2])};
}

float Distance(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    const float dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
    return dr * dr + dg * dg + db * db;
}

std::uint16_t Nearest565(const std::array<float, 3>& c) {
    auto level = [](float v, int top) {
        return static_cast<unsigned>(std::lround(std::clamp(v, 0.0f, 255.0f) * top / 255.0f));
    };
    return static_cast<std::uint16_t>(level(c[0], 31) << 11 | level(c[1], 63) << 5 |
                                      level(c[2], 31));
}

struct WeightedColour {
    std::array<float, 3> rgb;
    std::uint16_t word;
    float weight;
};

int NearestEntry(const std::vector<std::array<float, 3>>& palette, const std::array<float, 3>& c) {
    int best = 0;
    float bestDistance = std::numeric_limits<float>::max();
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const float d = Distance(palette[i], c);
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

// Median cut over the distinct colours, then rounds of Lloyd's k-means; the centres end on
// distinct RGB565 words, and slots freed by two centres meeting go to the worst-served colours.
std::vector<std::uint16_t> ChoosePalette(const std::vector<WeightedColour>& colours) {
    if (colours.size() <= 256) {
        std::vector<std::uint16_t> words;
        for (const auto& c : colours)
            words.push_back(c.word);
        return words;
    }
    std::vector<std::vector<int>> boxes(1);
    for (std::size_t i = 0; i < colours.size(); ++i)
        boxes[0].push_back(static_cast<int>(i));
    while (boxes.size() < 256) {
        // Split the box with the largest weighted spread along its widest channel.
        int bestBox = -1, bestChannel = 0;
        double bestScore = 0;
        for (std::size_t b = 0; b < boxes.size(); ++b) {
            if (boxes[b].size() < 2) continue;
            for (int ch = 0; ch < 3; ++ch) {
                float lo = 255, hi = 0;
                double weight = 0;
                for (int i : boxes[b]) {
                    lo = std::min(lo, colours[i].rgb[ch]);
                    hi = std::max(hi, colours[i].rgb[ch]);
                    weight += colours[i].weight;
                }
                const double score = double(hi - lo) * std::sqrt(weight);
                if (score > bestScore) {
                    bestScore = score;
                    bestBox = static_cast<int>(b);
                    bestChannel = ch;
                }
            }
        }
        if (bestBox < 0) break;
        std::vector<int>& box = boxes[bestBox];
        std::sort(box.begin(), box.end(), [&](int a, int b) {
            return colours[a].rgb[bestChannel] < colours[b].rgb[bestChannel];
        });
        double total = 0, running = 0;
        for (int i : box)
            total += colours[i].weight;
        std::size_t cut = 1;
        for (; cut < box.size() - 1; ++cut) {
            running += colours[box[cut - 1]].weight;
            if (running >= total / 2) break;
        }
        boxes.emplace_back(box.begin() + static_cast<std::ptrdiff_t>(cut), box.end());
        boxes[bestBox].resize(cut);
    }
    std::vector<std::array<float, 3>> centres;
    for (const auto& box : boxes) {
        std::array<double, 3> sum{};
        double weight = 0;
        for (int i : box) {
            for (int ch = 0; ch < 3; ++ch)
                sum[ch] += colours[i].rgb[ch] * colours[i].weight;
            weight += colours[i].weight;
        }
        centres.push_back({float(sum[0] / weight), float(sum[1] / weight), float(sum[2] / weight)});
    }
    std::vector<int> assignment(colours.size());
    auto lloyd = [&](bool snap) {
        for (std::size_t i = 0; i < colours.size(); ++i)
            assignment[i] = NearestEntry(centres, colours[i].rgb);
        std::vector<std::array<double, 4>> sums(centres.size(), {0, 0, 0, 0});
        for (std::size_t i = 0; i < colours.size(); ++i) {
            auto& s = sums[assignment[i]];
            for (int ch = 0; ch < 3; ++ch)
                s[ch] += colours[i].rgb[ch] * colours[i].weight;
            s[3] += colours[i].weight;
        }
        for (std::size_t c = 0; c < centres.size(); ++c)
            if (sums[c][3] > 0)
                for (int ch = 0; ch < 3; ++ch)
                    centres[c][ch] = float(sums[c][ch] / sums[c][3]);
        if (!snap) return;
        // Onto distinct RGB565 words; freed slots go to the colours served worst.
        std::vector<std::uint16_t> words;
        for (const auto& c : centres) {
            const std::uint16_t w = Nearest565(c);
            if (std::find(words.begin(), words.end(), w) == words.end()) words.push_back(w);
        }
        centres.clear();
        for (std::uint16_t w : words)
            centres.push_back(Expanded(w));
        if (centres.size() < 256) {
            std::vector<std::pair<float, int>> worst;
            for (std::size_t i = 0; i < colours.size(); ++i) {
                const float d =
                    Distance(centres[NearestEntry(centres, colours[i].rgb)], colours[i].rgb);
                if (d > 0) worst.emplace_back(d * colours[i].weight, static_cast<int>(i));
            }
            std::sort(worst.rbegin(), worst.rend());
            for (std::size_t k = 0; k < worst.size() && centres.size() < 256; ++k)
                centres.push_back(colours[worst[k].second].rgb);
        }
    };
    for (int round = 0; round < 8; ++round)
        lloyd(false);
    for (int round = 0; round < 4; ++round)
        lloyd(true);
    std::vector<std::uint16_t> words;
    for (const auto& c : centres) {
        const std::uint16_t w = Nearest565(c);
        if (std::find(words.begin(), words.end(), w) == words.end()) words.push_back(w);
    }
    return words;
}

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::uint64_t limit,
                   std::string& error, PortraitFailure& failure) {
    // Opened as the library opens pictures: a FIFO or a device is never waited on.
    switch (platform::ReadRegularFile(path, limit, bytes)) {
    case platform::ReadFailure::None:
        return true;
    case platform::ReadFailure::NotFound: // named here: Windows' calls leave errno as it was
        error = std::string("cannot open: ") + std::strerror(ENOENT);
        failure = PortraitFailure::CannotRead;
        return false;
    case platform::ReadFailure::PermissionDenied:
        error = std::string("cannot open: ") + std::strerror(EACCES);
        failure = PortraitFailure::CannotRead;
        return false;
    case platform::ReadFailure::NotRegularFile:
        error = "cannot open: not a regular file";
        failure = PortraitFailure::CannotRead;
        return false;
    case platform::ReadFailure::TooLarge:
        error = "the file is larger than " + std::to_string(limit >> 20) + " MB";
        failure = PortraitFailure::BadPicture;
        return false;
    case platform::ReadFailure::CannotRead:
        error = std::string("cannot read: ") + std::strerror(errno);
        failure = PortraitFailure::CannotRead;
        return false;
    default:
        error = std::string("cannot open: ") + std::strerror(errno);
        failure = PortraitFailure::CannotRead;
        return false;
    }
}

bool SameContent(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> existing;
    return platform::ReadRegularFile(path, bytes.size(), existing) == platform::ReadFailure::None &&
           existing == bytes;
}

} // namespace

std::uint16_t Rgb565(int r, int g, int b) {
    // Only the top bits of each byte count, so the low byte of each is all that is taken.
    return colour::Rgb565(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                          static_cast<std::uint8_t>(b));
}

std::array<std::uint8_t, 3> Expand565(std::uint16_t word) {
    std::array<std::uint8_t, 3> rgb{};
    colour::Rgb565ToRgb(word, rgb.data());
    return rgb;
}

std::optional<RgbaPicture> DecodePortraitSource(const std::uint8_t* data, std::size_t size,
                                                const std::string& name, int cropSide,
                                                std::string& error) {
    if (size == 0) {
        error = "the file is empty";
        return std::nullopt;
    }
    if (imageio::SniffPicture(data, size) != platform::PictureKind::None) {
        platform::PictureLimits limits;
        limits.maxPixels = kPortraitMaxPixels;
        limits.maxFullPixels = kPortraitMaxFullPixels;
        limits.maxBytes = 256u << 20;
        if (cropSide > 0) {
            limits.maxReduction = 1;
            while (limits.maxReduction < 8 &&
                   cropSide / int(limits.maxReduction * 2) >= kMinDecodedSide)
                limits.maxReduction *= 2;
        } else {
            limits.maxReduction = 8;
            limits.minShorterSide = kMinDecodedSide;
        }
        platform::PictureResult decoded = photo::Decode(data, size, limits);
        if (!decoded.ok()) {
            error = decoded.text;
            return std::nullopt;
        }
        RgbaPicture picture;
        picture.width = decoded.picture.width;
        picture.height = decoded.picture.height;
        picture.fullWidth = decoded.picture.fullWidth;
        picture.fullHeight = decoded.picture.fullHeight;
        picture.rgba = std::move(decoded.picture.rgba);
        return picture;
    }
    const std::string extension = Extension(name);
    std::int32_t type = IMG_NONE;
    if (extension == "pcx" || (extension != "tga" && data[0] == 0x0A))
        type = IMG_PCX;
    else if (extension == "tga")
        type = IMG_TGA;
    if (type == IMG_NONE) {
        error = "not a picture this program reads (PNG, JPEG, GIF, BMP, WebP, HEIC, PCX, TGA)";
        return std::nullopt;
    }
    if (const char* missing = LibraryDataMissing(type, data, size)) {
        error = missing;
        return std::nullopt;
    }
    if (!ClaimFits(type, data, size)) {
        error =
            "the picture is above the limit of " + std::to_string(kPortraitMaxPixels) + " pixels";
        return std::nullopt;
    }
    ZIMAGE image;
    // Any PCX or TGA another decoder reads: 24-bit and 4-bit sources included.
    image.tolerant = true;
    std::unique_ptr<std::uint8_t, void (*)(void*)> pixels(
        image.LoadFromMemory(data, size, type, nullptr), std::free);
    if (!pixels) {
        error = LoadErrorText(image.lastError);
        return std::nullopt;
    }
    // A picture returned with part of it missing is damage; a run cut at the picture's edge
    // leaves every pixel decoded.
    if (image.lastWarning != LoadWarning::None && image.lastWarning != LoadWarning::ClippedAtEdge) {
        error = LoadWarningText(image.lastWarning);
        return std::nullopt;
    }
    if (image.toleratedReason) {
        // Tolerance is for kinds the exact reader does not read, not for damage: a file it
        // refuses as cut short or malformed is refused here too, whatever the tolerant reader
        // could make of it.
        ZIMAGE exact;
        MallocBytes check(exact.LoadFromMemory(data, size, type, nullptr));
        if (!check && exact.lastError != LoadError::Unsupported) {
            error = LoadErrorText(exact.lastError);
            return std::nullopt;
        }
    }
    RgbaPicture picture;
    if (!LibraryPixelsToRgba(image, pixels.get(), picture)) {
        error = "a kind of picture this program does not read";
        return std::nullopt;
    }
    if (image.toleratedReason) picture.tolerated = image.toleratedReason;
    return picture;
}

std::optional<std::string> DescribePhoto(const std::uint8_t* data, std::size_t size) {
    photo::Info info;
    if (!photo::Describe(data, size, info)) return std::nullopt;
    return std::string("type=") + imageio::PictureKindName(info.kind) +
           " width=" + std::to_string(info.width) + " height=" + std::to_string(info.height) +
           " orientation=" + std::to_string(info.orientation);
}

std::optional<std::array<int, 3>> ChooseSquare(int fullWidth, int fullHeight,
                                               const PortraitOptions& options) {
    if (fullWidth <= 0 || fullHeight <= 0) return std::nullopt;
    if (options.crop) {
        const auto [x, y, side] = *options.crop;
        if (x < 0 || y < 0 || side <= 0 || std::int64_t{x} + side > fullWidth ||
            std::int64_t{y} + side > fullHeight)
            return std::nullopt;
        return options.crop;
    }
    const int side = std::min(fullWidth, fullHeight);
    // A picture taller than wide keeps its top, where a face usually is.
    return std::array<int, 3>{(fullWidth - side) / 2, 0, side};
}

ScaledPortrait ScaleSquare(const RgbaPicture& picture, const std::array<int, 3>& square, int size,
                           std::uint32_t background) {
    static const auto linear = [] {
        std::array<float, 256> table{};
        for (int i = 0; i < 256; ++i)
            table[i] = SrgbToLinear(float(i));
        return table;
    }();
    const double fx = double(picture.width) / picture.fullWidth;
    const double fy = double(picture.height) / picture.fullHeight;
    const std::vector<Taps> across = MakeTaps(square[0] * fx, square[2] * fx, picture.width, size);
    const std::vector<Taps> down = MakeTaps(square[1] * fy, square[2] * fy, picture.height, size);
    const float bg[3] = {linear[background >> 16 & 255], linear[background >> 8 & 255],
                         linear[background & 255]};
    const int top = down.front().first;
    const int bottom = down.back().first + static_cast<int>(down.back().weights.size());
    const int left = across.front().first;
    const int right = across.back().first + static_cast<int>(across.back().weights.size());
    // Rows averaged across first, in linear light over the background.
    std::vector<float> rows(std::size_t(bottom - top) * size * 3);
    std::vector<float> line(std::size_t(right - left) * 3);
    for (int y = top; y < bottom; ++y) {
        const std::uint8_t* in = &picture.rgba[(std::size_t(y) * picture.width + left) * 4];
        for (int x = 0; x < right - left; ++x, in += 4) {
            const float a = in[3] / 255.0f;
            for (int ch = 0; ch < 3; ++ch)
                line[x * 3 + ch] = a * linear[in[ch]] + (1 - a) * bg[ch];
        }
        float* out = &rows[std::size_t(y - top) * size * 3];
        for (int i = 0; i < size; ++i) {
            float sum[3] = {0, 0, 0};
            const float* src = &line[std::size_t(across[i].first - left) * 3];
            for (float w : across[i].weights) {
                for (int ch = 0; ch < 3; ++ch)
                    sum[ch] += w * src[ch];
                src += 3;
            }
            for (int ch = 0; ch < 3; ++ch)
                out[i * 3 + ch] = sum[ch];
        }
    }
    ScaledPortrait scaled;
    scaled.size = size;
    scaled.rgb.resize(std::size_t(size) * size * 3);
    for (int j = 0; j < size; ++j)
        for (int i = 0; i < size; ++i) {
            float sum[3] = {0, 0, 0};
            const float* src = &rows[(std::size_t(down[j].first - top) * size + i) * 3];
            for (float w : down[j].weights) {
                for (int ch = 0; ch < 3; ++ch)
                    sum[ch] += w * src[ch];
                src += std::size_t(size) * 3;
            }
            for (int ch = 0; ch < 3; ++ch)
                scaled.rgb[(std::size_t(j) * size + i) * 3 + ch] = LinearToSrgb(sum[ch]);
        }
    return scaled;
}

IndexedPortrait ReducePortrait(const ScaledPortrait& scaled, bool dither) {
    const std::size_t count = std::size_t(scaled.size) * scaled.size;
    // What the screen would show of each pixel: its RGB565 word.
    std::vector<std::uint16_t> words(count);
    std::vector<float> weightOf(65536, 0.0f);
    std::vector<WeightedColour> colours;
    for (std::size_t i = 0; i < count; ++i) {
        auto channel = [&](int ch) {
            return static_cast<int>(std::lround(std::clamp(scaled.rgb[i * 3 + ch], 0.0f, 255.0f)));
        };
        words[i] = Rgb565(channel(0), channel(1), channel(2));
        if (weightOf[words[i]] == 0) colours.push_back({Expanded(words[i]), words[i], 0});
        weightOf[words[i]] += 1;
    }
    for (auto& c : colours)
        c.weight = weightOf[c.word];
    std::vector<std::uint16_t> chosen = ChoosePalette(colours);

    IndexedPortrait portrait;
    portrait.size = scaled.size;
    portrait.indices.resize(count);
    std::vector<std::array<float, 3>> entries;
    for (std::uint16_t w : chosen)
        entries.push_back(Expanded(w));
    if (!dither) {
        std::vector<int> cache(65536, -1);
        for (std::size_t i = 0; i < count; ++i) {
            int& index = cache[words[i]];
            if (index < 0) index = NearestEntry(entries, Expanded(words[i]));
            portrait.indices[i] = static_cast<std::uint8_t>(index);
        }
    } else {
        // Floyd-Steinberg, serpentine, towards the scaled colours themselves.
        const int n = scaled.size;
        std::vector<float> error((std::size_t(n) + 2) * 2 * 3, 0.0f);
        auto at = [&](int row, int x) {
            return &error[((row & 1) * (std::size_t(n) + 2) + x + 1) * 3];
        };
        for (int y = 0; y < n; ++y) {
            std::fill_n(at(y + 1, -1), (std::size_t(n) + 2) * 3, 0.0f);
            const bool reverse = y & 1;
            for (int k = 0; k < n; ++k) {
                const int x = reverse ? n - 1 - k : k;
                const int ahead = reverse ? -1 : 1;
                const std::size_t i = std::size_t(y) * n + x;
                std::array<float, 3> want;
                for (int ch = 0; ch < 3; ++ch)
                    want[ch] = std::clamp(scaled.rgb[i * 3 + ch] + at(y, x)[ch], 0.0f, 255.0f);
                const int index = NearestEntry(entries, want);
                portrait.indices[i] = static_cast<std::uint8_t>(index);
                for (int ch = 0; ch < 3; ++ch) {
                    const float e = want[ch] - entries[index][ch];
                    at(y, x + ahead)[ch] += e * 7 / 16;
                    at(y + 1, x - ahead)[ch] += e * 3 / 16;
                    at(y + 1, x)[ch] += e * 5 / 16;
                    at(y + 1, x + ahead)[ch] += e * 1 / 16;
                }
            }
        }
    }
    // The unused entries still get words of their own, so that no two entries share one.
    std::vector<bool> used(65536, false);
    for (std::uint16_t w : chosen)
        used[w] = true;
    std::uint32_t next = 0;
    for (std::size_t e = 0; e < 256; ++e) {
        std::uint16_t word;
        if (e < chosen.size()) {
            word = chosen[e];
        } else {
            while (used[next])
                ++next;
            word = static_cast<std::uint16_t>(next++);
        }
        const auto rgb = Expand565(word);
        std::copy(rgb.begin(), rgb.end(),
                  portrait.palette.begin() + static_cast<std::ptrdiff_t>(e * 3));
    }
    return portrait;
}

std::vector<std::uint8_t> EncodePortraitPcx(const IndexedPortrait& portrait) {
    const int side = portrait.size;
    const int line = (side + 1) & ~1; // lines of an even number of bytes
    std::vector<std::uint8_t> out(128, 0);
    imageio::ByteWriter head(out.data(), out.size());
    head.U8(10); // manufacturer
    head.U8(5);  // version
    head.U8(1);  // run-length
    head.U8(8);  // bits per pixel
    head.U16(0); // window: x and y from 0 to side - 1
    head.U16(0);
    head.U16(static_cast<std::uint16_t>(side - 1));
    head.U16(static_cast<std::uint16_t>(side - 1));
    head.U16(72); // dots per inch
    head.U16(72);
    head.Bytes(std::array<std::uint8_t, 49>{}.data(), 49); // 16-colour palette, reserved byte
    head.U8(1);                                            // planes
    head.U16(static_cast<std::uint16_t>(line));
    head.U16(1); // colour palette
    std::vector<std::uint8_t> row(line, 0);
    for (int y = 0; y < side; ++y) {
        std::copy_n(&portrait.indices[std::size_t(y) * side], side, row.begin());
        for (int x = 0; x < line;) {
            int run = 1;
            while (x + run < line && run < 63 && row[x + run] == row[x])
                ++run;
            if (run > 1 || row[x] >= 0xC0) out.push_back(static_cast<std::uint8_t>(0xC0 | run));
            out.push_back(row[x]);
            x += run;
        }
    }
    out.push_back(0x0C);
    out.insert(out.end(), portrait.palette.begin(), portrait.palette.end());
    return out;
}

PortraitResult MakePortraitFiles(const std::uint8_t* data, std::size_t size,
                                 const std::string& name, const PortraitOptions& options,
                                 PortraitFiles& files) {
    PortraitResult result;
    std::string error;
    const int cropSide = options.crop ? (*options.crop)[2] : 0;
    std::optional<RgbaPicture> picture = DecodePortraitSource(data, size, name, cropSide, error);
    if (!picture) {
        result.error = name + ": " + error;
        result.failure = PortraitFailure::BadPicture;
        return result;
    }
    // A header may claim a side of 0: no square lies in such a picture, chosen or given.
    if (picture->fullWidth <= 0 || picture->fullHeight <= 0) {
        result.error = name + ": a picture of " + std::to_string(picture->fullWidth) + " x " +
                       std::to_string(picture->fullHeight) + " pixels has no pixels to use";
        result.failure = PortraitFailure::BadPicture;
        return result;
    }
    const auto square = ChooseSquare(picture->fullWidth, picture->fullHeight, options);
    if (!square) {
        const auto& c = *options.crop;
        result.error = name + ": the square " + std::to_string(c[0]) + "," + std::to_string(c[1]) +
                       "," + std::to_string(c[2]) + " does not lie inside the " +
                       std::to_string(picture->fullWidth) + " x " +
                       std::to_string(picture->fullHeight) + " picture";
        result.failure = PortraitFailure::BadCrop;
        return result;
    }
    result.tolerated = picture->tolerated;
    files.large = EncodePortraitPcx(ReducePortrait(
        ScaleSquare(*picture, *square, kLargeSide, options.background), options.dither));
    files.small = EncodePortraitPcx(ReducePortrait(
        ScaleSquare(*picture, *square, kSmallSide, options.background), options.dither));
    result.ok = true;
    return result;
}

PortraitResult WritePortraits(const std::string& picturePath, const PortraitOptions& options) {
    PortraitResult result;
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!ReadWholeFile(picturePath, bytes, kPortraitMaxFileBytes, error, result.failure)) {
        result.error = picturePath + ": " + error;
        return result;
    }
    PortraitFiles files;
    result = MakePortraitFiles(bytes.data(), bytes.size(), picturePath, options, files);
    if (!result.ok) return result;
    result.ok = false;

    // A portrait copied from Windows (PIC_H01.PCX) is replaced under its own spelling, so the
    // folder never holds two.
    const std::vector<platform::NewFile> outputs = {
        {platform::FindFileNoCase(".", "pic_h01.pcx"), files.large.data(), files.large.size()},
        {platform::FindFileNoCase(".", "pic_h02.pcx"), files.small.data(), files.small.size()}};
    std::string kept;
    // An earlier portrait that differs is kept under a name claimed for this run alone, so two
    // runs at once never keep theirs under one name.
    const auto keepEarlier = [&](const platform::NewFile& file) {
        const auto& made = file.target == outputs[0].target ? files.large : files.small;
        if (!platform::FileExists(file.target) || SameContent(file.target, made)) return true;
        const std::string stem = file.target == outputs[0].target ? "pic_h01_old" : "pic_h02_old";
        if (!platform::KeepUnderFreeName(file.target, stem, ".pcx", kept)) return false;
        result.backups.push_back("the earlier " + file.target + " is kept as " + kept);
        return true;
    };
    // Both portraits are whole on the disk before either replaces anything.
    const platform::ReplaceOutcome outcome = platform::ReplaceFiles(outputs, keepEarlier);
    if (!outcome.Done()) {
        const std::string reason = std::strerror(outcome.error);
        const char* what = outcome.step == platform::ReplaceStep::kCreate  ? "cannot create: "
                           : outcome.step == platform::ReplaceStep::kWrite ? "cannot write: "
                                                                           : "cannot replace: ";
        result.error = outputs[outcome.file].target + ": " +
                       (outcome.step == platform::ReplaceStep::kPrepare
                            ? "cannot keep the earlier portrait as " + kept + ": " + reason
                            : what + reason);
        result.failure = PortraitFailure::CannotWrite;
        return result;
    }
    result.ok = true;
    return result;
}
