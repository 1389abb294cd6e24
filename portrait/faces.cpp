// The face finder over dlib's frontal face detector.
#include "portrait/faces.h"

#include <algorithm>
#include <cstdint>
#include <tuple>

#ifdef POMARO_FACES
#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/revision.h>
#include <sstream>
#include <string>
#endif

namespace faces {

namespace {

// Weights of source pixel spans for one output pixel when n source pixels become m (m <= n):
// output i covers [i * n, (i + 1) * n) in units of 1 / m source pixels, so every weight is a
// whole number and the weights of one output sum to n.
struct Span {
    int first = 0;
    std::vector<std::uint32_t> weights;
};

std::vector<Span> AreaSpans(int n, int m) {
    std::vector<Span> spans(static_cast<std::size_t>(m));
    for (int i = 0; i < m; ++i) {
        const std::int64_t lo = std::int64_t{i} * n, hi = lo + n;
        const int first = static_cast<int>(lo / m);
        const int last = static_cast<int>((hi - 1) / m);
        Span& s = spans[static_cast<std::size_t>(i)];
        s.first = first;
        for (int k = first; k <= last; ++k) {
            const std::int64_t a = std::max(lo, std::int64_t{k} * m);
            const std::int64_t b = std::min(hi, std::int64_t{k + 1} * m);
            s.weights.push_back(static_cast<std::uint32_t>(b - a));
        }
    }
    return spans;
}

} // namespace

GreyPicture ReduceToGrey(const RgbaPicture& picture, int maxWidth, long maxPixels) {
    GreyPicture grey;
    const int w = picture.width, h = picture.height;
    if (w <= 0 || h <= 0 || picture.rgba.size() < std::size_t(w) * std::size_t(h) * 4) return grey;
    // Whole numbers only: the same size on every build.
    std::int64_t gw = std::min<std::int64_t>(w, std::max(1, maxWidth));
    const auto heightFor = [&](std::int64_t width) {
        return std::max<std::int64_t>(1, (std::int64_t{h} * width + w / 2) / w);
    };
    // Too many pixels: the widest copy within maxPixels (the area grows with the width).
    if (gw * heightFor(gw) > maxPixels) {
        std::int64_t lo = 1, hi = gw;
        while (lo < hi) {
            const std::int64_t mid = (lo + hi + 1) / 2;
            if (mid * heightFor(mid) <= maxPixels)
                lo = mid;
            else
                hi = mid - 1;
        }
        gw = lo;
    }
    const int gh = static_cast<int>(heightFor(gw));
    // Luma in 1/256 steps (BT.601 weights summing to 256), transparent parts over white.
    const auto level = [&](std::size_t at) -> std::uint32_t {
        const std::uint8_t* p = &picture.rgba[at * 4];
        const std::uint32_t y = 77u * p[0] + 150u * p[1] + 29u * p[2];
        return (y * p[3] + 255u * 256u * (255u - p[3]) + 127u) / 255u;
    };
    const std::vector<Span> across = AreaSpans(w, int(gw)), down = AreaSpans(h, gh);
    // Across first, into 1/256 steps: a row of the grey copy's width per source row.
    std::vector<std::uint32_t> rows(std::size_t(gw) * std::size_t(h));
    for (int y = 0; y < h; ++y) {
        const std::size_t row = std::size_t(y) * std::size_t(w);
        for (int x = 0; x < gw; ++x) {
            const Span& s = across[std::size_t(x)];
            std::uint64_t sum = 0;
            for (std::size_t k = 0; k < s.weights.size(); ++k)
                sum += std::uint64_t{s.weights[k]} * level(row + std::size_t(s.first) + k);
            rows[std::size_t(y) * std::size_t(gw) + std::size_t(x)] =
                static_cast<std::uint32_t>((sum + std::uint64_t(w) / 2) / std::uint64_t(w));
        }
    }
    grey.width = int(gw);
    grey.height = gh;
    grey.levels.resize(std::size_t(gw) * std::size_t(gh));
    const std::uint64_t whole = std::uint64_t(h) * 256;
    for (int y = 0; y < gh; ++y) {
        const Span& s = down[std::size_t(y)];
        for (int x = 0; x < gw; ++x) {
            std::uint64_t sum = 0;
            for (std::size_t k = 0; k < s.weights.size(); ++k)
                sum += std::uint64_t{s.weights[k]} *
                       rows[(std::size_t(s.first) + k) * std::size_t(gw) + std::size_t(x)];
            grey.levels[std::size_t(y) * std::size_t(gw) + std::size_t(x)] =
                static_cast<unsigned char>(std::min<std::uint64_t>(255, (sum + whole / 2) / whole));
        }
    }
    return grey;
}

void SortFaces(std::vector<Face>& found, int width, int height) {
    // Twice the distance of the box's centre from the picture's, squared: whole numbers.
    const auto offCentre = [&](const Face& f) {
        const std::int64_t dx = 2 * std::int64_t{f.left} + f.width - width;
        const std::int64_t dy = 2 * std::int64_t{f.top} + f.height - height;
        return dx * dx + dy * dy;
    };
    std::stable_sort(found.begin(), found.end(), [&](const Face& a, const Face& b) {
        const std::int64_t areaA = std::int64_t{a.width} * a.height;
        const std::int64_t areaB = std::int64_t{b.width} * b.height;
        return std::make_tuple(-areaA, offCentre(a), -a.score, a.top, a.left) <
               std::make_tuple(-areaB, offCentre(b), -b.score, b.top, b.left);
    });
}

#ifdef POMARO_FACES

namespace {

using Detector = dlib::frontal_face_detector;

#include "portrait/frontal_face_weights.inc"

std::string Base64Bytes() {
    std::string bytes;
    unsigned value = 0;
    int bits = 0;
    for (const char* piece : kFrontalFaceDetector)
        for (const char* c = piece; *c; ++c) {
            int digit;
            if (*c >= 'A' && *c <= 'Z')
                digit = *c - 'A';
            else if (*c >= 'a' && *c <= 'z')
                digit = *c - 'a' + 26;
            else if (*c >= '0' && *c <= '9')
                digit = *c - '0' + 52;
            else if (*c == '+')
                digit = 62;
            else if (*c == '/')
                digit = 63;
            else
                continue; // the padding
            value = (value << 6 | unsigned(digit)) & 0xFFFFFF;
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                bytes += static_cast<char>(value >> bits & 0xFF);
            }
        }
    return bytes;
}

Detector MakeDetector() {
    // dlib's own header holds the same detector compressed, which takes about a third of a
    // second to undo; the embedded copy is read in milliseconds. Another dlib version than the
    // one it was made from gets dlib's own.
    if (kFrontalFaceDlibVersion == DLIB_MAJOR_VERSION * 100 + DLIB_MINOR_VERSION) {
        try {
            std::istringstream in(Base64Bytes());
            Detector detector;
            dlib::deserialize(detector, in);
            return detector;
        } catch (const std::exception&) {
        }
    }
    return dlib::get_frontal_face_detector();
}

// The detector is made once; each search works on its own copy, since a search keeps its
// image inside the detector.
const Detector& Prototype() {
    static const Detector detector = MakeDetector();
    return detector;
}

} // namespace

