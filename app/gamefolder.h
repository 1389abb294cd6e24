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
    // program (Windows: where the .zip was unzipped); empty elsewhere.
    std::function<std::string()> programFolder;
    // The player's home folder, where a program started from the desktop's menu finds itself.
    std::function<std::string()> homeFolder;
    // The folder chosen at an earlier start, or empty; and keeping a new choice for the next.
    std::function<std::string()> loadRemembered;
    std::function<void(const std::string&)> storeRemembered;
    // Asks the player with the system's folder dialog, opened in startIn; empty when the
    // player cancels.
    std::function<std::string(const std::string& startIn)> askFolder;
};

// Where the folder the window works in came from.
enum class GameFolderOrigin {
    None,          // nothing meant and the question cancelled: no game folder yet
    CommandLine,   // named on the command line
    Started,       // the folder the program was started in
    Program,       // the program's own folder
    ProgramParent, // the folder above it, where an older .zip left the program one level down
    Remembered,    // the answer of an earlier start
    Chosen,        // the player's answer now
};
struct GameFolderChoice {
    std::string folder; // empty with GameFolderOrigin::None
    GameFolderOrigin origin = GameFolderOrigin::None;
};

// The folder the window works in. The folder the command line names; else, where the system
// gives the program a folder of its own (programFolder): the started-in folder when it holds
// the game's files, else the program's own folder, portraits or not, or the one above it when
// only that one holds the game's files. Elsewhere: the started-in folder, unless it is the home
// folder (or the root) without game files, which is where a program started from the menu
// lands. Only then the remembered folder while it exists, and last the question (opened in the
// remembered folder's nearest existing folder, else home), whose answer is remembered. A
// remembered folder never wins over a folder the player started in or put the program in.
GameFolderChoice ChooseGameFolder(const LaunchRequest& request, const std::string& currentFolder,
                                  const GameFolderHooks& hooks);

// The question's one line on what a game folder is.
constexpr const char* kGameFolderQuestion =
    "Where is the game? Choose the game's folder: the one that holds the game, where Pomaro "
    "writes pic_h01.pcx, pic_h02.pcx and PFace.zvg.";
// Told once when the program works in the folder above its own.
std::string ProgramParentNotice(const std::string& folder);
// Told when a command would write but the window has no game folder and the player chose none.
constexpr const char* kNoGameFolderText =
    "No game folder was chosen, so nothing was written. Start Pomaro in the game's folder, or "
    "choose the folder when it asks.";

// The name the portrait maker will keep an earlier portrait under in folder: name with
// "_oldK" before ".pcx", for the lowest K no file has in any spelling; empty when folder has no
// file name.
std::string NextBackupName(const std::string& folder, const std::string& name);

// The chooser's line on what making the face does in folder, such as "Makes pic_h01.pcx,
// pic_h02.pcx and PFace.zvg in /games/x; your earlier portraits are kept as pic_h01_old2.pcx
// and pic_h02_old2.pcx". Portraits are named as they are spelt there (PIC_H01.PCX). With no
// folder: that the window asks for it first.
std::string FolderLine(const std::string& folder);

// What the window tells after the chooser's face was made (or not) in folder: which portraits
// were written, which earlier ones were kept, and whether the pack was made.
std::string MadeFromPhotoText(const std::string& folder, const PortraitResult& written,
                              bool packMade);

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
// The menu entry that puts the newest earlier portraits back.
constexpr const char* kRestoreLabel = "Earlier portraits back";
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
