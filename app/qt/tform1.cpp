// The main window. Everything the buttons do lives in MakeFace and ResetFace.
#include "app/qt/tform1.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFont>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QScreen>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/portraitpreview.h"
#include "app/qt/application.h"
#include "app/qt/squaredialog.h"
#include "app/qt/windowicon.h"
#include "app/resetface.h"
#include "app/restoreface.h"
#include "facepack/facepack.h"
#include "platform/files.h"
#include "platform/photo_kinds.h"

// One loader for the whole window. Every command here is handed this same object: MakeFace,
// RestorePortraits and FinishFaceFromSquare.
ZIMAGE Image;
// Set by the first TForm1 constructed. Only that instance's destructor clears it.
TForm1* Form1 = nullptr;

// Each extension gives two patterns, e.g. "jpg" gives "*.jpg *.JPG". A mixed spelling such as
// "*.Jpg" stays unmatched except under "All files".
QString PhotoFileFilter() {
    // Extensions in both cases: the dialog matches them exactly on this system.
    QStringList patterns;
    for (const std::string& extension : platform::PhotoExtensions())
        patterns << QString("*.%1").arg(QString::fromStdString(extension))
                 << QString("*.%1").arg(QString::fromStdString(extension)).toUpper();
    return "Pictures (" + patterns.join(' ') + ");;All files (*)";
}

namespace {

// QFileDialog::getOpenFileName returns an empty string on cancel, which AskForPhoto treats as
// nothing chosen.
QString PhotoFromFileDialog(QWidget* owner, const QString& folder) {
    return QFileDialog::getOpenFileName(owner, "Face from a photo", folder, PhotoFileFilter());
}

// A function-local static, so the asker exists on first use. SetPhotoFileAsker assigns through
// this reference, and every later AskForPhoto reads it.
TForm1::PhotoFileAsker& FormPhotoFileAsker() {
    static TForm1::PhotoFileAsker asker = PhotoFromFileDialog;
    return asker;
}

// Converts to the file system's name encoding, so the platform and facepack code, which take
// std::string, open the same file Qt named.
std::string LocalName(const QString& name) {
    return QFile::encodeName(name).toStdString();
}

// Runs work beside the UI thread, then done on it, unless context is gone by then.
void RunBeside(QObject* context, std::function<void()> work, std::function<void()> done) {
    // The work runs on the new thread and must not touch widgets. Data it produces goes through
    // captured shared_ptrs.
    QThread* thread = QThread::create(std::move(work));
    // With context as receiver, the connection is queued onto context's thread, so done runs on
    // the UI thread. It is dropped, not run, if context is destroyed first.
    QObject::connect(thread, &QThread::finished, context, std::move(done));
    // The QThread object deletes itself after finishing whether or not done ran.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void ShowPictureError(const std::string& text) {
    platform::ShowMessageBox(qtapp::ApplicationWindow(), text, kPictureBoxCaption,
                             platform::MB_OK | platform::MB_ICONERROR, 0);
}

// The first local file among the URLs of a drag, or empty.
QString DroppedFile(const QMimeData* data) {
    // Without a local file the drag is refused in dragEnterEvent and ignored in dropEvent.
    if (!data || !data->hasUrls()) return {};
    // Non-local URLs are skipped. Of several dropped files only the first local one is opened.
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) return url.toLocalFile();
    return {};
}

} // namespace