std::string SerializedDetector(bool embedded) {
    std::ostringstream out;
    dlib::serialize(embedded ? Prototype() : dlib::get_frontal_face_detector(), out);
    return out.str();
}

bool Available() {
    return true;
}

std::vector<Face> FindFaces(const RgbaPicture& picture) {
    std::vector<Face> found;
    const GreyPicture grey = ReduceToGrey(picture);
    // Smaller than the detector's window: no face fits.
    if (grey.width < 80 || grey.height < 80) return found;
    dlib::array2d<unsigned char> image(grey.height, grey.width);
    for (int y = 0; y < grey.height; ++y)
        std::copy_n(&grey.levels[std::size_t(y) * std::size_t(grey.width)], grey.width,
                    &image[y][0]);
    Detector detector = Prototype();
    std::vector<std::pair<double, dlib::rectangle>> detections;
    detector(image, detections, kMinScore);
    const int fullWidth = picture.fullWidth > 0 ? picture.fullWidth : picture.width;
    const int fullHeight = picture.fullHeight > 0 ? picture.fullHeight : picture.height;
    const double sx = double(fullWidth) / grey.width, sy = double(fullHeight) / grey.height;
    for (const auto& [score, box] : detections) {
        // The detector's boxes may reach past the picture's edges: kept inside it.
        const long left = std::clamp<long>(box.left(), 0, grey.width - 1);
        const long top = std::clamp<long>(box.top(), 0, grey.height - 1);
        const long right = std::clamp<long>(box.right() + 1, left + 1, grey.width);
        const long bottom = std::clamp<long>(box.bottom() + 1, top + 1, grey.height);
        Face face;
        face.left = static_cast<int>(left * sx + 0.5);
        face.top = static_cast<int>(top * sy + 0.5);
        face.width = std::max(
            1, std::min(fullWidth - face.left, static_cast<int>(right * sx + 0.5) - face.left));
        face.height = std::max(
            1, std::min(fullHeight - face.top, static_cast<int>(bottom * sy + 0.5) - face.top));
        face.score = score;
        found.push_back(face);
    }
    SortFaces(found, fullWidth, fullHeight);
    return found;
}

#else

bool Available() {
    return false;
}

std::string SerializedDetector(bool) {
    return {};
}

std::vector<Face> FindFaces(const RgbaPicture&) {
    return {};
}

#endif

} // namespace faces
