// The portrait maker's way through: decode, choose the square, scale, reduce, write the two PCX
// portraits beside a backup of any earlier ones.
#include "portrait/pipeline.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/mallocbuffer.h"
#include "facepack/facepack.h"
#include "image/pcx.h"
#include "image/pcx_writer.h"
#include "image/picture_format.h"
#include "image/pixels.h"
#include "image/tga.h"
#include "image/tolerance.h"
#include "image/zimage.h"
#include "platform/files.h"
#include "platform/photo_kinds.h"
#include "platform/picture.h"
#include "portrait/dithering.h"
#include "portrait/photo.h"
#include "portrait/reduction.h"
#include "portrait/scaling.h"

namespace {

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

// The library's pixel buffer as RGBA; a 32-bit picture whose fourth byte is zero throughout
// carries no alpha at all.
bool LibraryPixelsToRgba(const ZIMAGE& image, const std::uint8_t* pixels, RgbaPicture& out) {
    const std::size_t count = std::size_t(image.width) * std::size_t(image.height);
    out.width = out.fullWidth = image.width;
    out.height = out.fullHeight = image.height;
    out.rgba.resize(count * 4);
    return imageio::PixelsToRgb(pixels, count, image.bpp, image.palette, 4,
                                imageio::AlphaRule::ZeroMeansOpaque, out.rgba.data());
}

bool SameContent(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> existing;
    return platform::ReadRegularFile(path, bytes.size(), existing) == platform::ReadFailure::None &&
           existing == bytes;
}

} // namespace

bool ReadPortraitPicture(const std::string& path, std::vector<std::uint8_t>& bytes,
                         std::string& error, PortraitFailure& failure) {
    const std::uint64_t limit = kPortraitMaxFileBytes;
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

std::optional<RgbaPicture> DecodePortraitSource(const std::uint8_t* data, std::size_t size,
                                                const std::string& name, int cropSide,
                                                std::string& error) {
    if (size == 0) {
        error = "the file is empty";
        return std::nullopt;
    }
    if (imageio::SniffPicture(data, size) != platform::PictureKind::None) {
        platform::PictureResult decoded =
            photo::Decode(data, size, photo::PortraitLimits(cropSide));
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
    const std::int32_t type = imageio::SniffLibraryPicture(name.c_str(), data, size);
    if (type == IMG_NONE) {
        error = "not a picture this program reads (" + platform::PhotoKindNames(", ") + ")";
        return std::nullopt;
    }
    if (const char* missing = imageio::MissingPictureData(type, data, size)) {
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
    LoadOptions options;
    options.tolerant = true;
    LoadReport report;
    MallocBytes pixels(image.LoadFromMemory(data, size, type, nullptr, options, &report));
    if (!pixels) {
        error = LoadErrorText(report.error);
        return std::nullopt;
    }
    // A picture returned with part of it missing is damage; a run cut at the picture's edge
    // leaves every pixel decoded, and is told as a warning.
    if (report.warning != LoadWarning::None && report.warning != LoadWarning::ClippedAtEdge) {
        error = LoadWarningText(report.warning);
        return std::nullopt;
    }
    // Tolerance is for kinds the exact reader does not read, not for damage: a file it refuses
    // as cut short or malformed is refused here too, whatever the tolerant reader made of it.
    if (report.exactRefusal != LoadError::None && report.exactRefusal != LoadError::Unsupported) {
        error = LoadErrorText(report.exactRefusal);
        return std::nullopt;
    }
    RgbaPicture picture;
    if (!LibraryPixelsToRgba(image, pixels.get(), picture)) {
        error = "a kind of picture this program does not read";
        return std::nullopt;
    }
    if (report.toleratedReason) picture.tolerated = report.toleratedReason;
    if (report.warning != LoadWarning::None) picture.warning = LoadWarningText(report.warning);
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

namespace {

// The portrait as the make-face job reads it: lines of an even number of bytes.
std::vector<std::uint8_t> EncodePortraitPcx(const IndexedPortrait& portrait) {
    return imageio::EncodePcx8(portrait.indices.data(), portrait.size, portrait.size,
                               portrait.palette.data(), (portrait.size + 1) & ~1);
}

} // namespace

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
    result.warning = picture->warning;
    const auto make = [&](const PORTRAIT& portrait) {
        return EncodePortraitPcx(ReducePortrait(
            ScaleSquare(*picture, *square, portrait.size, options.background), options.dither));
    };
    files.large = make(PORTRAITS[0]);
    files.small = make(PORTRAITS[1]);
    result.ok = true;
    return result;
}

std::string BackupStem(const PORTRAIT& portrait) {
    const std::string name = portrait.fileName;
    return name.substr(0, name.rfind('.')) + "_old";
}

std::string BackupExtension(const PORTRAIT& portrait) {
    const std::string name = portrait.fileName;
    return name.substr(name.rfind('.'));
}

PortraitTarget PortraitTargetIn(const std::string& folder, const PORTRAIT& portrait) {
    PortraitTarget target;
    target.name = platform::FindFileNoCase(folder, portrait.fileName);
    const std::string path =
        folder.empty() || folder == "." ? target.name : folder + "/" + target.name;
    target.exists = platform::FileExists(path);
    target.backup =
        platform::FreeNumberedName(folder, BackupStem(portrait), BackupExtension(portrait));
    return target;
}

PortraitResult WritePortraits(const std::string& picturePath, const PortraitOptions& options) {
    PortraitResult result;
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!ReadPortraitPicture(picturePath, bytes, error, result.failure)) {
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
        {PortraitTargetIn(".", PORTRAITS[0]).name, files.large.data(), files.large.size()},
        {PortraitTargetIn(".", PORTRAITS[1]).name, files.small.data(), files.small.size()}};
    std::string kept;
    // An earlier portrait that differs is kept under a name claimed for this run alone, so two
    // runs at once never keep theirs under one name.
    const auto keepEarlier = [&](const platform::NewFile& file) {
        const bool large = file.target == outputs[0].target;
        const auto& made = large ? files.large : files.small;
        if (!platform::FileExists(file.target) || SameContent(file.target, made)) return true;
        // pic_h01.pcx is kept as pic_h01_oldK.pcx.
        const PORTRAIT& portrait = PORTRAITS[large ? 0 : 1];
        if (!platform::KeepUnderFreeName(file.target, BackupStem(portrait),
                                         BackupExtension(portrait), kept))
            return false;
        result.backups.push_back("the earlier " + file.target + " is kept as " + kept);
        result.keptAs.push_back(kept);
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
    result.written = {outputs[0].target, outputs[1].target};
    result.ok = true;
    return result;
}