// With CustomizeWindowHint only the listed hints apply: a title and a close button, no minimise or
// maximise.
TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName("Form1");
    setWindowTitle("Pomaro 1.0");
    setWindowIcon(MakeWindowIcon());
    // A tool window alone would not end the program when it is closed.
    setAttribute(Qt::WA_QuitOnClose);
    setFixedSize(177, 90);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    QFont face("Sans Serif");
    face.setStyleHint(QFont::SansSerif);
    face.setPixelSize(11);
    setFont(face);

    // Absolute geometry with no layout: 12 + 153 + 12 = 177 fills the fixed width, and the buttons
    // end at y 39 and 75 of the 90.
    Button1 = new QPushButton("Make Your Own Face", this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(12, 14, 153, 25);
    Button2 = new QPushButton("Reset Face", this);
    Button2->setObjectName("Button2");
    Button2->setGeometry(12, 50, 153, 25);
    Button1->setToolTip(kMakeButtonTip);
    setTabOrder(Button1, Button2);
    setAcceptDrops(true);
    PhotoAction = new QAction(QString::fromUtf8(kFaceFromPhotoLabel), this);
    PhotoAction->setObjectName("PhotoAction");
    addAction(PhotoAction);
    // A right-click shows the actions in the order they were added: PhotoAction, then
    // RestoreAction.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(PhotoAction, &QAction::triggered, this, &TForm1::AskForPhoto);
    RestoreAction = new QAction(QString::fromUtf8(kRestoreLabel), this);
    RestoreAction->setObjectName("RestoreAction");
    addAction(RestoreAction);
    connect(RestoreAction, &QAction::triggered, this, &TForm1::RestoreEarlierPortraits);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);

    // Centred on the screen when first shown. The frame is the window manager's and unknown
    // until the window is mapped, so the client area is what gets centred.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // Creates the native window so windowHandle() is non-null here. Example on a 1920 x 1080
        // screen at 0,0: x = (1920 − 177) / 2 = 871, y = (1080 − 90) / 2 = 495.
        winId();
        windowHandle()->setPosition(area.x() + (area.width() - width()) / 2,
                                    area.y() + (area.height() - height()) / 2);
    }

    // The first window constructed becomes both the application's main window and Form1. Later
    // ones replace neither.
    if (!qtapp::MainWindow()) qtapp::SetMainWindow(this);
    if (!Form1) Form1 = this;
}

TForm1::~TForm1() {
    if (Form1 == this) Form1 = nullptr;
}

std::string TForm1::GameFolder() const {
    // Relies on EnterGameFolder having made the game folder the current directory.
    return hasGameFolder_ ? LocalName(QDir::toNativeSeparators(QDir::currentPath()))
                          : std::string();
}

void TForm1::SetGameFolder(const GameFolderChoice& choice, const GameFolderHooks& hooks) {
    hooks_ = hooks;
    // Origin None means the launch question was cancelled. HaveGameFolder then asks again with the
    // stored hooks when a command would write.
    hasGameFolder_ = choice.origin != GameFolderOrigin::None;
}

bool TForm1::HaveGameFolder() {
    if (hasGameFolder_) return true;
    // Asked again, never answered for the player: nothing is written into a folder the player
    // neither started in nor chose.
    LaunchRequest none;
    // Only the remembered-folder loader is dropped. ChooseGameFolder gets an empty request and an
    // empty start folder.
    GameFolderHooks asking = hooks_;
    asking.loadRemembered = nullptr;
    const GameFolderChoice choice = ChooseGameFolder(none, "", asking);
    // Both a chosen folder and a successful EnterGameFolder are needed. Otherwise hasGameFolder_
    // stays false, so the next command asks again.
    if (choice.origin != GameFolderOrigin::None && EnterGameFolder({choice.folder, {}})) {
        hasGameFolder_ = true;
        return true;
    }
    platform::ShowMessageBox(qtapp::ApplicationWindow(), kNoGameFolderText, kPictureBoxCaption,
                             platform::MB_OK | platform::MB_ICONINFORMATION, 0);
    return false;
}

void TForm1::Button1Click() {
    // busy_ is checked first so no folder question appears while a photo is decoded or portraits
    // are written.
    if (busy_ || !HaveGameFolder()) return;
    bool completed = false;
    qtapp::RunCommand([&] { completed = MakeFace(qtapp::ApplicationWindow(), Image); });
    // Only after a make that did not complete. Accepting the offer goes straight to the photo file
    // dialog.
    if (!completed && OfferPhotoForMissingPortraits(qtapp::ApplicationWindow(),
                                                    LocalName(QDir::currentPath()), offeredPhoto_))
        AskForPhoto();
}

void TForm1::Button2Click() {
    if (busy_ || !HaveGameFolder()) return;
    qtapp::RunCommand([] { ResetFace(qtapp::ApplicationWindow()); });
}

void TForm1::RestoreEarlierPortraits() {
    // While the chooser is open, its QPointer is non-null and restoring is refused. It becomes
    // null once WA_DeleteOnClose has deleted the dialog.
    if (busy_ || chooser_ || !HaveGameFolder()) return;
    const std::string folder = GameFolder();
    qtapp::RunCommand([&] { RestorePortraits(qtapp::ApplicationWindow(), folder, Image); });
}

