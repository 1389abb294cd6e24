// The main window "Pomaro 1.0": two buttons wired to the face maker's two commands.
#pragma once

#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/gamefolder.h"
#include "app/pictureface.h"
#include "app/qt/squaredialog.h"
#include "image/zimage.h"

class QAction;

class QDragEnterEvent;
class QCloseEvent;
class QDropEvent;
class QKeyEvent;

class TForm1 : public QWidget {
    Q_OBJECT

  public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    QPushButton* Button1; // "Make Your Own Face"
    QPushButton* Button2; // "Reset Face"

    void Button1Click();
    void Button2Click();

    // A photo dropped on the window, named on its command line or chosen from the menu: decoded
    // beside the window, then shown in the square chooser, whose "Make the face" writes the
    // portraits beside the window and then runs the job. A photo that cannot be read is told
    // in one error box naming it.
    void OpenPicture(const QString& picture);
    // "Face from a photo...": the system's file dialog for pictures, then OpenPicture.
    void AskForPhoto();
    QAction* PhotoAction;
    // "Earlier portraits back": RestorePortraits in the game folder.
    void RestoreEarlierPortraits();
    QAction* RestoreAction;

    // The folder the window works in, as ChooseGameFolder chose it; hooks ask for one when there
    // is none yet (its question cancelled) and a command would write.
    void SetGameFolder(const GameFolderChoice& choice, const GameFolderHooks& hooks);
    // The game folder (the current directory, entered), or empty while there is none.
    std::string GameFolder() const;

    // True while a photo is decoded or portraits are written; the buttons do nothing then.
    bool Busy() const { return busy_; }
    // The square chooser while it is open, else null.
    SquareDialog* Chooser() const { return chooser_; }

    // How the window asks for a photo file (owner, folder to start in; empty: cancelled). The
    // system's file dialog unless a test puts a stand-in here.
    using PhotoFileAsker = std::function<QString(QWidget*, const QString&)>;
    static void SetPhotoFileAsker(PhotoFileAsker asker);

  protected:
    // Enter clicks the focused button, as in a dialog.
    void keyPressEvent(QKeyEvent* event) override;
    // While portraits are written the window stays until the face is made and told.
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void SetBusy(bool busy);
    void ShowChooser(std::shared_ptr<PortraitPreview> preview);
    void MakeFromChooser(const std::string& picture, ChooserSquare square, bool dither,
                         int turns = 0);

    // True when there is a game folder to write in, asking for one first when there is none;
    // false (and said) when the player chooses none.
    bool HaveGameFolder();

    bool busy_ = false;
    bool closeWhenDone_ = false;
    bool hasGameFolder_ = true; // until SetGameFolder: the folder started in
    GameFolderHooks hooks_;
    bool offeredPhoto_ = false; // the no-portraits offer is made once
    QPointer<SquareDialog> chooser_;
};

// Opens what the command line named (the arguments exclude the program's name): a picture that
// cannot be opened is told in one error box naming it, before any other dialog; then the game
// folder is chosen as ChooseGameFolder does with hooks and entered; once the window is up, the
// picture is opened.
void OpenLaunchArguments(TForm1& form, const QStringList& arguments, const GameFolderHooks& hooks);
// The window's hooks: the folder remembered in QSettings, the system's folder dialog.
GameFolderHooks QtGameFolderHooks();

// What `pomaro --help` prints.
std::string WindowUsage();
// The file dialog's filter for photos.
QString PhotoFileFilter();

// The main form, while it exists.
extern TForm1* Form1;

// The face maker's loader, used by every probe and load of the make-face job.
extern ZIMAGE Image;
