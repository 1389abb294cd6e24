// The real main window on Qt's offscreen platform: click its buttons and read the boxes that
// come up, as a player would see them.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QMimeData>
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

#include "app/pictureface.h"
#include "app/qt/application.h"
#include "app/qt/messagebox_qt.h"
#include "app/qt/tform1.h"
#include "core/libdata.h"
#include "facepack/facepack.h"
#include "platform/exception.h"

namespace {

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
    explicit BoxReader(QMessageBox::StandardButton answer = QMessageBox::Yes) : answer_(answer) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }
    const std::vector<SeenBox>& Boxes() const { return boxes_; }

  private:
    void Poll() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible() || handled_.contains(box)) continue;
            handled_.append(box);
            // The next box may be built at the same address once this one is gone.
            QObject::connect(box, &QObject::destroyed, &timer_,
                             [this, box] { handled_.removeAll(box); });
            SeenBox seen{box->windowTitle(),    box->text(), box->icon(),  box->parentWidget(),
                         box->windowModality(), {},          box->width(), box->windowFlags()};
            for (QAbstractButton* button : box->buttons())
                seen.buttons << button->text();
            boxes_.push_back(seen);
            if (QAbstractButton* answer = box->button(answer_))
                answer->click();
            else if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                ok->click();
            else
                box->reject();
        }
    }

    QMessageBox::StandardButton answer_;
    QTimer timer_;
    QList<QMessageBox*> handled_;
    std::vector<SeenBox> boxes_;
};

std::vector<SeenBox> BoxesOf(const std::function<void()>& action) {
    BoxReader reader;
    action();
    return reader.Boxes();
}

void CopyPortrait(const QDir& dir, const char* name) {
    const QString from = QStringLiteral(POMARO_SOURCE_DIR "/examples/") + name;
    QVERIFY2(QFile::copy(from, dir.filePath(name)), qPrintable(from));
}

// The OK label the user's own language gives, from a box nobody asked to relabel.
QString DefaultOkText() {
    QMessageBox plain(QMessageBox::Information, "t", "b", QMessageBox::Ok);
    return plain.button(QMessageBox::Ok)->text();
}

bool TraditionalChineseAvailable() {
    QTranslator translator;
    return translator.load("qtbase_zh_TW", QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
           !QFontDatabase::families(QFontDatabase::TraditionalChinese).isEmpty();
}

enum class Setup { Portraits, FirstOnly, None, PortraitsAndPack };

// Stands in for the portrait maker: records the pictures it is given and, unless told to
// refuse, writes the two example portraits into the current directory.
struct RecordingPortraitWriter {
    QStringList pictures;
    QString refusal;

    PortraitWriter Writer() {
        return [this](const std::string& picture) {
            pictures << QString::fromStdString(picture);
            if (!refusal.isEmpty()) return refusal.toStdString();
            for (const char* name : {"pic_h01.pcx", "pic_h02.pcx"}) {
                QFile::remove(name);
                QFile::copy(QStringLiteral(POMARO_SOURCE_DIR "/examples/") + name, name);
            }
            return std::string();
        };
    }
};

// The captions of the boxes seen, in order.
QStringList Captions(const std::vector<SeenBox>& boxes) {
    QStringList captions;
    for (const SeenBox& box : boxes)
        captions << box.caption;
    return captions;
}
enum class Button { Make, Reset };

} // namespace

