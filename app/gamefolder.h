// The game folder the window works in: which folder it takes at start, what the chooser says
// will happen there, and the offer made when it holds no portraits yet; and the words of the
// square chooser, one set for the Qt and the Win32 dialog. Free of any toolkit.
#pragma once

#include <functional>
#include <string>

#include "app/pictureface.h"

// True when folder holds any of the game's files: the two portraits or the face pack, whatever
// the case of their names.
bool HoldsGameFiles(const std::string& folder);

// How a front end takes part in choosing the folder. Any hook may be empty.
struct GameFolderHooks {
    // The folder the program itself lies in, where the system has such a place for a player's
    // program (Windows); empty elsewhere.
    std::function<std::string()> programFolder;
    // The folder chosen at an earlier start, or empty; and keeping a new choice for the next.
    std::function<std::string()> loadRemembered;
    std::function<void(const std::string&)> storeRemembered;
    // Asks the player with the system's folder dialog; empty when the player cancels.
    std::function<std::string()> askFolder;
};

// The folder the window works in, in this order: the folder the command line named; the
// current folder when it holds game files; the program's own folder when it does; the
// remembered folder while it still exists; else the folder the player picks, which is then
// remembered. When the player picks none, the current folder.
std::string ChooseGameFolder(const LaunchRequest& request, const std::string& currentFolder,
                             const GameFolderHooks& hooks);

// The name the portrait maker will keep an earlier portrait under in folder: name with
// "_oldK" before ".pcx", for the lowest K not yet taken; empty when folder has no file name.
std::string NextBackupName(const std::string& folder, const std::string& name);

// The chooser's line on what making the face does in folder, such as "Makes pic_h01.pcx,
// pic_h02.pcx and PFace.zvg in /games/x; your earlier portraits are kept as pic_h01_old2.pcx
// and pic_h02_old2.pcx".
std::string FolderLine(const std::string& folder);

// The offer after the job found no portrait: body and caption of a Yes/No box.
std::string NoPortraitsQuestion(const std::string& folder);
constexpr const char* kNoPortraitsCaption = "Pomaro";

// After the make-face job gave up in folder: when a portrait is missing there and this run has
// not offered it yet (asked false), asks NoPortraitsQuestion in a Yes/No box owned by owner and
// sets asked. True on Yes: the caller then opens a photo.
bool OfferPhotoForMissingPortraits(platform::WindowHandle owner, const std::string& folder,
                                   bool& asked);

// The menu entry that opens a photo at any time, and the Make button's tool tip.
constexpr const char* kFaceFromPhotoLabel = "Face from a photo\u2026";
constexpr const char* kMakeButtonTip =
    "Makes the face pack from pic_h01.pcx and pic_h02.pcx. To make them from a photo, drop the "
    "photo on this window.";

// The square chooser's words, the same in both dialogs. "&" marks the letter that goes with
// Alt; Win32 shows the caption with the picture's name after it.
constexpr const char* kChooserCaption = "Face from a photo";
constexpr const char* kChooserPreviewHeading = "As the game shows them:";
constexpr const char* kChooserDitherLabel = "&Dither";
constexpr const char* kChooserDitherTip =
    "Mixes the palette's colours into finer shades, as pomaro-cli does unless given --no-dither";
constexpr const char* kChooserSquareLabel = "The square (X,Y,SIZE):";
constexpr const char* kChooserSquareTip =
    "The square as X,Y,SIZE: pomaro-cli portrait PHOTO --crop X,Y,SIZE makes the same face";
constexpr const char* kChooserMakeLabel = "&Make the face";
constexpr const char* kChooserCancelLabel = "Cancel";
