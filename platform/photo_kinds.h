// The kinds of photo the programs read, one row each: every list of them (the programs' help,
// the file dialogs' filters, the names the sniffer gives) is made from this table, so a kind is
// added here alone.
#pragma once

#include <string>
#include <vector>

#include "platform/picture.h"

namespace platform {

struct PhotoKind {
    const char* name;       // as a player reads it: "JPEG"
    const char* extensions; // lower case, without dots, separated by spaces: "jpg jpeg"
    PictureKind kind;       // None for the pictures the image library reads itself
    const char* decoder;    // what decodes it
    bool windowsNeedsCodec; // Windows reads it only with a codec the system may lack
};

const std::vector<PhotoKind>& PhotoKinds();

// The row of a kind the system's decoders read; null for None.
const PhotoKind* PhotoKindOf(PictureKind kind);

// The names in table order, the last two joined by lastJoin: "PNG, JPEG, ..., PCX or TGA".
std::string PhotoKindNames(const char* lastJoin = " or ");

// Every extension in table order, lower case, without dots.
std::vector<std::string> PhotoExtensions();

} // namespace platform
