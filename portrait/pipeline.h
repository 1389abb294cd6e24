// The portrait maker's way through: any picture in, the two 8-bit PCX portraits the make-face
// job reads (PORTRAITS: pic_h01.pcx, 70 x 70, and pic_h02.pcx, 35 x 35) out, with palettes
// chosen for a screen that shows RGB565 (portrait/palette.h, portrait/dithering.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "facepack/facepack.h"
#include "portrait/faces.h"
#include "portrait/framing.h"
#include "portrait/reduction.h"
#include "portrait/scaling.h"

// How the square is chosen when no crop is given.
enum class SquareRule {
    Face,   // around the face found (the face-th largest), else as Centre
    Centre, // the largest centred square, or the top square of a picture taller than wide
};

struct PortraitOptions {
    // X, Y and SIZE of the square in the upright (and turned) picture's pixels; none: the
    // square the rule chooses.
    std::optional<std::array<int, 3>> crop;
    SquareRule rule = SquareRule::Face;
    int face = 1; // with SquareRule::Face: which face, 1 the largest
    // Clockwise quarter turns applied to the upright picture before anything else.
    int turns = 0;
    bool dither = true;
    std::uint32_t background = 0xFFFFFF; // 0xRRGGBB under transparent pixels
};

enum class PortraitFailure {
    None,
    CannotRead,  // the picture file cannot be opened or read
    BadPicture,  // empty, unknown, damaged, truncated or over a limit
    BadCrop,     // the square does not lie inside the picture
    CannotWrite, // a portrait or its backup could not be written
};

struct PortraitResult {
    bool ok = false;
    std::string error; // one line: which file, what is wrong
    PortraitFailure failure = PortraitFailure::None;
    // "the earlier pic_h01.pcx is kept as pic_h01_old1.pcx", for each portrait kept.
    std::vector<std::string> backups;
    // The portraits' names as written (their spelling in the folder), and the names the
    // earlier ones were kept under.
    std::vector<std::string> written, keptAs;
    // Why the picture could be read only as other decoders read it (a PCX without its palette
    // block, a grey TGA), for the line the player reads; empty when it needed no tolerance.
    std::string tolerated;
    // What the reader said of a picture it read whole but not cleanly (a run cut at the
    // picture's edge), one line; empty when it said nothing.
    std::string warning;
    // The square used and why ("square 842,1210,655: the face found"), and the faces found
    // (none looked for when a crop or the centre rule was given).
    std::string squareLine;
    std::array<int, 3> square{};
    std::vector<faces::Face> faces;
};

// Where a portrait goes in folder: the name it is written under (the spelling a file of that
// name has there, such as PIC_H01.PCX, else its own name), whether one is there, and the name
// an earlier one is kept under (pic_h01_oldK.pcx, K the lowest no file has in any spelling).
// The writer and whatever says beforehand what it will do both ask this.
struct PortraitTarget {
    std::string name;
    bool exists = false;
    std::string backup;
};
PortraitTarget PortraitTargetIn(const std::string& folder, const PORTRAIT& portrait);
// "pic_h01_old" and ".pcx": the parts of the names earlier portraits are kept under.
std::string BackupStem(const PORTRAIT& portrait);
std::string BackupExtension(const PORTRAIT& portrait);

// Makes both portraits in the current directory from the picture at picturePath. Nothing in
// the directory changes unless both portraits could be made; an earlier portrait that differs
// from the new one is kept as pic_h0N_oldK.pcx with the lowest K no file has in any spelling,
// claimed for this run alone. A portrait spelt otherwise (PIC_H01.PCX) is replaced as spelt.
PortraitResult WritePortraits(const std::string& picturePath, const PortraitOptions& options);

// ---- The steps, for the tests, the fuzz target and the benchmark ----

// Reads a picture file whole as the portrait maker does: a regular file (a FIFO or a device is
// never waited on) of at most kPortraitMaxFileBytes. On failure error says why in one line
// ("cannot open: ...", "the file is larger than 64 MB") and failure which kind it was.
bool ReadPortraitPicture(const std::string& path, std::vector<std::uint8_t>& bytes,
                         std::string& error, PortraitFailure& failure);

// Decodes a picture file's bytes: PNG, JPEG, GIF, BMP, WebP and HEIC by their first bytes, PCX
// and TGA by the name's extension. A picture whose pixel data is absent, cut short or damaged is
// refused, not filled in. The decoder may reduce a large photo while the square of cropSide
// full-size pixels (0: the default square) keeps enough pixels for the portraits. On failure
// returns nullopt with the reason in error.
std::optional<RgbaPicture> DecodePortraitSource(const std::uint8_t* data, std::size_t size,
                                                const std::string& name, int cropSide,
                                                std::string& error);

// Decodes a picture file's bytes for the face finder: reduced while decoding as far as the
// shorter side keeps kFaceSearchShorterSide pixels, so that the grey copy the finder sees (at
// most 1600 wide, 1500 for a 3 x 4 photo) is made from at least as many pixels.
constexpr unsigned kFaceSearchShorterSide = 1500;
std::optional<RgbaPicture> DecodeForFaceSearch(const std::uint8_t* data, std::size_t size,
                                               const std::string& name, std::string& error);

// The faces in a picture file's bytes, in the upright picture turned by turns; nullopt with
// error when it cannot be decoded.
std::optional<std::vector<faces::Face>> FindPictureFaces(const std::uint8_t* data, std::size_t size,
                                                         const std::string& name, int turns,
                                                         std::string& error);

// What `pomaro-cli info` says of a photo (PNG, JPEG, GIF, BMP, WebP, HEIC) from its header:
// "type=JPEG width=W height=H orientation=O", the size upright and O the EXIF orientation tag
// (1 when there is none); nullopt when the bytes are none of these kinds.
std::optional<std::string> DescribePhoto(const std::uint8_t* data, std::size_t size);

// The square to take, in full-size upright pixels; nullopt when options.crop is outside. Without
// a crop, the centre square (the face rule needs the faces: ChooseSquareAmong).
std::optional<std::array<int, 3>> ChooseSquare(int fullWidth, int fullHeight,
                                               const PortraitOptions& options);

// The square options choose among the faces found: the crop given, the centre square, or the
// options.face-th face (the centre square when none was found). .face is 0 and .why empty
// when options.face names a face beyond those found.
framing::Choice ChooseSquareAmong(int fullWidth, int fullHeight,
                                  const std::vector<faces::Face>& found,
                                  const PortraitOptions& options);

// The whole way from a picture file's bytes to the two PCX files, in memory.
struct PortraitFiles {
    std::vector<std::uint8_t> large; // PORTRAITS[0]: pic_h01.pcx, 70 x 70
    std::vector<std::uint8_t> small; // PORTRAITS[1]: pic_h02.pcx, 35 x 35
};
PortraitResult MakePortraitFiles(const std::uint8_t* data, std::size_t size,
                                 const std::string& name, const PortraitOptions& options,
                                 PortraitFiles& files);
