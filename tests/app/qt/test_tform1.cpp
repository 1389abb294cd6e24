// The real main window on Qt's offscreen platform: click its buttons and read the boxes that
// come up, as a player would see them.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <csignal>
#include <functional>
#include <new>
#include <stdexcept>
#include <sys/resource.h>
#include <vector>

#include "app/gamefolder.h"
#include "app/pictureface.h"
#include "app/portraitpreview.h"
#include "app/qt/application.h"
#include "app/qt/messagebox_qt.h"
#include "app/qt/squaredialog.h"
#include "app/qt/tform1.h"
#include "core/libdata.h"
#include "facepack/facepack.h"
#include "platform/exception.h"
#include "platform/photo_kinds.h"
#include "support/qt_offscreen.h"

namespace {

// What a message box showed at the moment it was read, before it was answered.
struct SeenBox {
    QString caption;
    QString body;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* owner = nullptr;
    Qt::WindowModality modality = Qt::NonModal;
    QStringList buttons;
    int width = 0;
    Qt::WindowFlags flags;
};

// Reads every message box that comes up while it lives, then presses its OK button, or for a
// question the answer it was given.
class BoxReader {
  public:
    // A timer polls every 10 ms; a modal box runs its own event loop, so the timer still fires
    // while the code that opened the box waits for it.
    explicit BoxReader(QMessageBox::StandardButton answer = QMessageBox::Yes) : answer_(answer) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }
    // Boxes in the order they were seen; the reference stays valid as long as the reader lives.
    const std::vector<SeenBox>& Boxes() const { return boxes_; }

  private:
    // Scans all top-level widgets for visible message boxes that have not been answered yet.
    void Poll() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            // A box that is still visible after being clicked would otherwise be recorded again on
            // the next tick.
            if (!box || !box->isVisible() || handled_.contains(box)) continue;
            handled_.append(box);
            // The next box may be built at the same address once this one is gone.
            QObject::connect(box, &QObject::destroyed, &timer_,
                             [this, box] { handled_.removeAll(box); });
            // The fields are copied before the click, since answering may close the box and delete
            // it.
            SeenBox seen{box->windowTitle(),    box->text(), box->icon(),  box->parentWidget(),
                         box->windowModality(), {},          box->width(), box->windowFlags()};
            for (QAbstractButton* button : box->buttons())
                seen.buttons << button->text();
            boxes_.push_back(seen);
            // The given answer wins if the box has that button, then OK; a box with neither is
            // rejected so the caller never blocks.
            if (QAbstractButton* answer = box->button(answer_))
                answer->click();
            else if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                ok->click();
            else
                box->reject();
        }
    }

    // Answer for questions; Yes by default, which is how the offer tests get to the file dialog.
    QMessageBox::StandardButton answer_;
    QTimer timer_;
    // Boxes already answered, removed on destruction so a later box at the same address is read.
    QList<QMessageBox*> handled_;
    std::vector<SeenBox> boxes_;
};

// Only boxes that come up while the action runs are read; one posted for later through the event
// loop is missed, so tests of those keep their own reader and wait with QTRY.
std::vector<SeenBox> BoxesOf(const std::function<void()>& action) {
    BoxReader reader;
    action();
    return reader.Boxes();
}

// Copies an example portrait from the source tree into the folder, keeping its name; a failed copy
// fails the test and names the source file.
void CopyPortrait(const QDir& dir, const char* name) {
    const QString from = QStringLiteral(POMARO_SOURCE_DIR "/examples/") + name;
    QVERIFY2(QFile::copy(from, dir.filePath(name)), qPrintable(from));
}

// The OK label the user's own language gives, from a box nobody asked to relabel.
QString DefaultOkText() {
    // A plain box with no explicit language set, so its OK label is the one the running locale's
    // translation gives.
    QMessageBox plain(QMessageBox::Information, "t", "b", QMessageBox::Ok);
    return plain.button(QMessageBox::Ok)->text();
}

// Both Qt's translation and a font for the script are needed before the translated label is
// checked; otherwise the check is skipped.
bool TraditionalChineseAvailable() {
    QTranslator translator;
    return translator.load("qtbase_zh_TW", QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
           !QFontDatabase::families(QFontDatabase::TraditionalChinese).isEmpty();
}

// What the scratch folder holds before the click: both portraits, only pic_h01.pcx, none, or both
// plus a pack made by a first Make click.
enum class Setup { Portraits, FirstOnly, None, PortraitsAndPack };

// A photo written by Qt's own PNG writer: a gradient with a light disc, so that every square
// gives other portraits.
QString WritePhoto(const QString& path, int width = 640, int height = 480) {
    // The disc is centred at (width / 2, height / 3) with radius height / 4, since dx*dx + dy*dy <
    // height*height / 16; for 640 x 480 that is a radius of 120 around (320, 160).
    QImage photo(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int dx = x - width / 2, dy = y - height / 3;
            const bool disc = dx * dx + dy * dy < height * height / 16;
            photo.setPixel(x, y,
                           disc ? qRgb(240, 200, 170 + (x + y) % 40)
                                : qRgb(255 * x / width, 255 * y / height, (x ^ y) & 255));
        }
    // An empty path tells the caller the write failed.
    if (!photo.save(path, "PNG")) return {};
    return path;
}

// An unopenable or missing file reads as empty, so comparing two missing files succeeds; callers
// that care check for emptiness first.
QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Stands in for the system's file dialog: records that it was asked, answers with photo.
struct PhotoAsker {
    // Counts calls, so tests can check the file dialog was asked exactly once, or not at all.
    int asked = 0;
    QString photo;
    TForm1::PhotoFileAsker Asker() {
        // The window argument and the second argument are ignored; an empty photo acts as a
        // cancelled dialog.
        return [this](QWidget*, const QString&) {
            ++asked;
            return photo;
        };
    }
};

// Stands in for the settings and the folder dialog, recording which were used and, for the
// folder dialog, how many boxes had been seen by then.
struct FolderHooks {
    // Names of the hooks called, in call order, e.g. load, ask, store.
    QStringList calls;
    // remembered and answer are what the hooks return; stored and askedIn record what the code
    // passed in.
    std::string remembered, answer, stored, home, askedIn;
    const BoxReader* reader = nullptr;
    // Number of boxes the reader had seen when the folder dialog was asked, which shows whether a
    // box came first.
    size_t boxesBeforeAsking = 0;
    // Each hook captures this object, so it must outlive every use of the returned hooks.
    GameFolderHooks Hooks() {
        GameFolderHooks hooks;
        hooks.homeFolder = [this] { return home; };
        hooks.loadRemembered = [this] {
            calls << "load";
            return remembered;
        };
        hooks.storeRemembered = [this](const std::string& folder) {
            calls << "store";
            stored = folder;
        };
        hooks.askFolder = [this](const std::string& startIn) {
            calls << "ask";
            askedIn = startIn;
            if (reader) boxesBeforeAsking = reader->Boxes().size();
            return answer;
        };
        return hooks;
    }
};

// The captions of the boxes seen, in order.
QStringList Captions(const std::vector<SeenBox>& boxes) {
    // Used to compare the sequence of boxes in one step.
    QStringList captions;
    for (const SeenBox& box : boxes)
        captions << box.caption;
    return captions;
}
// Which of the window's two buttons a data row clicks.
enum class Button { Make, Reset };

} // namespace

class TForm1Test : public QObject {
    Q_OBJECT

  private:
    // A fresh temporary folder per test function and per data row, made in init and deleted in
    // cleanup.
    QTemporaryDir* scratch_ = nullptr;
    QString previousDir_;
    // Reset in init, so counts always start at 0 and the dialog cancels unless a test sets a
    // photo.
    PhotoAsker photos_; // the file dialog's stand-in: cancels unless a test gives a photo

    // The scratch folder is also the working folder for each test, so relative names such as
    // PFace.zvg land in it.
    QDir Scratch() const { return QDir(scratch_->path()); }
    QString Pack() const { return Scratch().filePath("PFace.zvg"); }

