// The window's way from a picture to the face pack.
#include "app/pictureface.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>

#include "facepack/facepack.h"
#include "platform/files.h"
#include "portrait/pipeline.h"

namespace fs = std::filesystem;

// Connects the square chooser to the portrait writer and the face pack, and reads the launch
// arguments. ChosenPortraitOptions turns a square, dither and turns into options with an X,Y,SIZE
// crop. WriteChosenPortraits runs the writer, converting a standard exception into a failed
// result. FinishFaceFromSquare shows that failure or goes on to MakeFace. ParseLaunchArguments
// keeps the first folder and the first other path, LaunchPictureProblem names why a picture will
// not open, and EnterGameFolder makes the folder current.
PortraitOptions ChosenPortraitOptions(const ChooserSquare& square, bool dither, int turns) {
    PortraitOptions options;
    options.turns = turns;
    options.crop = std::array<int, 3>{square.x, square.y, square.side};
    options.dither = dither;
    return options;
}

PortraitResult WriteChosenPortraits(const std::string& picture, const ChooserSquare& square,
                                    bool dither, int turns) {
    // Called beside the UI thread, where nothing may escape.
    try {
        return WritePortraits(picture, ChosenPortraitOptions(square, dither, turns));
    } catch (const std::exception& escaped) {
        PortraitResult failed;
        // The failure names the picture before the exception's text.
        failed.error = picture + ": " + escaped.what();
        return failed;
    }
}

bool FinishFaceFromSquare(platform::WindowHandle owner, const PortraitResult& written,
                          ZIMAGE& image) {
    if (!written.ok) {
        platform::ShowMessageBox(owner, written.error, kPictureBoxCaption,
                                 platform::MB_OK | platform::MB_ICONERROR, 0);
        return false;
    }
    return MakeFace(owner, image);
}

LaunchRequest ParseLaunchArguments(const std::vector<std::string>& arguments) {
    LaunchRequest request;
    for (const std::string& argument : arguments) {
        // Empty arguments are skipped. After that, only the first folder and the first non-folder
        // count; later ones are ignored.
        if (argument.empty()) continue;
        std::error_code error;
        const fs::path absolute = fs::absolute(platform::PathOf(argument), error);
        // The name is made absolute when possible, else kept as given.
        const std::string name = error ? argument : platform::NameOf(absolute);
        // A path that does not exist or cannot be checked is not a folder, so it is taken as the
        // picture.
        if (fs::is_directory(platform::PathOf(argument), error)) {
            if (request.folder.empty()) request.folder = name;
        } else if (request.picture.empty()) {
            request.picture = name;
        }
    }
    return request;
}

std::string LaunchPictureProblem(const std::string& picture) {
    platform::OpenFailure why = platform::OpenFailure::None;
    // The file is opened only as a test and closed at once; an empty result means no problem.
    if (std::FILE* file = platform::OpenRegularFile(picture, &why)) {
        std::fclose(file);
        return {};
    }
    // Named here rather than taken from errno: Windows' calls do not set it.
    const char* reason = why == platform::OpenFailure::NotFound ? "No such file or directory"
                         : why == platform::OpenFailure::PermissionDenied ? "Permission denied"
                         : why == platform::OpenFailure::NotRegularFile   ? "not a regular file"
                                                                          : "cannot be read";
    return picture + ": cannot open: " + reason;
}

bool EnterGameFolder(const LaunchRequest& request) {
    if (request.folder.empty()) return true;
    std::error_code error;
    // No folder leaves the current folder as is and succeeds; a failed change returns false.
    fs::current_path(platform::PathOf(request.folder), error);
    return !error;
}
