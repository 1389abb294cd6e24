// The square chooser on plain Win32: the upright photo fitted into a resizable window with the
// square on it, both portraits as the game shows them, "Dither", the square's numbers, and
// "Make the face" / "Cancel". It draws what the chooser model says and forwards events to it.
#pragma once

// Before windows.h, whose MB_ and ID macros would garble the platform layer's constants.
#include "app/chooserview.h"
#include "app/gamefolder.h"
#include "app/portraitpreview.h"
#include "app/squarechooser.h"

#include <windows.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace win32app {

constexpr const char* kChooserClass = "PomaroSquareChooser";
constexpr const char* kPhotoViewClass = "PomaroPhotoView";
// The window's client size at first: room for a photo and the portraits on a 1024 x 768 screen.
constexpr int kChooserClientWidth = 760;
constexpr int kChooserClientHeight = 520;
constexpr int kPreviewSide = 140; // 70 x 70 at 2x, 35 x 35 at 4x

// What the player chose; nothing when the dialog was cancelled or closed.
struct ChooserChoice {
    ChooserSquare square;
    bool dither = true;
    int turns = 0; // clockwise quarter turns given to the photo
};

// A Windows virtual key as the chooser model names it.
ChooserKeyCode ChooserKeyOf(WPARAM virtualKey);

class SquareChooserDialog {
  public:
    // A dialog over a decoded photo (its full-size coordinates are the square's) for the game
    // folder, not yet shown; null when the window cannot be made.
    static SquareChooserDialog* Create(HWND owner, std::shared_ptr<PortraitPreview> photo,
                                       const std::string& folder);
    ~SquareChooserDialog();
    SquareChooserDialog(const SquareChooserDialog&) = delete;
    SquareChooserDialog& operator=(const SquareChooserDialog&) = delete;

    // Shows the dialog, disables its owner and runs its messages until "Make the face",
    // "Cancel", Esc or the close box ends it.
    std::optional<ChooserChoice> RunModal();
    // Ends the dialog as those buttons do: with the choice, or without one.
    void End(bool make);
    bool Ended() const { return ended_; }
    const std::optional<ChooserChoice>& Choice() const { return choice_; }

    HWND Handle() const { return handle_; }
    HWND PhotoView() const { return view_; }
    HWND DitherBox() const { return dither_; }
    HWND CropLine() const { return crop_; }
    HWND FolderLine() const { return folder_; }
    HWND MakeButton() const { return make_; }
    HWND CancelButton() const { return cancel_; }
    HWND FaceLine() const { return faceLine_; }
    HWND FaceButton() const { return faceButton_; }
    const SquareChooser& Model() const { return model_; }
    int Turns() const { return photo_->Turns(); }
    // The portraits as drawn: as the game shows them.
    const ShownPortraits& Portraits() const { return shown_; }
    // Where the previews are drawn, in the dialog's client coordinates.
    RECT PreviewPlace(int which) const;

  private:
    explicit SquareChooserDialog(std::shared_ptr<PortraitPreview> photo);
    static LRESULT CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnDialogMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnViewMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void Layout();
    void SquareChanged();
    void UpdatePreviews();
    void RefineWhenDone(bool ok);
    void FindFaces();
    void FacesFound(int search);
    void Act(ChooserOutcome outcome);
    void Turn(int quarter);
    void ShowFaceLine();
    void PaintView(HDC dc);
    void PaintPreviews(HDC dc);

    std::shared_ptr<PortraitPreview> photo_;
    SquareChooser model_;
    HWND owner_ = nullptr;
    HWND handle_ = nullptr;
    HWND view_ = nullptr;
    HWND heading_ = nullptr;
    HWND dither_ = nullptr;
    HWND cropLabel_ = nullptr;
    HWND crop_ = nullptr;
    HWND folder_ = nullptr;
    HWND make_ = nullptr;
    HWND cancel_ = nullptr;
    HWND faceLine_ = nullptr;
    HWND faceButton_ = nullptr;
    HFONT font_ = nullptr;
    bool ended_ = false;
    bool previewsPending_ = false;
    std::optional<ChooserChoice> choice_;
    ShownPortraits shown_;
    // A finer decode for the square's size, made off the UI thread; one at a time.
    std::thread refiner_;
    ChooserRefine refine_;
    // The face searches, off the UI thread; the answer of the latest is taken.
    struct FaceSearch {
        int search = 0;
        std::vector<ChooserSquare> found;
    };
    std::vector<std::thread> searches_;
    std::vector<std::shared_ptr<FaceSearch>> answers_;
    int search_ = 0;
    // The view's pixels, as the model paints them.
    ChooserCanvas canvas_;
};

} // namespace win32app
