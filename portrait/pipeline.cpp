// The portrait maker's way through: decode, choose the square, scale, reduce, write the two PCX
// portraits beside a backup of any earlier ones.
#include "portrait/pipeline.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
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
#include "portrait/turn.h"

namespace {

// The header's claimed size, checked before the reader allocates anything.
bool ClaimFits(std::int32_t type, const std::uint8_t* data, std::size_t size) {
    // Width and height are held in 64 bits so their product cannot overflow before the comparison.
    // Only PCX and TGA headers are read here, as these are the kinds that reach the library
    // reader.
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
    // A side of 0 or less passes here; MakePortraitFiles refuses such a picture after decoding,
    // with its own message.
    return w <= 0 || h <= 0 || static_cast<std::uint64_t>(w * h) <= kPortraitMaxPixels;
}

// The library's pixel buffer as RGBA; a 32-bit picture whose fourth byte is zero throughout
// carries no alpha at all.
bool LibraryPixelsToRgba(const ZIMAGE& image, const std::uint8_t* pixels, RgbaPicture& out) {
    // The library reader returns the whole picture, so the full size equals the decoded size.
    // PixelsToRgb's result says whether it converted this bit depth.
    const std::size_t count = std::size_t(image.width) * std::size_t(image.height);
    out.width = out.fullWidth = image.width;
    out.height = out.fullHeight = image.height;
    out.rgba.resize(count * 4);
    return imageio::PixelsToRgb(pixels, count, image.bpp, image.palette, 4,
                                imageio::AlphaRule::ZeroMeansOpaque, out.rgba.data());
}

// Reads at most bytes.size() bytes. Any read failure counts as different content, so the earlier
// portrait is kept rather than replaced unseen.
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
        // limit >> 20 gives the limit in whole mebibytes, rounded down.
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

namespace {

// Declared ahead so that the public decoders below can call it before its definition.
std::optional<RgbaPicture> DecodeSource(const std::uint8_t* data, std::size_t size,
                                        const std::string& name,
                                        const platform::PictureLimits& limits, std::string& error);

} // namespace

std::optional<RgbaPicture> DecodePortraitSource(const std::uint8_t* data, std::size_t size,
                                                const std::string& name, int cropSide,
                                                std::string& error) {
    // The limits depend on the square's side, so this decode matches the one MakePortraitFiles
    // makes for that square.
    return DecodeSource(data, size, name, photo::PortraitLimits(cropSide), error);
}

std::optional<RgbaPicture> DecodeForFaceSearch(const std::uint8_t* data, std::size_t size,
                                               const std::string& name, std::string& error) {
    // The picture is reduced by its shorter side to kFaceSearchShorterSide, whatever square is
    // chosen later.
    return DecodeSource(data, size, name, photo::ShorterSideLimits(kFaceSearchShorterSide), error);
}

std::optional<std::vector<faces::Face>> FindPictureFaces(const std::uint8_t* data, std::size_t size,
                                                         const std::string& name, int turns,
                                                         std::string& error) {
    std::optional<RgbaPicture> picture = DecodeForFaceSearch(data, size, name, error);
    if (!picture) return std::nullopt;
    // The picture is turned before the search, so the face boxes are in the same turned pixels the
    // square is chosen in.
    TurnClockwise(*picture, turns);
    return faces::FindFaces(*picture);
}

namespace {

std::optional<RgbaPicture> DecodeSource(const std::uint8_t* data, std::size_t size,
                                        const std::string& name,
                                        const platform::PictureLimits& limits, std::string& error) {
    // An empty buffer is refused before sniffing, so no reader is handed zero bytes.
    if (size == 0) {
        error = "the file is empty";
        return std::nullopt;
    }
    // Kinds the format layer sniffs go to the system decoder and come back upright. Everything
    // else tries the library reader, which recognises a picture by its name and bytes.
    if (imageio::SniffPicture(data, size) != platform::PictureKind::None) {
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
    const std::int32_t type = imageio::SniffLibraryPicture(name.c_str(), data, size);
    if (type == IMG_NONE) {
        error = "not a picture this program reads (" + platform::PhotoKindNames(", ") + ")";
        return std::nullopt;
    }
    if (const char* missing = imageio::MissingPictureData(type, data, size)) {
        error = missing;
        return std::nullopt;
    }
    // Checked before LoadFromMemory allocates, so a header claiming a huge picture is refused
    // without allocating anything.
    if (!ClaimFits(type, data, size)) {
        error =
            "the picture is above the limit of " + std::to_string(kPortraitMaxPixels) + " pixels";
        return std::nullopt;
    }
    ZIMAGE image;
    // Any PCX or TGA another decoder reads: 24-bit and 4-bit sources included.
    LoadOptions options;
    // The tolerant reader accepts more kinds of picture. report then also tells what the exact
    // reader would have done.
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
    // The tolerated reason and any warning kept travel with the picture, so MakePortraitFiles can
    // pass them on in its result.
    if (report.toleratedReason) picture.tolerated = report.toleratedReason;
    if (report.warning != LoadWarning::None) picture.warning = LoadWarningText(report.warning);
    return picture;
}

} // namespace

// Reads headers only. Width and height are upright: a picture stored 4000 wide and 3000 high,
// tagged 6, gives width=3000 height=4000 orientation=6.
std::optional<std::string> DescribePhoto(const std::uint8_t* data, std::size_t size) {
    photo::Info info;
    if (!photo::Describe(data, size, info)) return std::nullopt;
    return std::string("type=") + imageio::PictureKindName(info.kind) +
           " width=" + std::to_string(info.width) + " height=" + std::to_string(info.height) +
           " orientation=" + std::to_string(info.orientation);
}

std::optional<std::array<int, 3>> ChooseSquare(int fullWidth, int fullHeight,
                                               const PortraitOptions& options) {
    // No square can lie in a picture with a side of 0.
    if (fullWidth <= 0 || fullHeight <= 0) return std::nullopt;
    if (options.crop) {
        const auto [x, y, side] = *options.crop;
        // The sums are 64-bit so x + side cannot overflow. The square 100,0,500 in a 600 × 400
        // picture ends at y 500, past 400, so it is refused.
        if (x < 0 || y < 0 || side <= 0 || std::int64_t{x} + side > fullWidth ||
            std::int64_t{y} + side > fullHeight)
            return std::nullopt;
        return options.crop;
    }
    // With no square given, this returns the centre square; a face square comes through
    // ChooseSquareAmong instead.
    return framing::CentreSquare(fullWidth, fullHeight);
}

framing::Choice ChooseSquareAmong(int fullWidth, int fullHeight,
                                  const std::vector<faces::Face>& found,
                                  const PortraitOptions& options) {
    // The order of precedence is a given square, then the centre rule, then the faces. faces is
    // filled for the report whatever the rule.
    framing::Choice choice;
    choice.faces = static_cast<int>(found.size());
    if (options.crop) {
        choice.square = *options.crop;
        choice.why = "as given";
        return choice;
    }
    if (options.rule == SquareRule::Centre) {
        choice.square = framing::CentreSquare(fullWidth, fullHeight);
        choice.why =
            fullWidth < fullHeight ? "the top square, as asked" : "the centre square, as asked";
        return choice;
    }
    // Face 1, or no face found, takes the default square, which is the centre square when nothing
    // was found.
    if (options.face == 1 || found.empty())
        return framing::DefaultSquare(found, fullWidth, fullHeight);
    // A face number outside 1..faces leaves why empty, which MakePortraitFiles reports as a bad
    // crop.
    return framing::NthFace(found, options.face, fullWidth, fullHeight);
}

namespace {

// The portrait as the make-face job reads it: lines of an even number of bytes.
std::vector<std::uint8_t> EncodePortraitPcx(const IndexedPortrait& portrait) {
    // Bytes per line are rounded up to even: 35 gives 36, and 70 stays 70.
    return imageio::EncodePcx8(portrait.indices.data(), portrait.size, portrait.size,
                               portrait.palette.data(), (portrait.size + 1) & ~1);
}

} // namespace

PortraitResult MakePortraitFiles(const std::uint8_t* data, std::size_t size,
                                 const std::string& name, const PortraitOptions& options,
                                 PortraitFiles& files) {
    PortraitResult result;
    std::string error;
    // Filled by the face search when it chooses a square. The decode after it then works as if
    // that square had been given.
    std::optional<std::array<int, 3>> crop = options.crop;
    std::optional<RgbaPicture> picture;
    if (!crop && options.rule == SquareRule::Face) {
        // The faces first, in a decode of their own; the square's decode is then the one
        // `--crop` takes for that square, so that both make the same files.
        picture = DecodeForFaceSearch(data, size, name, error);
        if (picture) {
            TurnClockwise(*picture, options.turns);
            // A small face needs the photo at full size: that decode runs beside the search,
            // and is dropped when the square found wants another.
            const bool reduced = picture->width != picture->fullWidth;
            // The full-size decode runs alongside only when the search copy was reduced and the
            // full picture is within the pixel limit.
            const bool fullFits =
                std::uint64_t(picture->fullWidth) * std::uint64_t(picture->fullHeight) <=
                kPortraitMaxPixels;
            std::future<std::optional<RgbaPicture>> fullSize;
            if (reduced && fullFits)
                fullSize = std::async(std::launch::async, [=] {
                    std::string ignored;
                    return DecodePortraitSource(data, size, name, 1, ignored);
                });
            // A side of 0 leaves nothing to search; the picture is refused further down.
            if (picture->fullWidth > 0 && picture->fullHeight > 0) {
                result.faces = faces::FindFaces(*picture);
                const framing::Choice choice = ChooseSquareAmong(
                    picture->fullWidth, picture->fullHeight, result.faces, options);
                // Only NthFace, given a face number out of range, leaves why empty. The message
                // says how many faces were found.
                if (choice.why.empty()) {
                    result.error = name + ": --crop face:" + std::to_string(options.face) + ": " +
                                   (result.faces.size() == 1 ? std::string("one face was found")
                                                             : std::to_string(result.faces.size()) +
                                                                   " faces were found");
                    result.failure = PortraitFailure::BadCrop;
                    return result;
                }
                result.square = choice.square;
                result.squareLine = framing::SquareLine(choice);
                crop = choice.square;
                // The face search's decode serves the square when it was reduced exactly as
                // the square's would be; otherwise the square's decode is made.
                const int observed = static_cast<int>(
                    std::lround(double(picture->fullWidth) / std::max(1, picture->width)));
                const unsigned wanted = photo::ChooseReduction(
                    static_cast<std::uint64_t>(picture->fullWidth),
                    static_cast<std::uint64_t>(picture->fullHeight), choice.square[2]);
                if (observed != static_cast<int>(wanted)) {
                    // Otherwise the search copy is dropped. The full-size decode is used when the
                    // square wants no reduction and that decode was started; in every other case a
                    // new decode follows below.
                    picture.reset();
                    if (wanted == 1 && fullSize.valid()) {
                        picture = fullSize.get();
                        // The full-size decode was made from the raw bytes, so it must be turned
                        // like the search copy.
                        if (picture) TurnClockwise(*picture, options.turns);
                    }
                }
            }
        }
    }
    // Reached with a given square, the centre rule, a failed search decode, or a search copy whose
    // reduction did not match. The crop side sets this decode's reduction.
    if (!picture) {
        const int cropSide = crop ? (*crop)[2] : 0;
        picture = DecodePortraitSource(data, size, name, cropSide, error);
        if (picture) TurnClockwise(*picture, options.turns);
    }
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
    PortraitOptions chosen = options;
    chosen.crop = crop;
    // Checks the square, whether given or found, against the decoded picture's full size. A found
    // square was already fitted to the full size by AroundFace.
    const auto square = ChooseSquare(picture->fullWidth, picture->fullHeight, chosen);
    // Given and centre squares get their report line here. The empty face list leaves faces at 0
    // in that line.
    if (square && result.squareLine.empty()) {
        result.square = *square;
        result.squareLine = framing::SquareLine(
            ChooseSquareAmong(picture->fullWidth, picture->fullHeight, {}, chosen));
    }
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
    // For each size, the square is scaled from the picture, reduced to a palette with the chosen
    // dithering, and encoded. PORTRAITS[0] makes the large portrait and PORTRAITS[1] the small
    // one.
    const auto make = [&](const PORTRAIT& portrait) {
        return EncodePortraitPcx(ReducePortrait(
            ScaleSquare(*picture, *square, portrait.size, options.background), options.dither));
    };
    files.large = make(PORTRAITS[0]);
    files.small = make(PORTRAITS[1]);
    result.ok = true;
    return result;
}

// Takes the file name up to its last dot and adds "_old": pic_h01.pcx gives pic_h01_old.
std::string BackupStem(const PORTRAIT& portrait) {
    const std::string name = portrait.fileName;
    return name.substr(0, name.rfind('.')) + "_old";
}

// Takes the name from its last dot onward: ".pcx" for pic_h01.pcx.
std::string BackupExtension(const PORTRAIT& portrait) {
    const std::string name = portrait.fileName;
    return name.substr(name.rfind('.'));
}

PortraitTarget PortraitTargetIn(const std::string& folder, const PORTRAIT& portrait) {
    PortraitTarget target;
    // Uses the name as it is spelled in the folder when a file there matches it ignoring case.
    target.name = platform::FindFileNoCase(folder, portrait.fileName);
    // Both "." and an empty folder mean the current folder, where the name alone is the path.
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
    // A read failure sets result.failure directly, and result.ok stays false.
    if (!ReadPortraitPicture(picturePath, bytes, error, result.failure)) {
        result.error = picturePath + ": " + error;
        return result;
    }
    PortraitFiles files;
    // MakePortraitFiles' result replaces this one, including the faces, square and warnings.
    result = MakePortraitFiles(bytes.data(), bytes.size(), picturePath, options, files);
    if (!result.ok) return result;
    // Set back to false so every return before the files are in place reports failure.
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
        // ReplaceFiles calls this once per output before replacing anything. The target shows
        // which portrait this is, so the matching new bytes can be compared.
        const bool large = file.target == outputs[0].target;
        const auto& made = large ? files.large : files.small;
        // No backup is needed when there is no earlier file, or when it holds the same bytes.
        if (!platform::FileExists(file.target) || SameContent(file.target, made)) return true;
        // pic_h01.pcx is kept as pic_h01_oldK.pcx.
        const PORTRAIT& portrait = PORTRAITS[large ? 0 : 1];
        // kept receives the name claimed for the backup. Both calls share it, and the failure
        // message below reads it.
        if (!platform::KeepUnderFreeName(file.target, BackupStem(portrait),
                                         BackupExtension(portrait), kept))
            return false;
        result.backups.push_back("the earlier " + file.target + " is kept as " + kept);
        result.keptAs.push_back(kept);
        return true;
    };
    // Both portraits are whole on the disk before either replaces anything.
    const platform::ReplaceOutcome outcome = platform::ReplaceFiles(outputs, keepEarlier);
    // The failed step chooses the message: creating, writing, keeping the earlier portrait
    // (kPrepare), or replacing. outcome.file picks the output that failed.
    if (!outcome.Done()) {
        // outcome.error is an errno value, turned into text here.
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
    // The targets keep the spelling found in the folder, which may differ in case from PORTRAITS'
    // names.
    result.written = {outputs[0].target, outputs[1].target};
    result.ok = true;
    return result;
}