  private slots:
    // Runs once, before any test builds a window.
    void initTestCase() {
        // The window module's loader was built before main and is idle: no file, no buffer.
        QVERIFY(Image.fp == nullptr);
        QVERIFY(Image.buffer.empty());
        // Installed once; ShowMessageBox calls from then on show Qt boxes, which the BoxReader can
        // read.
        qtapp::InstallMessageBoxPresenter();
        previousDir_ = QDir::currentPath();
    }

    // The window writes portraits and packs into the working folder, so each test starts in an
    // empty one.
    void init() {
        scratch_ = new QTemporaryDir;
        QVERIFY(scratch_->isValid());
        QVERIFY(QDir::setCurrent(scratch_->path()));
        photos_ = PhotoAsker();
        TForm1::SetPhotoFileAsker(photos_.Asker());
    }

    // The working folder is restored before the scratch folder is deleted, so the process never
    // stands in a removed folder.
    void cleanup() {
        QDir::setCurrent(previousDir_);
        delete scratch_;
        scratch_ = nullptr;
    }

    // The window must match its designed size, title, flags, font, icon and two buttons exactly.
    void windowIsTheDesignedForm() {
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.windowTitle(), QString("Pomaro 1.0"));
        // Minimum and maximum equal the size, so the window cannot be resized.
        QCOMPARE(form.size(), QSize(177, 90));
        QCOMPARE(form.minimumSize(), QSize(177, 90));
        QCOMPARE(form.maximumSize(), QSize(177, 90));
        const Qt::WindowFlags flags = form.windowFlags();
        // The type bits are compared exactly, so a Dialog or Window type fails even with the same
        // hints.
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(form.testAttribute(Qt::WA_QuitOnClose));
        // Centred on the primary screen; vertically within one pixel, allowing for rounding when
        // the heights differ by an odd amount.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCOMPARE(form.geometry().center().x(), screen.center().x());
        QVERIFY(qAbs(form.geometry().center().y() - screen.center().y()) <= 1);
        QCOMPARE(form.backgroundRole(), QPalette::Button);
        QCOMPARE(form.font().pixelSize(), 11);
        QCOMPARE(form.font().styleHint(), QFont::SansSerif);
        const QList<QSize> iconSizes = form.windowIcon().availableSizes();
        QVERIFY(iconSizes.contains(QSize(32, 32)));
        QVERIFY(iconSizes.contains(QSize(16, 16)));
        // Each icon size must be a real picture with more than one colour but no more than 16.
        for (const int side : {16, 32}) {
            const QImage picture = form.windowIcon().pixmap(side, side).toImage();
            QCOMPARE(picture.size(), QSize(side, side));
            QSet<QRgb> colours;
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    colours.insert(picture.pixel(x, y));
            QVERIFY2(colours.size() > 1 && colours.size() <= 16, "a 16-colour icon");
        }

        QCOMPARE(form.Button1->text(), QString("Make Your Own Face"));
        QCOMPARE(form.Button1->geometry(), QRect(12, 14, 153, 25));
        QCOMPARE(form.Button2->text(), QString("Reset Face"));
        QCOMPARE(form.Button2->geometry(), QRect(12, 50, 153, 25));
        // Only the two buttons are children; any added widget breaks the designed layout.
        QCOMPARE(form.findChildren<QWidget*>().size(), 2);
        // Tab order: Button1 first, then Button2, then round again.
        form.activateWindow();
        form.Button1->setFocus();
        QTest::keyClick(&form, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form.Button2);
        QTest::keyClick(&form, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form.Button1);

