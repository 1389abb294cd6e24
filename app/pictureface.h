// A picture handed to the window, dropped on it or named on its command line: asked about once,
// then made into the two portraits and the face pack. Free of any UI toolkit.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/squarechooser.h"
#include "facepack/portrait.h"
#include "image/zimage.h"
#include "platform/messagebox.h"

// Writes "pic_h01.pcx" and "pic_h02.pcx" in the current directory from a picture. Returns an
// empty text when both are written, else one line on what is wrong with the picture.
using PortraitWriter = std::function<std::string(const std::string& picture)>;

// The portrait maker with its usual choices (the default square, dithering, white under
// transparent pixels): empty on success, else its one line on what is wrong.
std::string PortraitsFromPicture(const std::string& picture);

// The question asked before a picture is used: body and caption of a Yes/No box.
std::string PictureQuestion(const std::string& picture);
constexpr const char* kPictureQuestionCaption = "Pomaro";

// Asks once, in a Yes/No box owned by owner, whether to make the face from picture. On Yes,
// writes the portraits and runs MakeFace, whose boxes follow; a picture the writer refuses is
// told in an error box and the job does not run. Returns true when the pack was completed.
bool MakeFaceFromPicture(platform::WindowHandle owner, const std::string& picture, ZIMAGE& image,
                         const PortraitWriter& writePortraits);

// The portrait maker's choices for a square taken in the chooser: what
// `pomaro-cli portrait PICTURE --crop X,Y,SIZE [--no-dither]` takes, so both write the same bytes.
PortraitOptions ChosenPortraitOptions(const ChooserSquare& square, bool dither);

// The chooser's "Make the face": writes both portraits from the square of picture in the
// current directory, then runs MakeFace, whose boxes follow; a picture the maker refuses is told
// in an error box owned by owner and the job does not run. True when the pack was completed.
bool MakeFaceFromSquare(platform::WindowHandle owner, const std::string& picture,
                        const ChooserSquare& square, bool dither, ZIMAGE& image);
// Its two halves, for a window that writes the portraits off its UI thread: the writing (no
// boxes; an exception from the maker comes back as the result's error), then on the UI thread
// the error box or the job.
PortraitResult WriteChosenPortraits(const std::string& picture, const ChooserSquare& square,
                                    bool dither);
bool FinishFaceFromSquare(platform::WindowHandle owner, const PortraitResult& written,
                          ZIMAGE& image);

// What the program was handed on its command line (a desktop entry's %f, a file dropped on the
// program's icon): a folder is the game folder to work in, anything else a picture. Relative
// names are made absolute against the directory the program started in; later arguments of
// the same kind are ignored.
struct LaunchRequest {
    std::string folder;
    std::string picture;
};
LaunchRequest ParseLaunchArguments(const std::vector<std::string>& arguments);

// Goes to the request's folder, if any. False when it names a folder that cannot be entered.
bool EnterGameFolder(const LaunchRequest& request);
