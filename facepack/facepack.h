// The face pack "PFace.zvg" and the make-face job that writes it from two PCX portraits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "facepack/sprite.h"
#include "image/zimage.h"
#include "platform/filestream.h"
#include "platform/messagebox.h"

constexpr const char* kFacePackName = "PFace.zvg";

// File header, 32 bytes at offset 0.
struct PACKHEAD {
    char magic[4] = {};
    std::int32_t imageCount = 0;
    std::int32_t imageCountCopy = 0;
    std::int32_t frameBytes = 0;
    std::int32_t frameCount = 0;
    std::uint8_t reserved[12] = {};
};
static_assert(sizeof(PACKHEAD) == 32);

// Image record header, 28 bytes after the record's "@ZVM" tag.
struct IMAGEHEAD {
    std::int32_t frameCount = 0;
    std::int32_t reserved0 = 0;
    std::int32_t frameBytes = 0;
    std::uint8_t reserved1[16] = {};
};
static_assert(sizeof(IMAGEHEAD) == 28);

constexpr std::size_t kPackHeadSize = 32;
constexpr std::size_t kImageHeadSize = 28;
void WritePackHead(const PACKHEAD& head, std::uint8_t out[kPackHeadSize]);
void WriteImageHead(const IMAGEHEAD& head, std::uint8_t out[kImageHeadSize]);

// The portraits the job reads, in order, with the size each must have.
struct PORTRAIT {
    char fileName[16];
    std::int8_t size;
};
extern const PORTRAIT PORTRAITS[2];

// Message boxes of the job: information icon, OK, language 1028.
constexpr unsigned kFaceBoxStyle = platform::MB_ICONINFORMATION;
constexpr unsigned kFaceBoxLanguage = platform::LANG_ZH_TW;

// The whole job, in the current directory: checks both portraits, writes the pack and says
// so in a box owned by owner. Returns true when the pack was completed. Throws
// platform::Exception when the pack cannot be created or written; an earlier pack then stays.
// The portraits and the pack are found whatever the case of their names (an earlier
// "PFACE.ZVG" is replaced in place, and other spellings of the pack go once it is written); the
// boxes name them as PORTRAITS and kFacePackName do. RemoveStaleJobFiles runs first.
bool MakeFace(platform::WindowHandle owner, ZIMAGE& image);

// Removes the temporary files that interrupted runs of the job or of the portrait maker left in
// the current directory (their own name form only, and none a live run holds).
void RemoveStaleJobFiles();

// For tests: runs once the portraits have passed their checks, before anything is loaded or
// written, as a paint program saving a portrait at that moment would. Null for none.
void SetPortraitsCheckedHook(void (*hook)());

// Shows the box of the first failing portrait and returns false; true when both pass.
bool CheckPortraits(platform::WindowHandle owner, ZIMAGE& image);

// Loads a portrait through image; the caller frees the result. Null when it is refused.
std::uint8_t* LoadPortrait(const char* fileName, ZIMAGE& image);

void MakePalette565(const std::uint8_t palette[768], std::uint16_t table[256]);

// Encodes a W x H portrait in the no-key mode at pitch 640 and appends it to a record's
// offset and frame streams, counting it in head. Returns false, with head and the streams
// unchanged, when the encoder refuses the portrait.
struct FaceRecordStreams {
    platform::TMemoryStream offsets;
    platform::TMemoryStream frames;
};
bool BuildFrame(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                IMAGEHEAD& head, FaceRecordStreams& streams);

// A pack read back, for previews and checks.
struct FacePackFrame {
    FRAMEHEAD head;
    std::vector<std::uint8_t> stream;
};
struct FacePackRecord {
    IMAGEHEAD head;
    std::uint16_t palette[256];
    std::vector<FacePackFrame> frames;
};
struct FacePack {
    PACKHEAD head;
    std::vector<FacePackRecord> records;
};
// Parses a pack; nullopt when it is not one or is damaged.
std::optional<FacePack> ReadFacePack(const std::uint8_t* data, std::size_t size);