void TForm1::SetPhotoFileAsker(PhotoFileAsker asker) {
    // A null asker puts the system file dialog back.
    FormPhotoFileAsker() = asker ? std::move(asker) : PhotoFromFileDialog;
}

void TForm1::AskForPhoto() {
    if (busy_ || chooser_) return;
    // Starts in the current directory, which is the game folder once one was entered.
    const QString photo = FormPhotoFileAsker()(this, QDir::currentPath());
    if (!photo.isEmpty()) OpenPicture(photo);
}

void TForm1::SetBusy(bool busy) {
    busy_ = busy;
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void TForm1::OpenPicture(const QString& picture) {
    if (busy_ || chooser_ || picture.isEmpty()) return;
    SetBusy(true);
    // Shared by the worker and the done handler through a shared_ptr, so it outlives both even if
    // the window goes first.
    struct Opened {
        std::shared_ptr<PortraitPreview> preview;
        std::string error;
    };
    auto opened = std::make_shared<Opened>();
    RunBeside(
        this,
        [opened, name = LocalName(picture)] {
            opened->preview = PortraitPreview::Open(name, opened->error);
        },
        [this, opened] {
            // Cleared before the close below, because closeEvent ignores any close while busy_ is
            // set.
            SetBusy(false);
            // Closed while the photo was read: nothing more to show.
            if (closeWhenDone_) {
                close();
                return;
            }
            // A null preview means Open reported why in error, which is shown as is.
            if (!opened->preview)
                ShowPictureError(opened->error);
            else
                ShowChooser(opened->preview);
        });
}

void TForm1::ShowChooser(std::shared_ptr<PortraitPreview> preview) {
    const QString line = QString::fromStdString(FolderLine(GameFolder()));
    // Parented to the window and held by a QPointer, which becomes null when WA_DeleteOnClose
    // deletes the dialog.
    chooser_ = new SquareDialog(std::move(preview), line, this);
    chooser_->setAttribute(Qt::WA_DeleteOnClose);
    connect(chooser_, &QDialog::accepted, this, [this] {
        // Picture, square, dithering and turns are read inside the handler and passed on as
        // copies, so writing does not depend on the dialog afterwards.
        MakeFromChooser(chooser_->Picture(), chooser_->Square(), chooser_->Dither(),
                        chooser_->Turns());
    });
    // open() is window-modal and returns at once. Making happens only through the accepted signal.
    chooser_->open();
}

void TForm1::MakeFromChooser(const std::string& picture, ChooserSquare square, bool dither,
                             int turns) {
    // The folder may still be missing if the launch question was cancelled.
    if (!HaveGameFolder()) return;
    SetBusy(true);
    auto written = std::make_shared<PortraitResult>();
    RunBeside(
        this,
        [written, picture, square, dither, turns] {
            *written = WriteChosenPortraits(picture, square, dither, turns);
        },
        [this, written] {
            SetBusy(false);
            bool made = false;
            // The job and its own message boxes run on the UI thread once the portraits are on
            // disk.
            qtapp::RunCommand(
                [&] { made = FinishFaceFromSquare(qtapp::ApplicationWindow(), *written, Image); });
            // After the job's own boxes: what was written where, and what was kept.
            if (written->ok)
                platform::ShowMessageBox(
                    qtapp::ApplicationWindow(), MadeFromPhotoText(GameFolder(), *written, made),
                    kPictureBoxCaption, platform::MB_OK | platform::MB_ICONINFORMATION, 0);
            // A close refused during the write is carried out only after the result box.
            if (closeWhenDone_) close();
        });
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (busy_) {
        // A photo being read or portraits written: that is finished (the face made and told)
        // first, then the window goes.
        closeWhenDone_ = true;
        // Ignoring keeps the window open. closeWhenDone_ makes the done handler of OpenPicture or
        // MakeFromChooser call close() again.
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    // Both the main Return key and the keypad Enter click the button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto* button = qobject_cast<QPushButton*>(focusWidget());
            button && !event->isAutoRepeat()) {
            button->click();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    const QString picture = DroppedFile(event->mimeData());
    if (picture.isEmpty()) return;
    event->acceptProposedAction();
    // The drag source waits for the drop to finish: ask once it has.
    QTimer::singleShot(0, this, [this, picture] { OpenPicture(picture); });
}

void OpenLaunchArguments(TForm1& form, const QStringList& arguments, const GameFolderHooks& hooks) {
    std::vector<std::string> names;
    for (const QString& argument : arguments)
        names.push_back(LocalName(argument));
    LaunchRequest request = ParseLaunchArguments(names);
    if (!request.picture.empty()) {
        // Told before the folder dialog or any other: the player named this file.
        const std::string problem = LaunchPictureProblem(request.picture);
        // A non-empty problem clears the picture. The folder is still chosen and the window still
        // opens, just without the chooser.
        if (!problem.empty()) {
            ShowPictureError(problem);
            request.picture.clear();
        }
    }
    const GameFolderChoice choice =
        ChooseGameFolder(request, LocalName(QDir::currentPath()), hooks);
    // The chosen folder replaces whatever the command line named.
    request.folder = choice.folder;
    // Its result is not checked here. SetGameFolder follows only the choice's origin.
    EnterGameFolder(request);
    form.SetGameFolder(choice, hooks);
    if (request.picture.empty()) return;
    const QString picture = QFile::decodeName(request.picture.c_str());
    // The context &form drops the call if the window is destroyed before the event loop reaches
    // it.
    QTimer::singleShot(0, &form, [&form, picture] { form.OpenPicture(picture); });
}

GameFolderHooks QtGameFolderHooks() {
    GameFolderHooks hooks;
    hooks.homeFolder = [] { return LocalName(QDir::homePath()); };
    hooks.loadRemembered = [] {
        // Returns an empty name when nothing was stored, because an absent value converts to an
        // empty QString.
        return LocalName(QSettings("Pomaro", "Pomaro").value("gameFolder").toString());
    };
    hooks.storeRemembered = [](const std::string& folder) {
        QSettings("Pomaro", "Pomaro").setValue("gameFolder", QFile::decodeName(folder.c_str()));
    };
    hooks.askFolder = [](const std::string& startIn) {
        // Qt's own dialog, so that the line saying what a game folder is can sit in it.
        QFileDialog dialog(nullptr, "Pomaro: where is the game?",
                           QFile::decodeName(startIn.c_str()));
        dialog.setObjectName("GameFolderDialog");
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        // Only Qt's own dialog has a Qt layout for the cast below.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        // If the layout is not a grid, the question line is left out and the dialog still works.
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
            auto* line = new QLabel(QString::fromUtf8(kGameFolderQuestion), &dialog);
            line->setObjectName("GameFolderLine");
            line->setWordWrap(true);
            // A new last row spanning every column, under the dialog's own widgets.
            grid->addWidget(line, grid->rowCount(), 0, 1, grid->columnCount());
        }
        // Cancelled, or accepted with nothing selected: the empty name the hooks' caller takes as
        // no folder.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::string();
        return LocalName(dialog.selectedFiles().front());
    };
    return hooks;
}

std::string WindowUsage() {
    // The photo kinds are inserted from platform::PhotoKindNames, so the help lists whatever kinds
    // the platform layer reports.
    return "Usage: pomaro [FOLDER] [PICTURE]\n"
           "The face maker's window. It works in the game folder FOLDER; without one, in the\n"
           "folder it was started in (a terminal or file manager there, the game's own launcher).\n"
           "Started from the desktop's menu (in the home folder), it asks once where the game is\n"
           "and remembers the answer. A PICTURE (a photo: " +
           platform::PhotoKindNames() +
           ")\n"
           "opens the square chooser, which makes the two portraits and the face pack from the\n"
           "square chosen; so does a picture dropped on the window, or \"Face from a photo...\" "
           "in\n"
           "its context menu (a right-click on the window), where \"Earlier portraits back\" puts\n"
           "the portraits kept before the last ones back.\n"
           "Without a window: pomaro-cli portrait PICTURE [FOLDER]\n"
           "  [--crop face|face:N|centre|X,Y,SIZE] [--rotate 90|180|270] [--no-dither].\n";
}