        // Building the form registers it as the application's main window and as the global Form1.
        QCOMPARE(qtapp::MainWindow(), &form);
        QCOMPARE(Form1, &form);
        // A picture of the window for inspection; the save result is not checked.
        form.grab().save(QStringLiteral(POMARO_ARTEFACT_DIR "/form-offscreen.png"));
    }

    // Each row: the folder's setup, the button clicked, the expected box, whether a pack exists
    // after, and whether a question offering a photo follows.
    void buttonsShowTheirBoxes_data() {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<Button>("button");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("packAfter");
        QTest::addColumn<bool>("offer"); // then: make them from a photo?
        // With both portraits, Make writes the pack and reports it by name.
        QTest::newRow("completed pack")
            << Setup::Portraits << Button::Make << "Make Face Completed !!!"
            << "PFace.zvg" << true << false;
        // Making the pack again must give the same bytes as the first time (checked against
        // earlierPack).
        QTest::newRow("pack made again")
            << Setup::PortraitsAndPack << Button::Make << "Make Face Completed !!!"
            << "PFace.zvg" << true << false;
        // With no portraits, the first missing name is reported, then the offer to make them from
        // a photo.
        QTest::newRow("first portrait missing")
            << Setup::None << Button::Make << "File Not Found !!!"
            << "pic_h01.pcx" << false << true;
        // With only the first portrait, the second one's name is reported.
        QTest::newRow("second portrait missing")
            << Setup::FirstOnly << Button::Make << "File Not Found !!!"
            << "pic_h02.pcx" << false << true;
        // Reset deletes an existing pack; without one it reports the same.
        QTest::newRow("reset removes the pack")
            << Setup::PortraitsAndPack << Button::Reset << "Pomaro"
            << "Reset Face Done !!!" << false << false;
        QTest::newRow("reset without a pack") << Setup::Portraits << Button::Reset << "Pomaro"
                                              << "Reset Face Done !!!" << false << false;
    }

    void buttonsShowTheirBoxes() {
        QFETCH(Setup, setup);
        QFETCH(Button, button);
        QFETCH(QString, caption);
        QFETCH(QString, body);
        QFETCH(bool, packAfter);
        QFETCH(bool, offer);
        // Every setup but None has pic_h01.pcx; only FirstOnly lacks pic_h02.pcx.
        if (setup != Setup::None) CopyPortrait(Scratch(), "pic_h01.pcx");
        if (setup == Setup::Portraits || setup == Setup::PortraitsAndPack)
            CopyPortrait(Scratch(), "pic_h02.pcx");

        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QByteArray earlierPack;
        // A first Make click writes the pack; its bytes are kept to prove the second Make writes
        // identical ones.
        if (setup == Setup::PortraitsAndPack) {
            QCOMPARE(BoxesOf([&] { QTest::mouseClick(form.Button1, Qt::LeftButton); }).size(),
                     size_t(1));
            QFile pack(Pack());
            QVERIFY(pack.open(QIODevice::ReadOnly));
            earlierPack = pack.readAll();
        }

        QPushButton* target = button == Button::Make ? form.Button1 : form.Button2;
        // Every box the click opens is read and answered: OK, or Yes for the question.
        const auto boxes = BoxesOf([&] { QTest::mouseClick(target, Qt::LeftButton); });
        QCOMPARE(boxes.size(), size_t(offer ? 2 : 1));
        if (offer) {
            // Answered Yes: the file dialog was asked for a photo (and cancelled).
            QCOMPARE(boxes[1].caption, QString("Pomaro"));
            QCOMPARE(boxes[1].body, "There are no portraits in " + QDir::currentPath() +
                                        " yet. Make them from a photo?");
            QCOMPARE(boxes[1].icon, QMessageBox::Question);
            QCOMPARE(boxes[1].buttons.size(), 2);
            QCOMPARE(boxes[1].owner, &form);
            QCOMPARE(photos_.asked, 1);
            // Once: the next click shows the job's box alone.
            const auto again = BoxesOf([&] { QTest::mouseClick(target, Qt::LeftButton); });
            QCOMPARE(Captions(again), QStringList{caption});
            QCOMPARE(photos_.asked, 1);
        } else {
            QCOMPARE(photos_.asked, 0);
        }
        // The job's box is always first, whether or not an offer follows.
        const SeenBox& box = boxes[0];
        QCOMPARE(box.caption, caption);
        QCOMPARE(box.body, body);
        QCOMPARE(box.icon, QMessageBox::Information);
        QCOMPARE(box.owner, &form);
        QCOMPARE(box.buttons.size(), 1);
        // Checked only where Qt's Traditional Chinese translation and a font exist; the window
        // asks for that language.
        if (TraditionalChineseAvailable()) QCOMPARE(box.buttons[0], QString::fromUtf8("確定"));

        QCOMPARE(QFile::exists(Pack()), packAfter);
        if (packAfter) {
            QFile pack(Pack());
            QVERIFY(pack.open(QIODevice::ReadOnly));
            const QByteArray bytes = pack.readAll();
            // The pack has an exact expected size and must parse into two records, one per
            // portrait.
            QCOMPARE(bytes.size(), 7713);
            const auto parsed =
                ReadFacePack(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                             static_cast<std::size_t>(bytes.size()));
            QVERIFY(parsed.has_value());
            QCOMPARE(parsed->records.size(), size_t(2));
            if (!earlierPack.isEmpty()) QCOMPARE(bytes, earlierPack);
        }
        // Nothing but the portraits and the pack is left behind.
        const QStringList left =
            Scratch().entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& name : left)
            QVERIFY2(name == "pic_h01.pcx" || name == "pic_h02.pcx" || name == "PFace.zvg",
                     qPrintable(name));
    }

    // Two ways for the pack's write to fail: a folder already holds the name, or the process file
    // size limit stops the write part way.
    void failedPackWriteShowsTheErrorDisplay_data() {
        QTest::addColumn<bool>("fileSizeLimit");
        QTest::addColumn<QString>("message");
        QTest::newRow("a folder holds the pack's name") << false << "Cannot create file PFace.zvg";
        QTest::newRow("the disk takes no more bytes") << true << "Stream write error";
    }

    // Each failure must show one critical box with the platform's message and leave neither pack
    // nor temporary file.
    void failedPackWriteShowsTheErrorDisplay() {
        QFETCH(bool, fileSizeLimit);
        QFETCH(QString, message);
        CopyPortrait(Scratch(), "pic_h01.pcx");
        CopyPortrait(Scratch(), "pic_h02.pcx");
        // A folder named like the pack makes creating the file fail.
        if (!fileSizeLimit) QVERIFY(Scratch().mkdir("PFace.zvg"));

        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        std::vector<SeenBox> boxes;
        if (fileSizeLimit) {
            // Writes past 1 KiB fail with EFBIG instead of a signal; root is bound by it too.
            rlimit saved{};
            QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
            const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit small = saved;
            small.rlim_cur = 1024;
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
            boxes = BoxesOf([&] { QTest::mouseClick(form.Button1, Qt::LeftButton); });
            setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, previousHandler);
        } else {
            boxes = BoxesOf([&] { QTest::mouseClick(form.Button1, Qt::LeftButton); });
        }
        QCOMPARE(boxes.size(), size_t(1));
        QCOMPARE(boxes[0].caption, QString("Pomaro"));
        QCOMPARE(boxes[0].body, message);
        QCOMPARE(boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(boxes[0].owner, &form);
        QCOMPARE(boxes[0].buttons.size(), 1);
        // Neither the pack nor a partial temporary file beside it may remain.
        QVERIFY(!QFileInfo(Pack()).isFile());
        QCOMPARE(Scratch().entryList({"PFace.zvg.*"}, QDir::Files).size(), 0);

        // The window goes on answering.
        QVERIFY(form.isVisible());
        // After the failure the window still works: Reset shows its normal box, and with the
        // folder removed, Make succeeds with a full-size pack.
        const auto after = BoxesOf([&] { QTest::mouseClick(form.Button2, Qt::LeftButton); });
        QCOMPARE(after.size(), size_t(1));
        QCOMPARE(after[0].body, QString("Reset Face Done !!!"));
        // In the folder row Reset must leave the folder alone; it is removed here so the next Make
        // can create the file.
        if (!fileSizeLimit) {
            QVERIFY(QFileInfo(Pack()).isDir());
            QVERIFY(Scratch().rmdir("PFace.zvg"));
        }
        const auto again = BoxesOf([&] { QTest::mouseClick(form.Button1, Qt::LeftButton); });
        QCOMPARE(again.size(), size_t(1));
        QCOMPARE(again[0].caption, QString("Make Face Completed !!!"));
        QCOMPARE(QFileInfo(Pack()).size(), 7713);
    }

    // ownerKind selects the owner handle: none, a real other window, or a pointer to a non-widget;
    // each row also gives the style and language numbers and the icon and modality expected.
    void presenterHonoursTheRequest_data() {
        QTest::addColumn<int>("ownerKind"); // 0 none, 1 another window, 2 a handle of no widget
        QTest::addColumn<uint>("style");
        QTest::addColumn<uint>("language");
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("modality");
        QTest::newRow("no owner: the main window owns it")
            << 0 << 0x40u << 1028u << int(QMessageBox::Information) << int(Qt::WindowModal);
        QTest::newRow("given owner")
            << 1 << 0x40u << 1028u << int(QMessageBox::Information) << int(Qt::WindowModal);
        // An unknown handle is treated like no owner: the main window owns the box.
        QTest::newRow("unknown handle: the main window owns it")
            << 2 << 0x40u << 0u << int(QMessageBox::Information) << int(Qt::WindowModal);
        // This style value must give an application-modal box instead of a window-modal one.
        QTest::newRow("system-modal blocks the application")
            << 0 << 0x1040u << 0u << int(QMessageBox::Information) << int(Qt::ApplicationModal);
        QTest::newRow("error icon")
            << 0 << 0x10u << 0u << int(QMessageBox::Critical) << int(Qt::WindowModal);
        QTest::newRow("no icon") << 1 << 0x0u << 0u << int(QMessageBox::NoIcon)
                                 << int(Qt::WindowModal);
    }

    // ShowMessageBox must apply owner, icon, modality and language as given, and return IDOK when
    // the box is answered with OK.
    void presenterHonoursTheRequest() {
        QFETCH(int, ownerKind);
        QFETCH(uint, style);
        QFETCH(uint, language);
        QFETCH(int, icon);
        QFETCH(int, modality);
        TForm1 form;
        QWidget other;
        // The address of an int, passed as a window handle that matches no widget.
        int notAWidget = 0;
        platform::WindowHandle owner = nullptr;
        if (ownerKind == 1) owner = &other;
        if (ownerKind == 2) owner = &notAWidget;
        int result = -1;
        const auto boxes = BoxesOf([&] {
            result = platform::ShowMessageBox(owner, "body <b>as given</b>\r\n", "caption & co",
                                              style, language);
        });
        QCOMPARE(result, platform::IDOK);
        QCOMPARE(boxes.size(), size_t(1));
        QCOMPARE(boxes[0].caption, QString("caption & co"));
        // Caption and body pass through unchanged, tags, ampersand and line ending included.
        QCOMPARE(boxes[0].body, QString("body <b>as given</b>\r\n"));
        QCOMPARE(int(boxes[0].icon), icon);
        QCOMPARE(int(boxes[0].modality), modality);
        // Only a real widget owner is kept; otherwise the form, as main window, owns the box.
        QCOMPARE(boxes[0].owner, ownerKind == 1 ? &other : static_cast<QWidget*>(&form));
        QCOMPARE(boxes[0].buttons.size(), 1);
        // Language 1028 must give the Traditional Chinese OK label where it can be shown; any
        // other language gives the default label.
        if (language != 1028)
            QCOMPARE(boxes[0].buttons[0], DefaultOkText());
        else if (TraditionalChineseAvailable())
            QCOMPARE(boxes[0].buttons[0], QString::fromUtf8("確定"));
        else
            QSKIP("Qt's Traditional Chinese translation or a font for it is not installed");
    }

    // LibMessage takes no caption: the library's fixed caption is used, a line ending is added to
    // the body, and the box blocks the whole application.
    void libMessageBoxIsSystemModalWithTheLibraryCaption() {
        TForm1 form;
        int result = -1;
        const auto boxes = BoxesOf([&] { result = LibMessage(nullptr, "illegal ANM Frames"); });
        QCOMPARE(result, platform::IDOK);
        QCOMPARE(boxes.size(), size_t(1));
        QCOMPARE(boxes[0].caption, QString("Zerin Game Lib"));
        QCOMPARE(boxes[0].body, QString("illegal ANM Frames\r\n"));
        QCOMPARE(boxes[0].icon, QMessageBox::Information);
        QCOMPARE(boxes[0].modality, Qt::ApplicationModal);
        QCOMPARE(boxes[0].buttons, QStringList{DefaultOkText()});
    }

    // RunProgram shows an exception it knows as the error display and still returns 0.
    void exceptionEscapingTheLoopIsShownAndMainReturnsZero() {
        int result = -1;
        const auto boxes = BoxesOf([&] {
            result = qtapp::RunProgram([] {
                TForm1 form;
                form.show();
                throw platform::EFCreateError("PFace.zvg");
            });
        });
        QCOMPARE(result, 0);
        QCOMPARE(boxes.size(), size_t(1));
        QCOMPARE(boxes[0].caption, QString("Pomaro"));
        QCOMPARE(boxes[0].body, QString("Cannot create file PFace.zvg"));
        QCOMPARE(boxes[0].icon, QMessageBox::Critical);
        // Any other exception is not the application's to show.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 qtapp::RunProgram([] { throw std::runtime_error("other"); }));
        // Nor does a command's exception reach Qt: RunCommand shows it and returns.
        const auto shown =
            BoxesOf([] { qtapp::RunCommand([] { throw platform::EWriteError(); }); });
        QCOMPARE(shown.size(), size_t(1));
        QCOMPARE(shown[0].body, QString("Stream write error"));
        // Whatever a command raises: memory running out, too.
        const auto outOfMemory = BoxesOf([] { qtapp::RunCommand([] { throw std::bad_alloc(); }); });
        QCOMPARE(outOfMemory.size(), size_t(1));
        QCOMPARE(outOfMemory[0].body, QString("Out of memory"));
        QCOMPARE(outOfMemory[0].icon, QMessageBox::Critical);
    }

    // Each box is wide enough for the window manager to show its whole caption, keeps its
    // icon and one button, and its title bar offers only Close.
    void boxesShowTheirWholeCaption_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("body");
        for (const char* caption : {"Make Face Completed !!!", "File Not Found !!!",
                                    "File Format error !!!", "image Size error !!!"})
            QTest::newRow(caption) << caption << "PFace.zvg";
        QTest::newRow("reset") << "Pomaro"
                               << "Reset Face Done !!!";
    }

    // The box must be at least the bold caption's width plus three bold line heights wide, and
    // only a Close button may appear in its title bar.
    void boxesShowTheirWholeCaption() {
        QFETCH(QString, caption);
        QFETCH(QString, body);
        const auto boxes = BoxesOf([&] {
            platform::ShowMessageBox(nullptr, body.toStdString(), caption.toStdString(),
                                     kFaceBoxStyle, kFaceBoxLanguage);
        });
        QCOMPARE(boxes.size(), size_t(1));
        QFont bold = QApplication::font();
        bold.setBold(true);
        const int captionWidth = QFontMetrics(bold).horizontalAdvance(caption);
        QVERIFY2(
            boxes[0].width >= captionWidth + 3 * QFontMetrics(bold).height(),
            qPrintable(
                QString("%1 pixels for a caption of %2").arg(boxes[0].width).arg(captionWidth)));
        QCOMPARE(boxes[0].body, body);
        QCOMPARE(boxes[0].icon, QMessageBox::Information);
        QCOMPARE(boxes[0].buttons.size(), 1);
        const Qt::WindowFlags flags = boxes[0].flags;
        QVERIFY(flags & Qt::WindowTitleHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                           Qt::WindowContextHelpButtonHint)));
    }

    // Enter and the keypad's Enter click the focused button, as Space does.
    void enterClicksTheFocusedButton_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("second");
        QTest::addColumn<QStringList>("captions");
        QTest::newRow("Return on Make")
            << int(Qt::Key_Return) << false << QStringList{"File Not Found !!!", "Pomaro"};
        QTest::newRow("Enter on Reset") << int(Qt::Key_Enter) << true << QStringList{"Pomaro"};
        QTest::newRow("Space on Reset") << int(Qt::Key_Space) << true << QStringList{"Pomaro"};
    }

    void enterClicksTheFocusedButton() {
        QFETCH(int, key);
        QFETCH(bool, second);
        QFETCH(QStringList, captions);
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.activateWindow();
        QPushButton* target = second ? form.Button2 : form.Button1;
        target->setFocus();
        const auto boxes = BoxesOf([&] {
            // The key goes to the focused button itself; Space clicks only on release, hence the
            // short wait.
            QTest::keyClick(target, static_cast<Qt::Key>(key));
            // Space clicks on release; let the click land.
            QTest::qWait(20);
        });
        QCOMPARE(Captions(boxes), captions);
    }

    // Drops a local file on the form as the system's drag and drop does.
    static bool Drop(TForm1& form, const QString& file) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file)});
        QDragEnterEvent enter(QPoint(80, 40), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(&form, &enter);
        QDropEvent drop(QPointF(80, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&form, &drop);
        return enter.isAccepted() && drop.isAccepted();
    }

    // A photo dropped on the window opens the chooser on it, where the square starts as the
    // portrait maker's; a drag moves it (or a key, the wheel, a corner), the preview follows,
    // and Enter makes exactly what pomaro-cli portrait --crop makes for the square shown.
    void chooserMakesWhatTheCommandLineMakes_data() {
        QTest::addColumn<int>("input");
        QTest::addColumn<bool>("dither");
        QTest::addColumn<QString>("square"); // after the input, in a 640 x 480 photo
        QTest::newRow("drag, dithered") << 0 << true << "";
        QTest::newRow("drag, not dithered") << 1 << false << "";
        // From the start square 80,0,480, Shift+Right gives x 90 and Up leaves y at 0, the top of
        // the photo, so the expected crop is 90,0,480.
        QTest::newRow("shift right, then up, the dither box focused") << 2 << true << "90,0,480";
        QTest::newRow("wheel, then a corner") << 3 << true << "";
    }

    void chooserMakesWhatTheCommandLineMakes() {
        QFETCH(int, input);
        QFETCH(bool, dither);
        QFETCH(QString, square);
        const QString photo = WritePhoto(Scratch().filePath("photo.png"));
        QVERIFY(!photo.isEmpty());
        CopyPortrait(Scratch(), "pic_h01.pcx");
        // The earlier portrait's bytes, to check later that its backup holds them.
        const QByteArray earlier = FileBytes("pic_h01.pcx");
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The drop is accepted at once; the chooser opens only after the photo is decoded, hence
        // the QTRY.
        QVERIFY(Drop(form, photo));
        QTRY_VERIFY(form.Chooser() && form.Chooser()->isVisible());
        SquareDialog& chooser = *form.Chooser();
        QVERIFY(QTest::qWaitForWindowExposed(&chooser));
        QCOMPARE(chooser.parentWidget(), &form);
        // The starting square is centred at full height: (640 - 480) / 2 = 80.
        QCOMPARE(chooser.cropLine->text(), QString("80,0,480"));
        QVERIFY(chooser.cropLine->isReadOnly());
        // pic_h01.pcx is already present, so the line says it will be kept as a backup.
        QCOMPARE(chooser.folderLabel->text(),
                 "Makes pic_h01.pcx, pic_h02.pcx and PFace.zvg in " + QDir::currentPath() +
                     "; your earlier portrait is kept as pic_h01_old1.pcx");
        // Make is the default button, so Enter makes the face.
        QVERIFY(chooser.makeButton->isDefault());
        QCOMPARE(chooser.ditherBox->isChecked(), true);
        // The words the Win32 chooser shows too.
        QCOMPARE(chooser.windowTitle(), QString(kChooserCaption));
        QStringList labels;
        for (const QLabel* label : chooser.findChildren<QLabel*>())
            labels << label->text();
        QVERIFY2(labels.contains(QString(kChooserPreviewHeading)), qPrintable(labels.join('|')));
        QVERIFY2(labels.contains(QString(kChooserSquareLabel)), qPrintable(labels.join('|')));
        QCOMPARE(chooser.ditherBox->text(), QString(kChooserDitherLabel));
        QCOMPARE(chooser.makeButton->text(), QString(kChooserMakeLabel));
        QCOMPARE(chooser.cancelButton->text(), QString(kChooserCancelLabel));
        // Room for it on a 1024 x 768 screen, with a taskbar.
        QVERIFY(chooser.width() <= 1024 && chooser.height() <= 768 - 40);

        PhotoView* view = chooser.photoView;
        const ChooserRect start = chooser.Chooser().SquareInView();
        // Centre of the square in view pixels, where the drag starts.
        const QPoint centre(int(start.left + start.width / 2), int(start.top + start.height / 2));
        // The large preview before the input, to check afterwards that it changed.
        const QImage before = chooser.largeView->grab().toImage();
        switch (input) {
        case 0:
        case 1:
            // A drag from the centre moves the square without resizing it, so the side stays 480.
            QTest::mousePress(view, Qt::LeftButton, {}, centre);
            QTest::mouseMove(view, centre + QPoint(-20, 0));
            QTest::mouseMove(view, centre + QPoint(-40, 10));
            QTest::mouseRelease(view, Qt::LeftButton, {}, centre + QPoint(-40, 10));
            break;
        case 2:
            // Keys go to the focused control first; the dither box passes them on.
            chooser.ditherBox->setFocus();
            // The keys are sent to the dither box; it passes them on to the square, and its own
            // check state must not change.
            QTest::keyClick(chooser.ditherBox, Qt::Key_Right, Qt::ShiftModifier);
            QTest::keyClick(chooser.ditherBox, Qt::Key_Up);
            QCOMPARE(chooser.ditherBox->isChecked(), true);
            break;
        // The wheel step resizes the square, and dragging the bottom-right corner from one pixel
        // inside to 15, 5 outside resizes it again, so the side is no longer 480.
        case 3: {
            QWheelEvent wheel(QPointF(centre), view->mapToGlobal(QPointF(centre)), QPoint(),
                              QPoint(0, 240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                              false);
            QApplication::sendEvent(view, &wheel);
            const ChooserRect r = chooser.Chooser().SquareInView();
            const QPoint corner(int(r.left + r.width), int(r.top + r.height));
            QTest::mousePress(view, Qt::LeftButton, {}, corner - QPoint(1, 1));
            QTest::mouseMove(view, corner + QPoint(15, 5));
            QTest::mouseRelease(view, Qt::LeftButton, {}, corner + QPoint(15, 5));
            break;
        }
        }
        // Clicked at x 8, on the box's indicator, only when the row's dither differs from the
        // current state.
        if (chooser.ditherBox->isChecked() != dither)
            QTest::mouseClick(chooser.ditherBox, Qt::LeftButton, {},
                              QPoint(8, chooser.ditherBox->height() / 2)); // on the box itself
        QCOMPARE(chooser.ditherBox->isChecked(), dither);
        QCOMPARE(chooser.Dither(), dither);
        const QString crop = chooser.cropLine->text();
        // Every input must move the square away from the start.
        QVERIFY2(crop != "80,0,480", qPrintable(crop));
        if (!square.isEmpty()) QCOMPARE(crop, square);
        const auto parsed = ParseCropText(crop.toStdString());
        QVERIFY(parsed.has_value());
        // The crop line and the chosen square must agree.
        QCOMPARE(CropText(chooser.Square()), crop.toStdString());
        if (input <= 1) QCOMPARE(parsed->side, 480);
        if (input == 3) QVERIFY(parsed->side != 480);

        // The portraits shown are the preview's, pixel for pixel at 2x and 4x, unsmoothed.
        std::string error;
        const auto preview = PortraitPreview::Open(photo.toStdString(), error);
        QVERIFY2(preview, error.c_str());
        // The same photo, square and dither rendered by a separate preview; exact means its pixels
        // are the ones the files will get.
        const ShownPortraits shown = preview->Render(*parsed, dither);
        QVERIFY(shown.exact);
        struct Shown {
            PortraitView* view;
            const ShownPortrait* portrait;
            int zoom;
        };
        // Both views are 140 x 140: the large portrait at 2x (side 70), the small at 4x (side 35).
        // Pixel (x, y) comes from portrait pixel (x / zoom, y / zoom), three bytes per pixel; e.g.
        // at 4x, (9, 5) reads row 1, column 2.
        for (const Shown& s : {Shown{chooser.largeView, &shown.large, 2},
                               Shown{chooser.smallView, &shown.small, 4}}) {
            const QImage image = s.view->grab().toImage();
            QCOMPARE(image.size(), QSize(140, 140));
            for (int y = 0; y < 140; ++y)
                for (int x = 0; x < 140; ++x) {
                    const std::uint8_t* c =
                        &s.portrait
                             ->rgb[(std::size_t(y / s.zoom) * s.portrait->side + x / s.zoom) * 3];
                    if (image.pixel(x, y) != qRgb(c[0], c[1], c[2]))
                        QFAIL(qPrintable(
                            QString("pixel %1,%2 of the %3x portrait").arg(x).arg(y).arg(s.zoom)));
                }
        }
        // The large preview must have changed from before the input.
        QVERIFY(chooser.largeView->grab().toImage() != before);

        // The boxes come after the write finishes, through the event loop, so this reader stays
        // alive and the test waits with QTRY.
        BoxReader reader;
        QTest::keyClick(view, Qt::Key_Return);
        // The job's box as it always was, then what was written and kept.
        QTRY_COMPARE(Captions(reader.Boxes()), (QStringList{"Make Face Completed !!!", "Pomaro"}));
        // The second box tells which files were written, which backup was kept and that the pack
        // was made.
        QCOMPARE(reader.Boxes()[1].body,
                 "In " + QDir::currentPath() +
                     ": pic_h01.pcx and pic_h02.pcx written; the earlier portrait kept as "
                     "pic_h01_old1.pcx; PFace.zvg made.");
        // After making the face the chooser is gone and the window is no longer busy.
        QVERIFY(!form.Chooser());
        QVERIFY(!form.Busy());
        // The backup holds the portrait the folder had before.
        QCOMPARE(FileBytes("pic_h01_old1.pcx"), earlier);

        // pomaro-cli portrait PHOTO DIR --crop X,Y,SIZE [--no-dither] in a folder of its own.
        QTemporaryDir cliDir;
        // The command-line tool makes the same three files in its own folder from the same photo
        // and crop; --no-dither only when the row turns dithering off.
        QStringList arguments{"portrait", photo, cliDir.path(), "--crop", crop};
        if (!dither) arguments << "--no-dither";
        QProcess cli;
        cli.start(QStringLiteral(POMARO_CLI), arguments);
        // Up to 60 seconds for the tool to finish.
        QVERIFY(cli.waitForFinished(60000));
        QCOMPARE(cli.exitCode(), 0);
        // Each file must exist and be byte for byte what the window wrote in the working folder.
        for (const char* name : {"pic_h01.pcx", "pic_h02.pcx", "PFace.zvg"}) {
            const QByteArray made = FileBytes(name);
            QVERIFY2(!made.isEmpty(), name);
            QVERIFY2(made == FileBytes(QDir(cliDir.path()).filePath(name)), name);
        }
    }

    // Esc, Cancel or closing the chooser changes nothing in the folder and shows no box.
    void leavingTheChooserChangesNothing_data() {
        // How the chooser is left: 0 Escape, 1 the Cancel button, 2 closing its window.
        QTest::addColumn<int>("how"); // 0 Esc, 1 Cancel, 2 close
        QTest::newRow("Esc") << 0;
        QTest::newRow("Cancel") << 1;
        QTest::newRow("closed") << 2;
    }

    void leavingTheChooserChangesNothing() {
        QFETCH(int, how);
        const QString photo = WritePhoto(Scratch().filePath("photo.png"));
        CopyPortrait(Scratch(), "pic_h01.pcx");
        CopyPortrait(Scratch(), "pic_h02.pcx");
        TForm1 form;
        form.show();
        // A first Make writes the pack, so the folder has all three files; their names and bytes
        // are then recorded.
        QCOMPARE(BoxesOf([&] { form.Button1Click(); }).size(), size_t(1));
        const QStringList files = Scratch().entryList(QDir::Files);
        QList<QByteArray> contents;
        for (const QString& f : files)
            contents << FileBytes(f);
        BoxReader reader;
        form.OpenPicture(photo);
        QTRY_VERIFY(form.Chooser() && form.Chooser()->isVisible());
        // A guarded pointer, which becomes null when the chooser is deleted.
        QPointer<SquareDialog> chooser = form.Chooser();
        // The square is moved first, so that leaving would show if a change were written.
        QTest::keyClick(chooser->photoView, Qt::Key_Left, Qt::ShiftModifier);
        if (how == 0) QTest::keyClick(chooser->photoView, Qt::Key_Escape);
        if (how == 1) QTest::mouseClick(chooser->cancelButton, Qt::LeftButton);
        if (how == 2) chooser->close();
        // The chooser must be deleted, not just hidden.
        QTRY_VERIFY(!chooser);
        // Gives a late box time to come up before checking there was none.
        QTest::qWait(50);
        QVERIFY(reader.Boxes().empty());
        // Same file names, and each file's bytes unchanged.
        QCOMPARE(Scratch().entryList(QDir::Files), files);
        for (int i = 0; i < files.size(); ++i)
            QVERIFY2(FileBytes(files[i]) == contents[i], qPrintable(files[i]));
    }

    // While a photo is decoded beside the window, the window is marked busy and its buttons,
    // a second photo and the menu do nothing; then the chooser opens once.
    void busyWindowDoesNothingTwice() {
        const QString photo = WritePhoto(Scratch().filePath("photo.png"), 1600, 1200);
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        BoxReader reader;
        form.OpenPicture(photo);
        // The decode's end is delivered through the event loop, which has not run yet.
        QVERIFY(form.Busy());
        QCOMPARE(form.cursor().shape(), Qt::BusyCursor);
        // Both buttons, the photo action and a second OpenPicture are ignored while busy: no box,
        // no file dialog, no second chooser.
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QTest::mouseClick(form.Button2, Qt::LeftButton);
        form.PhotoAction->trigger();
        form.OpenPicture(photo);
        // The chooser is not open yet because the event loop has not delivered the decode's end.
        QVERIFY(!form.Chooser());
        QTRY_VERIFY(form.Chooser() && form.Chooser()->isVisible());
        QVERIFY(!form.Busy());
        QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);
        QVERIFY(reader.Boxes().empty());
        QCOMPARE(photos_.asked, 0);
        QCOMPARE(Scratch().entryList(QDir::Files), QStringList{"photo.png"});
        // Exactly one visible chooser, although the photo was opened twice.
        int choosers = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            choosers += qobject_cast<SquareDialog*>(w) && w->isVisible();
        QCOMPARE(choosers, 1);
        // Closes the chooser, so it does not outlive the test.
        form.Chooser()->reject();
    }

    // "Face from a photo..." in the context menu asks for a photo, then opens the chooser; the
    // Make button's tool tip tells of dropping one.
    void contextMenuOffersAPhoto() {
        TForm1 form;
        QCOMPARE(form.contextMenuPolicy(), Qt::ActionsContextMenu);
        // The context menu holds exactly these two actions, photo first.
        QCOMPARE(form.actions(), (QList<QAction*>{form.PhotoAction, form.RestoreAction}));
        QCOMPARE(form.RestoreAction->text(), QString(kRestoreLabel));
        QCOMPARE(form.PhotoAction->text(), QString::fromUtf8("Face from a photo…"));
        QVERIFY2(form.Button1->toolTip().contains("drop the photo on this window"),
                 qPrintable(form.Button1->toolTip()));
        photos_.photo = WritePhoto(Scratch().filePath("photo.png"));
        form.show();
        form.PhotoAction->trigger();
        // The action asks for a photo exactly once.
        QCOMPARE(photos_.asked, 1);
        QTRY_VERIFY(form.Chooser() && form.Chooser()->isVisible());
        form.Chooser()->reject();
    }

    // The window's usage and its file dialog list the photo kinds of the one table.
    void photoKindsComeFromTheTable() {
        const QString usage = QString::fromStdString(WindowUsage());
        // The usage text and the file filter come from the same list of photo kinds.
        QVERIFY2(usage.contains(QString::fromStdString(platform::PhotoKindNames())),
                 qPrintable(usage));
        const QString filter = PhotoFileFilter();
        for (const std::string& extension : platform::PhotoExtensions()) {
            const QString pattern = "*." + QString::fromStdString(extension);
            // Each extension must appear in lower case followed by a space, and in upper case.
            QVERIFY2(filter.contains(pattern + " ") && filter.contains(pattern.toUpper()),
                     qPrintable(filter));
        }
        // These two kinds must be in the filter as well.
        QVERIFY(filter.contains("*.heic") && filter.contains("*.webp"));
    }

    // Dropped or named, a photo that cannot be read is told in one box naming it; no chooser.
    void unreadablePhotoIsToldOnce_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes"); // none: the file does not exist
        QTest::addColumn<QString>("why");
        // An empty byte array means the file is not written, so opening it fails.
        QTest::newRow("missing") << "gone.jpg" << QByteArray() << "cannot open";
        // A file of ten bytes, too short to decode; the box must name the file.
        QTest::newRow("damaged") << "cut.png" << QByteArray("\x89PNG\r\n\x1a\n\0\0", 10)
                                 << "cut.png: ";
    }

    void unreadablePhotoIsToldOnce() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, why);
        if (!bytes.isEmpty()) {
            QFile file(Scratch().filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        TForm1 form;
        form.show();
        BoxReader reader;
        form.OpenPicture(Scratch().filePath(name));
        // Waits for the one box, then waits 50 ms more and checks no second box came.
        QTRY_COMPARE(reader.Boxes().size(), size_t(1));
        QTest::qWait(50);
        QCOMPARE(reader.Boxes().size(), size_t(1));
        const SeenBox& box = reader.Boxes()[0];
        // Each box's text starts with the full path and a colon.
        QVERIFY2(box.body.startsWith(Scratch().filePath(name) + ": "), qPrintable(box.body));
        QVERIFY2(box.body.contains(why), qPrintable(box.body));
        QCOMPARE(box.icon, QMessageBox::Critical);
        // No chooser, and the window is no longer busy after the failure.
        QVERIFY(!form.Chooser());
        QVERIFY(!form.Busy());
    }

    // The command line names a picture that is not there: its box comes first, before the
    // folder dialog, whose answer is then the game folder and is remembered.
    void commandLinePictureThatCannotBeOpenedComesBeforeTheFolderDialog() {
        QVERIFY(Scratch().mkdir("game"));
        TForm1 form;
        BoxReader reader;
        FolderHooks folders;
        folders.reader = &reader;
        // The home folder is also the working folder, which means no game folder was given, so the
        // folder dialog must be asked.
        folders.home = Scratch().path().toStdString(); // started at home: no folder meant
        folders.answer = Scratch().filePath("game").toStdString();
        // The missing picture's box is shown while OpenLaunchArguments runs, before the folder
        // question; boxesBeforeAsking being 1 proves that order.
        OpenLaunchArguments(form, {"gone.jpg"}, folders.Hooks());
        QCOMPARE(reader.Boxes().size(), size_t(1));
        // The relative name is reported as a full path in the folder started in, followed by the
        // system's error text.
        QCOMPARE(reader.Boxes()[0].body,
                 Scratch().filePath("gone.jpg") + ": cannot open: No such file or directory");
        // The remembered folder is loaded (empty), the dialog asked starting at home, and its
        // answer stored.
        QCOMPARE(folders.calls, (QStringList{"load", "ask", "store"}));
        QCOMPARE(folders.askedIn, folders.home);
        QCOMPARE(folders.boxesBeforeAsking, size_t(1));
        QCOMPARE(folders.stored, folders.answer);
        // The answer becomes the working folder.
        QCOMPARE(QDir::current().canonicalPath(), QDir(Scratch().filePath("game")).canonicalPath());
        QTest::qWait(50);
        // A picture that could not be opened opens no chooser later either.
        QVERIFY(!form.Chooser());
        QCOMPARE(reader.Boxes().size(), size_t(1));
    }

    // What is not a local file is not taken.
    void dropsOfOtherThingsAreRefused() {
        TForm1 form;
        QMimeData text;
        text.setText("hello");
        // Plain text carries no file, so the drag is refused.
        QDragEnterEvent plain(QPoint(1, 1), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&form, &plain);
        QVERIFY(!plain.isAccepted());
        QMimeData remote;
        remote.setUrls({QUrl("https://example.org/photo.jpg")});
        // A remote URL is not a local file and is refused too.
        QDragEnterEvent web(QPoint(1, 1), Qt::CopyAction, &remote, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&form, &web);
        QVERIFY(!web.isAccepted());
    }

    // The command line: a folder is the game folder, a picture opens the chooser once the
    // window is up, whatever order they come in; relative names are taken from where it started.
    void commandLineNamesTheFolderAndThePicture_data() {
        QTest::addColumn<bool>("pictureFirst");
        QTest::newRow("folder then picture") << false;
        QTest::newRow("picture then folder") << true;
    }

    void commandLineNamesTheFolderAndThePicture() {
        QFETCH(bool, pictureFirst);
        QVERIFY(Scratch().mkdir("game"));
        QVERIFY(!WritePhoto(Scratch().filePath("photo.png")).isEmpty());
        TForm1 form;
        FolderHooks folders;
        // Relative names are resolved against the folder started in, even when the game folder
        // comes first and changes the working folder.
        const QStringList arguments =
            pictureFirst ? QStringList{"photo.png", "game"} : QStringList{"game", "photo.png"};
        OpenLaunchArguments(form, arguments, folders.Hooks());
        // A folder on the command line is used as given, so no settings are read and no dialog is
        // asked.
        QVERIFY(folders.calls.isEmpty());
        form.show();
        // The working folder becomes the named game folder.
        QCOMPARE(QDir::current().canonicalPath(), QDir(Scratch().filePath("game")).canonicalPath());
        QTRY_VERIFY(form.Chooser() && form.Chooser()->isVisible());
        // The picture's path is absolute, in the folder started in, not in the game folder.
        QCOMPARE(QString::fromStdString(form.Chooser()->Picture()),
                 Scratch().filePath("photo.png"));
        BoxReader reader;
        // Enter on the chooser makes the face in the game folder.
        QTest::keyClick(form.Chooser(), Qt::Key_Enter);
        QTRY_COMPARE(Captions(reader.Boxes()), (QStringList{"Make Face Completed !!!", "Pomaro"}));
        // The pack is written in the game folder.
        QCOMPARE(QFileInfo(Scratch().filePath("game/PFace.zvg")).size(), qint64(7713));
    }

    // Started in a folder (a terminal or file manager there), that folder is the game's,
    // portraits or not: no question; the chooser says what it will write there, in the
    // spelling the folder has, and the window tells afterwards what it wrote and kept.
    void startedInAFolderTheFaceIsMadeThere_data() {
        // files are the game folder's contents before; line, kept and told are the expected pieces
        // of the chooser's line and the final box.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("line"); // after "Makes " and before " in FOLDER"
        QTest::addColumn<QString>("kept"); // the backups' part of the line
        QTest::addColumn<QString>("told"); // after "In FOLDER: "
        QTest::newRow("first-time game folder")
            << QStringList{"game.exe"} << "pic_h01.pcx, pic_h02.pcx and PFace.zvg"
            << ""
            << "pic_h01.pcx and pic_h02.pcx written; PFace.zvg made.";
        // pic_h02_old1.pcx is taken, so the second portrait's backup becomes pic_h02_old2.pcx
        // while the first still gets pic_h01_old1.pcx.
        QTest::newRow("portraits in lower case")
            << QStringList{"pic_h01.pcx", "pic_h02.pcx", "pic_h02_old1.pcx"}
            << "pic_h01.pcx, pic_h02.pcx and PFace.zvg"
            << "; your earlier portraits are kept as pic_h01_old1.pcx and pic_h02_old2.pcx"
            << "pic_h01.pcx and pic_h02.pcx written; the earlier portraits kept as "
               "pic_h01_old1.pcx and pic_h02_old2.pcx; PFace.zvg made.";
        // Written files keep the folder's upper-case spelling, pack included; the new backups are
        // named in lower case.
        QTest::newRow("copied from Windows")
            << QStringList{"PIC_H01.PCX", "PIC_H02.PCX", "PIC_H02_OLD1.PCX", "PFACE.ZVG"}
            << "PIC_H01.PCX, PIC_H02.PCX and PFACE.ZVG"
            << "; your earlier portraits are kept as pic_h01_old1.pcx and pic_h02_old2.pcx"
            << "PIC_H01.PCX and PIC_H02.PCX written; the earlier portraits kept as "
               "pic_h01_old1.pcx and pic_h02_old2.pcx; PFACE.ZVG made.";
    }

    void startedInAFolderTheFaceIsMadeThere() {
        QFETCH(QStringList, files);
        QFETCH(QString, line);
        QFETCH(QString, kept);
        QFETCH(QString, told);
        QVERIFY(Scratch().mkpath("home/game"));
        const QString game = Scratch().filePath("home/game");
        for (const QString& name : files) {
            // Each name starting with pic_h02, in any case, gets the second example portrait; all
            // others get the first.
            const QString example =
                QStringLiteral(POMARO_SOURCE_DIR "/examples/") +
                (name.startsWith("pic_h02", Qt::CaseInsensitive) ? "pic_h02.pcx" : "pic_h01.pcx");
            QVERIFY(QFile::copy(example, QDir(game).filePath(name)));
        }
        const QString photo = WritePhoto(Scratch().filePath("photo.png"));
        // Started inside the game folder; the remembered folder differs but must not win.
        QVERIFY(QDir::setCurrent(game));
        TForm1 form;
        FolderHooks folders;
        folders.home = Scratch().filePath("home").toStdString();
        folders.remembered =
            Scratch().path().toStdString(); // never wins over the folder started in
        OpenLaunchArguments(form, {photo}, folders.Hooks());
        // The folder started in is taken as the game folder without consulting the hooks.
        QVERIFY(folders.calls.isEmpty());
        form.show();
        QTRY_VERIFY(form.Chooser() && form.Chooser()->isVisible());
        QCOMPARE(form.Chooser()->folderLabel->text(), "Makes " + line + " in " + game + kept);
        BoxReader reader;
        QTest::keyClick(form.Chooser(), Qt::Key_Enter);
        QTRY_COMPARE(Captions(reader.Boxes()), (QStringList{"Make Face Completed !!!", "Pomaro"}));
        QCOMPARE(reader.Boxes()[1].body, "In " + game + ": " + told);
        // Every file the line and the box named is there, and nothing else was added.
        QStringList expected = files;
        // The line and its backup part are split on spaces, commas and semicolons; words with a
        // dot are file names, e.g. "PFace.zvg;" yields PFace.zvg, and each one not already listed
        // is added to the files expected.
        const QStringList named = (line + kept).split(QRegularExpression("[ ,;]+"));
        for (const QString& word : named)
            if (word.contains(".") && !expected.contains(word)) expected << word;
        QStringList present = QDir(game).entryList(QDir::Files);
        present.sort();
        expected.sort();
        QCOMPARE(present, expected);
        // The pack is found under the spelling the folder already had.
        QCOMPARE(
            QFileInfo(QDir(game).filePath(files.contains("PFACE.ZVG") ? "PFACE.ZVG" : "PFace.zvg"))
                .size(),
            qint64(7713));
        // Nothing is written beside the photo.
        QCOMPARE(QDir(Scratch()).entryList(QDir::Files), QStringList{"photo.png"});
    }

    // Started at home with nothing remembered, the question is cancelled: the window has no
    // game folder. Making a face asks again; cancelled again, nothing is written anywhere,
    // neither at home nor beside the photo. Answered, the face is made in the folder chosen.
    void withoutAGameFolderNothingIsWritten() {
        QVERIFY(Scratch().mkpath("home"));
        QVERIFY(Scratch().mkpath("photos"));
        QVERIFY(Scratch().mkpath("chosen"));
        const QString home = Scratch().filePath("home");
        const QString photo = WritePhoto(Scratch().filePath("photos/photo.png"));
        QVERIFY(QDir::setCurrent(home));
        TForm1 form;
        FolderHooks folders;
        folders.home = home.toStdString();
        // Started at home with nothing remembered: the dialog is asked once and cancelled, leaving
        // no game folder.
        OpenLaunchArguments(form, {photo}, folders.Hooks());
        QCOMPARE(folders.calls, (QStringList{"load", "ask"}));
        QCOMPARE(form.GameFolder(), std::string());
        form.show();
        QTRY_VERIFY(form.Chooser() && form.Chooser()->isVisible());
        // The chooser's line is the one for no game folder.
        QCOMPARE(form.Chooser()->folderLabel->text(), QString::fromStdString(FolderLine("")));
        {
            // Enter asks for a folder again; cancelled, it shows one box and nothing else follows.
            BoxReader reader;
            QTest::keyClick(form.Chooser(), Qt::Key_Enter);
            QTRY_COMPARE(reader.Boxes().size(), size_t(1));
            QCOMPARE(reader.Boxes()[0].body, QString(kNoGameFolderText));
            QTest::qWait(100);
            QCOMPARE(reader.Boxes().size(), size_t(1));
        }
        // Make, Reset and Restore each ask once more and each show one box; counting the launch
        // and Enter, the dialog has been asked five times.
        QCOMPARE(BoxesOf([&] { form.Button1Click(); }).size(), size_t(1));
        QCOMPARE(BoxesOf([&] { form.Button2Click(); }).size(), size_t(1));
        QCOMPARE(BoxesOf([&] { form.RestoreEarlierPortraits(); }).size(), size_t(1));
        QCOMPARE(folders.calls, (QStringList{"load", "ask", "ask", "ask", "ask", "ask"}));
        // Home stays empty, hidden files included.
        QCOMPARE(QDir(home).entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(QDir(Scratch().filePath("photos")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"photo.png"});
        QVERIFY(!form.Busy());

        // Answered this time: made and remembered there.
        folders.answer = Scratch().filePath("chosen").toStdString();
        form.OpenPicture(photo);
        QTRY_VERIFY(form.Chooser() && form.Chooser()->isVisible());
        BoxReader reader;
        QTest::keyClick(form.Chooser(), Qt::Key_Enter);
        QTRY_COMPARE(Captions(reader.Boxes()), (QStringList{"Make Face Completed !!!", "Pomaro"}));
        QCOMPARE(folders.stored, folders.answer);
        QCOMPARE(QFileInfo(Scratch().filePath("chosen/PFace.zvg")).size(), qint64(7713));
        QCOMPARE(QDir(home).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // "Earlier portraits back" swaps the newest kept pair in, says so, and makes the pack; a
    // second time returns; with nothing kept it says so and changes nothing.
    void restoreAndRestoreAgain() {
        // The example portraits' bytes, to compare after each restore.
        const QByteArray painted1 = FileBytes(POMARO_SOURCE_DIR "/examples/pic_h01.pcx");
        const QByteArray painted2 = FileBytes(POMARO_SOURCE_DIR "/examples/pic_h02.pcx");
        CopyPortrait(Scratch(), "pic_h01.pcx");
        CopyPortrait(Scratch(), "pic_h02.pcx");
        TForm1 form;
        form.show();
        // With no backups, restore shows one critical box and changes no file.
        const auto none = BoxesOf([&] { form.RestoreAction->trigger(); });
        QCOMPARE(none.size(), size_t(1));
        QVERIFY2(none[0].body.startsWith("No earlier portraits in "), qPrintable(none[0].body));
        QCOMPARE(none[0].icon, QMessageBox::Critical);
        QCOMPARE(Scratch().entryList(QDir::Files), (QStringList{"pic_h01.pcx", "pic_h02.pcx"}));

        // A face from a photo keeps the painted pair; restore puts it back.
        const QString photo = WritePhoto(Scratch().filePath("photo.png"));
        form.OpenPicture(photo);
        QTRY_VERIFY(form.Chooser() && form.Chooser()->isVisible());
        {
            BoxReader reader;
            QTest::keyClick(form.Chooser(), Qt::Key_Enter);
            // Making the face keeps the painted pair as the _old1 backups.
            QTRY_COMPARE(reader.Boxes().size(), size_t(2));
        }
        const QByteArray fromPhoto1 = FileBytes("pic_h01.pcx"),
                         fromPhoto2 = FileBytes("pic_h02.pcx");
        QVERIFY(fromPhoto1 != painted1);
        // Each restore swaps the current pair with the _old1 pair and makes the pack: round 0
        // brings the painted pair back, round 1 returns the photo's pair. Six files stay: two
        // portraits, two backups, the photo and the pack.
        for (int round = 0; round < 2; ++round) {
            const auto boxes = BoxesOf([&] { form.RestoreAction->trigger(); });
            QCOMPARE(Captions(boxes), (QStringList{"Pomaro", "Make Face Completed !!!"}));
            QCOMPARE(boxes[0].body, "Earlier portraits back in " + QDir::currentPath() +
                                        ": pic_h01.pcx from pic_h01_old1.pcx, pic_h02.pcx from "
                                        "pic_h02_old1.pcx. The portraits they replaced are kept as "
                                        "pic_h01_old1.pcx and pic_h02_old1.pcx.");
            const bool back = round == 0;
            QVERIFY(FileBytes("pic_h01.pcx") == (back ? painted1 : fromPhoto1));
            QVERIFY(FileBytes("pic_h02.pcx") == (back ? painted2 : fromPhoto2));
            QVERIFY(FileBytes("pic_h01_old1.pcx") == (back ? fromPhoto1 : painted1));
            QVERIFY(FileBytes("pic_h02_old1.pcx") == (back ? fromPhoto2 : painted2));
            QCOMPARE(Scratch().entryList(QDir::Files).size(), 6);
        }
    }

    // Closed while a photo is read: the window goes once the reading ends, with no chooser.
    void closedWhileReadingGoesWithoutAChooser() {
        const QString photo = WritePhoto(Scratch().filePath("photo.png"), 1600, 1200);
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.OpenPicture(photo);
        QVERIFY(form.Busy());
        // Closing while busy is refused, and the window hides once the reading ends, with no
        // chooser and no file written.
        QVERIFY(!form.close());
        QTRY_VERIFY(!form.isVisible());
        QVERIFY(!form.Chooser());
        QCOMPARE(Scratch().entryList(QDir::Files), QStringList{"photo.png"});
    }

    // Closed in the moment after Enter, while the portraits are written: the window stays until
    // the whole face is made and told, then goes.
    void closedWhileWritingFinishesTheFace() {
        const QString photo = WritePhoto(Scratch().filePath("photo.png"), 1600, 1200);
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.OpenPicture(photo);
        QTRY_VERIFY(form.Chooser() && form.Chooser()->isVisible());
        BoxReader reader;
        QTest::keyClick(form.Chooser(), Qt::Key_Enter);
        // Right after Enter the window is busy writing; a close is refused and the window stays
        // visible.
        QVERIFY(form.Busy());
        QVERIFY(!form.close());
        QVERIFY(form.isVisible());
        // The whole face is made and both boxes shown before the window hides.
        QTRY_COMPARE(Captions(reader.Boxes()), (QStringList{"Make Face Completed !!!", "Pomaro"}));
        QTRY_VERIFY(!form.isVisible());
        QCOMPARE(QFileInfo("PFace.zvg").size(), qint64(7713));
        QVERIFY(QFileInfo::exists("pic_h01.pcx") && QFileInfo::exists("pic_h02.pcx"));
    }

    // No form exists at this point, since each test's form is destroyed when its function ends;
    // the box then has no owner and blocks the whole application.
    void boxWithoutAMainWindowBlocksTheApplication() {
        QVERIFY(!qtapp::MainWindow());
        const auto boxes = BoxesOf(
            [] { platform::ShowMessageBox(nullptr, "b", "c", platform::MB_ICONINFORMATION, 0); });
        QCOMPARE(boxes.size(), size_t(1));
        QCOMPARE(boxes[0].owner, nullptr);
        QCOMPARE(boxes[0].modality, Qt::ApplicationModal);
    }
};

// Runs the test class on Qt's offscreen platform through the shared helper.
int main(int argc, char* argv[]) {
    return qt_offscreen::Run<TForm1Test>(argc, argv);
}

#include "test_tform1.moc"
