// A picture handed to the window, dropped on it or named on its command line: the square chosen
// in it made into the two portraits and the face pack. Free of any UI toolkit.
#pragma once

#include <string>
#include <vector>

#include "app/squarechooser.h"
#include "image/zimage.h"
#include "platform/messagebox.h"
#include "portrait/pipeline.h"

// The caption of the window's own boxes (a picture it cannot use).
constexpr const char* kPictureBoxCaption = "Pomaro";

// The portrait maker's choices for a square taken in the chooser: what
// `pomaro-cli portrait PICTURE --crop X,Y,SIZE [--no-dither] [--rotate 90*turns]` takes, so both
// write the same bytes.
PortraitOptions ChosenPortraitOptions(const ChooserSquare& square, bool dither, int turns = 0);

// The chooser's "Make the face", in two halves so that a window writes the portraits off its UI
// thread. First the writing, no boxes: both portraits from the square of picture in the current
// directory; an exception from the maker comes back as the result's error.
PortraitResult WriteChosenPortraits(const std::string& picture, const ChooserSquare& square,
                                    bool dither, int turns = 0);
// Then, on the UI thread: a picture the maker refused is told in an error box owned by owner and
// the job does not run; else MakeFace runs, whose boxes follow. True when the pack was completed.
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

// Why the picture named on the command line cannot be opened, as the one line its error box
// says ("PICTURE: cannot open: No such file or directory"), the same words on every system;
// empty when it opens.
std::string LaunchPictureProblem(const std::string& picture);

// Goes to the request's folder, if any. False when it names a folder that cannot be entered.
bool EnterGameFolder(const LaunchRequest& request);