class TForm1Test : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir* scratch_ = nullptr;
    QString previousDir_;

    QDir Scratch() const { return QDir(scratch_->path()); }
    QString Pack() const { return Scratch().filePath("PFace.zvg"); }

  private slots:
    void initTestCase() {
        // The window module's loader was built before main and is idle: no file, no buffer.
        QVERIFY(Image.fp == nullptr);
        QVERIFY(Image.buffer.empty());
        qtapp::InstallMessageBoxPresenter();
        previousDir_ = QDir::currentPath();
    }

    void init() {
        scratch_ = new QTemporaryDir;
        QVERIFY(scratch_->isValid());
        QVERIFY(QDir::setCurrent(scratch_->path()));
    }

    void cleanup() {
        QDir::setCurrent(previousDir_);
        delete scratch_;
        scratch_ = nullptr;
    }

    void windowIsTheDesignedForm() {
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.windowTitle(), QString("Pomaro 1.0"));
        QCOMPARE(form.size(), QSize(177, 90));
        QCOMPARE(form.minimumSize(), QSize(177, 90));
        QCOMPARE(form.maximumSize(), QSize(177, 90));
        const Qt::WindowFlags flags = form.windowFlags();
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(form.testAttribute(Qt::WA_QuitOnClose));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCOMPARE(form.geometry().center().x(), screen.center().x());
        QVERIFY(qAbs(form.geometry().center().y() - screen.center().y()) <= 1);
        QCOMPARE(form.backgroundRole(), QPalette::Button);
        QCOMPARE(form.font().pixelSize(), 11);
        QCOMPARE(form.font().styleHint(), QFont::SansSerif);
        const QList<QSize> iconSizes = form.windowIcon().availableSizes();
        QVERIFY(iconSizes.contains(QSize(32, 32)));
        QVERIFY(iconSizes.contains(QSize(16, 16)));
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
        QCOMPARE(form.findChildren<QWidget*>().size(), 2);
        // Tab order: Button1 first, then Button2, then round again.
        form.activateWindow();
        form.Button1->setFocus();
        QTest::keyClick(&form, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form.Button2);
        QTest::keyClick(&form, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form.Button1);

        QCOMPARE(qtapp::MainWindow(), &form);
        QCOMPARE(Form1, &form);
        form.grab().save(QStringLiteral(POMARO_ARTEFACT_DIR "/form-offscreen.png"));
    }

    void buttonsShowTheirBoxes_data() {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<Button>("button");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("packAfter");
        QTest::newRow("completed pack")
            << Setup::Portraits << Button::Make << "Make Face Completed !!!"
            << "PFace.zvg" << true;
        QTest::newRow("pack made again")
            << Setup::PortraitsAndPack << Button::Make << "Make Face Completed !!!"
            << "PFace.zvg" << true;
        QTest::newRow("first portrait missing")
            << Setup::None << Button::Make << "File Not Found !!!"
            << "pic_h01.pcx" << false;
        QTest::newRow("second portrait missing")
            << Setup::FirstOnly << Button::Make << "File Not Found !!!"
            << "pic_h02.pcx" << false;
        QTest::newRow("reset removes the pack")
            << Setup::PortraitsAndPack << Button::Reset << "Pomaro"
            << "Reset Face Done !!!" << false;
        QTest::newRow("reset without a pack") << Setup::Portraits << Button::Reset << "Pomaro"
                                              << "Reset Face Done !!!" << false;
    }

    void buttonsShowTheirBoxes() {
        QFETCH(Setup, setup);
        QFETCH(Button, button);
        QFETCH(QString, caption);
        QFETCH(QString, body);
        QFETCH(bool, packAfter);
        if (setup != Setup::None) CopyPortrait(Scratch(), "pic_h01.pcx");
        if (setup == Setup::Portraits || setup == Setup::PortraitsAndPack)
            CopyPortrait(Scratch(), "pic_h02.pcx");

        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QByteArray earlierPack;
        if (setup == Setup::PortraitsAndPack) {
            QCOMPARE(BoxesOf([&] { QTest::mouseClick(form.Button1, Qt::LeftButton); }).size(),
                     size_t(1));
            QFile pack(Pack());
            QVERIFY(pack.open(QIODevice::ReadOnly));
            earlierPack = pack.readAll();
        }

        QPushButton* target = button == Button::Make ? form.Button1 : form.Button2;
        const auto boxes = BoxesOf([&] { QTest::mouseClick(target, Qt::LeftButton); });
        QCOMPARE(boxes.size(), size_t(1));
        const SeenBox& box = boxes[0];
        QCOMPARE(box.caption, caption);
        QCOMPARE(box.body, body);
        QCOMPARE(box.icon, QMessageBox::Information);
        QCOMPARE(box.owner, &form);
        QCOMPARE(box.buttons.size(), 1);
        if (TraditionalChineseAvailable()) QCOMPARE(box.buttons[0], QString::fromUtf8("確定"));

        QCOMPARE(QFile::exists(Pack()), packAfter);
        if (packAfter) {
            QFile pack(Pack());
            QVERIFY(pack.open(QIODevice::ReadOnly));
            const QByteArray bytes = pack.readAll();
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

    void failedPackWriteShowsTheErrorDisplay_data() {
        QTest::addColumn<bool>("fileSizeLimit");
        QTest::addColumn<QString>("message");
        QTest::newRow("a folder holds the pack's name") << false << "Cannot create file PFace.zvg";
        QTest::newRow("the disk takes no more bytes") << true << "Stream write error";
    }

    void failedPackWriteShowsTheErrorDisplay() {
        QFETCH(bool, fileSizeLimit);
        QFETCH(QString, message);
        CopyPortrait(Scratch(), "pic_h01.pcx");
        CopyPortrait(Scratch(), "pic_h02.pcx");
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
        QVERIFY(!QFileInfo(Pack()).isFile());
        QCOMPARE(Scratch().entryList({"PFace.zvg.*"}, QDir::Files).size(), 0);

        // The window goes on answering.
        QVERIFY(form.isVisible());
        const auto after = BoxesOf([&] { QTest::mouseClick(form.Button2, Qt::LeftButton); });
        QCOMPARE(after.size(), size_t(1));
        QCOMPARE(after[0].body, QString("Reset Face Done !!!"));
        if (!fileSizeLimit) {
            QVERIFY(QFileInfo(Pack()).isDir());
            QVERIFY(Scratch().rmdir("PFace.zvg"));
        }
        const auto again = BoxesOf([&] { QTest::mouseClick(form.Button1, Qt::LeftButton); });
        QCOMPARE(again.size(), size_t(1));
        QCOMPARE(again[0].caption, QString("Make Face Completed !!!"));
        QCOMPARE(QFileInfo(Pack()).size(), 7713);
    }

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
        QTest::newRow("unknown handle: the main window owns it")
            << 2 << 0x40u << 0u << int(QMessageBox::Information) << int(Qt::WindowModal);
        QTest::newRow("system-modal blocks the application")
            << 0 << 0x1040u << 0u << int(QMessageBox::Information) << int(Qt::ApplicationModal);
        QTest::newRow("error icon")
            << 0 << 0x10u << 0u << int(QMessageBox::Critical) << int(Qt::WindowModal);
        QTest::newRow("no icon") << 1 << 0x0u << 0u << int(QMessageBox::NoIcon)
                                 << int(Qt::WindowModal);
    }

    void presenterHonoursTheRequest() {
        QFETCH(int, ownerKind);
        QFETCH(uint, style);
        QFETCH(uint, language);
        QFETCH(int, icon);
        QFETCH(int, modality);
        TForm1 form;
        QWidget other;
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
        QCOMPARE(boxes[0].body, QString("body <b>as given</b>\r\n"));
        QCOMPARE(int(boxes[0].icon), icon);
        QCOMPARE(int(boxes[0].modality), modality);
        QCOMPARE(boxes[0].owner, ownerKind == 1 ? &other : static_cast<QWidget*>(&form));
        QCOMPARE(boxes[0].buttons.size(), 1);
        if (language != 1028)
            QCOMPARE(boxes[0].buttons[0], DefaultOkText());
        else if (TraditionalChineseAvailable())
            QCOMPARE(boxes[0].buttons[0], QString::fromUtf8("確定"));
        else
            QSKIP("Qt's Traditional Chinese translation or a font for it is not installed");
    }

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
        QTest::addColumn<QString>("caption");
        QTest::newRow("Return on Make") << int(Qt::Key_Return) << false << "File Not Found !!!";
        QTest::newRow("Enter on Reset") << int(Qt::Key_Enter) << true << "Pomaro";
        QTest::newRow("Space on Reset") << int(Qt::Key_Space) << true << "Pomaro";
    }

    void enterClicksTheFocusedButton() {
        QFETCH(int, key);
        QFETCH(bool, second);
        QFETCH(QString, caption);
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.activateWindow();
        QPushButton* target = second ? form.Button2 : form.Button1;
        target->setFocus();
        const auto boxes = BoxesOf([&] {
            QTest::keyClick(target, static_cast<Qt::Key>(key));
            // Space clicks on release; let the click land.
            QTest::qWait(20);
        });
        QCOMPARE(Captions(boxes), QStringList{caption});
    }

    // A picture dropped on the window asks once, then makes the portraits and the pack.
    void droppedPictureAsksThenMakesTheFace_data() {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<bool>("packAfter");
        QTest::newRow("yes") << QMessageBox::Yes << QString()
                             << QStringList{"Pomaro", "Make Face Completed !!!"} << true;
        QTest::newRow("no") << QMessageBox::No << QString() << QStringList{"Pomaro"} << false;
        QTest::newRow("picture refused")
            << QMessageBox::Yes << QString("photo.jpg: not a picture this program reads")
            << QStringList{"Pomaro", "Pomaro"} << false;
    }

    void droppedPictureAsksThenMakesTheFace() {
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(QString, refusal);
        QFETCH(QStringList, captions);
        QFETCH(bool, packAfter);
        RecordingPortraitWriter portraits;
        portraits.refusal = refusal;
        TForm1::SetPortraitWriter(portraits.Writer());
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QString picture = Scratch().filePath("photo.jpg");

        BoxReader reader(answer);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(picture)});
        QDragEnterEvent enter(QPoint(80, 40), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(&form, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(80, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&form, &drop);
        QVERIFY(drop.isAccepted());
        QTRY_COMPARE(Captions(reader.Boxes()), captions);
        TForm1::SetPortraitWriter(nullptr);

        const SeenBox& question = reader.Boxes()[0];
        QVERIFY2(question.body.contains("photo.jpg"), qPrintable(question.body));
        QCOMPARE(question.icon, QMessageBox::Question);
        QCOMPARE(question.buttons.size(), 2);
        QCOMPARE(question.owner, &form);
        QCOMPARE(portraits.pictures,
                 answer == QMessageBox::Yes ? QStringList{picture} : QStringList{});
        if (!refusal.isEmpty()) {
            QCOMPARE(reader.Boxes()[1].body, refusal);
            QCOMPARE(reader.Boxes()[1].icon, QMessageBox::Critical);
        }
        QCOMPARE(QFile::exists(Pack()), packAfter);
        if (packAfter) QCOMPARE(QFileInfo(Pack()).size(), qint64(7713));
    }

    // What is not a local file is not taken, and no writer means no drops.
    void dropsOfOtherThingsAreRefused() {
        TForm1 form;
        QMimeData text;
        text.setText("hello");
        QDragEnterEvent plain(QPoint(1, 1), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        RecordingPortraitWriter portraits;
        TForm1::SetPortraitWriter(portraits.Writer());
        QApplication::sendEvent(&form, &plain);
        QVERIFY(!plain.isAccepted());
        QMimeData remote;
        remote.setUrls({QUrl("https://example.org/photo.jpg")});
        QDragEnterEvent web(QPoint(1, 1), Qt::CopyAction, &remote, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&form, &web);
        QVERIFY(!web.isAccepted());
        TForm1::SetPortraitWriter(nullptr);
        QMimeData file;
        file.setUrls({QUrl::fromLocalFile(Scratch().filePath("photo.jpg"))});
        QDragEnterEvent unwired(QPoint(1, 1), Qt::CopyAction, &file, Qt::LeftButton,
                                Qt::NoModifier);
        QApplication::sendEvent(&form, &unwired);
        QVERIFY(!unwired.isAccepted());
        QVERIFY(portraits.pictures.isEmpty());
    }

    // The command line: a folder is the game folder, a picture is asked about once the window
    // is up, whatever order they come in; relative names are taken from where it started.
    void commandLineNamesTheFolderAndThePicture_data() {
        QTest::addColumn<bool>("pictureFirst");
        QTest::newRow("folder then picture") << false;
        QTest::newRow("picture then folder") << true;
    }

    void commandLineNamesTheFolderAndThePicture() {
        QFETCH(bool, pictureFirst);
        QVERIFY(Scratch().mkdir("game"));
        QFile photo(Scratch().filePath("photo.png"));
        QVERIFY(photo.open(QIODevice::WriteOnly));
        photo.close();
        RecordingPortraitWriter portraits;
        TForm1::SetPortraitWriter(portraits.Writer());
        TForm1 form;
        BoxReader reader(QMessageBox::Yes);
        const QStringList arguments =
            pictureFirst ? QStringList{"photo.png", "game"} : QStringList{"game", "photo.png"};
        OpenLaunchArguments(form, arguments);
        form.show();
        QCOMPARE(QDir::current().canonicalPath(), QDir(Scratch().filePath("game")).canonicalPath());
        QTRY_COMPARE(Captions(reader.Boxes()), (QStringList{"Pomaro", "Make Face Completed !!!"}));
        TForm1::SetPortraitWriter(nullptr);
        QCOMPARE(portraits.pictures, QStringList{Scratch().filePath("photo.png")});
        QCOMPARE(QFileInfo(Scratch().filePath("game/PFace.zvg")).size(), qint64(7713));
    }

    void boxWithoutAMainWindowBlocksTheApplication() {
        QVERIFY(!qtapp::MainWindow());
        const auto boxes = BoxesOf(
            [] { platform::ShowMessageBox(nullptr, "b", "c", platform::MB_ICONINFORMATION, 0); });
        QCOMPARE(boxes.size(), size_t(1));
        QCOMPARE(boxes[0].owner, nullptr);
        QCOMPARE(boxes[0].modality, Qt::ApplicationModal);
    }
};

int main(int argc, char* argv[]) {
    // No X server needed, and none disturbed when there is one.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QTemporaryDir runtime; // Qt wants a private runtime folder
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    }
    QApplication app(argc, argv);
    TForm1Test test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_tform1.moc"
