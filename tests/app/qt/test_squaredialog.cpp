// The Qt square chooser on the offscreen platform: the table of input scripts both dialogs play
// gives the model's squares; the chooser starts on the face found (the astronaut portrait
// python3-skimage ships, in a scene painted here), steps through faces, zooms and turns, and
// what it makes is what `pomaro-cli portrait` makes by default.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/chooserview.h"
#include "app/pictureface.h"
#include "app/portraitpreview.h"
#include "app/qt/squaredialog.h"
#include "platform/files.h"
#include "portrait/pipeline.h"
#include "support/chooser_scripts.h"
#include "support/qt_offscreen.h"

namespace {

// Fixed system path of the portrait image; TwoFaces returns an empty path when it cannot be
// loaded, and both face tests then skip instead of failing.
const char* const kAstronaut = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";

// The Qt key and modifiers a player presses for the model's key.
void Press(QWidget* widget, const chooser_scripts::Event& e) {
    using K = ChooserKeyCode;
    // One row per model key: the Qt key sent without Shift, the one sent with Shift, and whether
    // the keypad modifier is added as well.
    struct KeyOf {
        K code;
        Qt::Key key, shifted;
        bool keypad;
    };
    // Looked up by the model's code, e.g. K::Minus with Shift sends Key_Underscore plus
    // ShiftModifier, and without Shift sends Key_Minus with no modifier; the two keypad rows send
    // the same key and add KeypadModifier.
    static constexpr KeyOf keys[] = {
        {K::Left, Qt::Key_Left, Qt::Key_Left, false},
        {K::Right, Qt::Key_Right, Qt::Key_Right, false},
        {K::Up, Qt::Key_Up, Qt::Key_Up, false},
        {K::Down, Qt::Key_Down, Qt::Key_Down, false},
        {K::Plus, Qt::Key_Equal, Qt::Key_Plus, false}, // "=" alone, "+" with Shift
        {K::Minus, Qt::Key_Minus, Qt::Key_Underscore, false},
        {K::KeypadPlus, Qt::Key_Plus, Qt::Key_Plus, true},
        {K::KeypadMinus, Qt::Key_Minus, Qt::Key_Minus, true},
        {K::Tab, Qt::Key_Tab, Qt::Key_Backtab, false},
        {K::Zoom, Qt::Key_Z, Qt::Key_Z, false},
        {K::Turn, Qt::Key_R, Qt::Key_R, false},
    };
    // Shift goes both into the key chosen and into the modifiers, so a shifted Tab reaches the
    // widget as Key_Backtab with ShiftModifier.
    Qt::KeyboardModifiers m = e.modifiers.shift ? Qt::ShiftModifier : Qt::NoModifier;
    // A code missing from the table still sends a click, as Key_unknown, so the script's step is
    // not silently skipped.
    Qt::Key key = Qt::Key_unknown; // Other
    // The loop does not stop at a match; every code appears once in the table, so at most one row
    // sets key.
    for (const KeyOf& k : keys) {
        if (k.code != e.key) continue;
        key = e.modifiers.shift ? k.shifted : k.key;
        if (k.keypad) m |= Qt::KeypadModifier;
    }
    // The caller passes the focused widget, so the event takes Qt's normal route from the focused
    // control to the photo view.
    QTest::keyClick(widget, key, m);
}

// Delivers a vertical wheel step at a point in the view's own coordinates, synchronously; angle is
// Qt's angle delta, where one common mouse notch is 120.
void Wheel(PhotoView* view, ChooserPoint at, int angle) {
    const QPointF point(at.x, at.y);
    QWheelEvent wheel(point, view->mapToGlobal(point), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
}

// The error text and failure code are dropped here; the test that uses these bytes checks the ok
// flag of MakePortraitFiles afterwards instead.
std::vector<std::uint8_t> Bytes(const QString& path) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    PortraitFailure failure;
    ReadPortraitPicture(path.toStdString(), bytes, error, failure);
    return bytes;
}

} // namespace

// scratch_ lives as long as the test object, so files written by one test function stay until the
// whole run ends.
class SquareDialogTest : public QObject {
    Q_OBJECT

    QTemporaryDir scratch_;

    // Absolute path of a file in the scratch folder; the folder is made when the test object is
    // built.
    QString Scratch(const QString& name) const { return scratch_.filePath(name); }

    // Two astronauts in a 1400 x 700 scene, the left one larger; empty when python3-skimage
    // is absent.
    QString TwoFaces() {
        // A missing or unreadable file gives a null image, and the caller takes the empty result
        // as the cue to skip.
        const QImage face(kAstronaut);
        if (face.isNull()) return {};
        // Scene layout: the left face spans x 60 to 620 at 560 pixels, the right one x 880 to 1320
        // at 440 pixels, so any square on the right face starts past x 700, which the Tab step
        // checks.
        QImage scene(1400, 700, QImage::Format_RGB32);
        scene.fill(QColor(90, 120, 80));
        QPainter painter(&scene);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(60, 80, 560, 560), face);
        painter.drawImage(QRect(880, 160, 440, 440), face);
        painter.end();
        // Empty when the save fails, which callers handle as if the portrait were absent.
        const QString path = Scratch("two.png");
        return scene.save(path) ? path : QString();
    }

    // Null when the preview cannot open the file; the dialog has no parent and is shown at once,
    // so later waits for exposure can succeed.
    std::unique_ptr<SquareDialog> Open(const QString& path) {
        std::string error;
        auto preview = PortraitPreview::Open(path.toStdString(), error);
        if (!preview) return nullptr;
        auto dialog = std::make_unique<SquareDialog>(preview, "folder", nullptr);
        dialog->show();
        return dialog;
    }

  private slots:
    // Every later test writes into scratch_, so an invalid temporary folder stops the run here.
    void initTestCase() { QVERIFY(scratch_.isValid()); }

    // The same scripts, the same squares: the model's for this view, which are every view's.
    void scriptsGiveTheModelsSquares() {
        // A 640 x 480 gradient with nothing face-like in it, so the chooser keeps its default
        // square: side 480 (the height), x (640 - 480) / 2 = 80, y 0, which reads as "80,0,480".
        QImage photo(640, 480, QImage::Format_RGB32);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                photo.setPixel(x, y, qRgb(x * 255 / 640, y * 255 / 480, 90));
        QVERIFY(photo.save(Scratch("plain.png")));
        // Each script gets a fresh dialog, so zoom, square and dither from one script never carry
        // into the next.
        for (const auto& script : chooser_scripts::Scripts()) {
            auto dialog = Open(Scratch("plain.png"));
            QVERIFY(dialog);
            QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
            dialog->activateWindow();
            // Key clicks go to QApplication::focusWidget, which is only set once the window is
            // active.
            QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
            // The face search finishes asynchronously; the square is read only after it ends, so a
            // late result cannot move it mid-script.
            QTRY_VERIFY(dialog->FacesSearched());
            dialog->photoView->setFocus();
            const ChooserSquare start = dialog->Square();
            QCOMPARE(CropText(start), std::string("80,0,480"));
            // Kept so the end of the script can check whether Alt+D flipped the box.
            const bool dither = dialog->Dither();
            for (const auto& e : script.events) {
                if (e.kind == chooser_scripts::Event::Kind::AltD) {
                    // The box takes the focus at once and clicks itself a moment later.
                    const bool was = dialog->Dither();
                    // Sent to whatever has focus, so the dialog's mnemonic handling is what moves
                    // focus to the box.
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::AltModifier);
                    QVERIFY(dialog->ditherBox->hasFocus());
                    QTRY_VERIFY(dialog->Dither() != was);
                } else if (e.kind == chooser_scripts::Event::Kind::Wheel)
                    Wheel(dialog->photoView, chooser_scripts::WheelPoint(dialog->Chooser()),
                          e.angle);
                else
                    Press(QApplication::focusWidget(), e);
            }
            // The model replays the same script from the same start square with the view's actual
            // size, since the dialog's layout decides that size and the squares depend on it.
            const ChooserSquare expected = chooser_scripts::Replay(
                script, 640, 480, start, dialog->photoView->width(), dialog->photoView->height());
            // On failure the message names the script and both squares in crop text.
            QVERIFY2(dialog->Square() == expected,
                     qPrintable(QString(script.name) + ": " +
                                QString::fromStdString(CropText(dialog->Square())) + ", not " +
                                QString::fromStdString(CropText(expected))));
            // The read-only line must show the same crop text as the chosen square.
            QCOMPARE(dialog->cropLine->text().toStdString(), CropText(expected));
            // Any Alt+D means one flip is expected, so a script with two Alt+D events would fail
            // the check below.
            bool altD = false;
            for (const auto& e : script.events)
                altD = altD || e.kind == chooser_scripts::Event::Kind::AltD;
            QCOMPARE(dialog->Dither(), altD ? !dither : dither);
        }
    }

    // The chooser opens on today's square and moves to the larger face once found; Tab and the
    // button step to the other; the line says which. Enter's square makes what `portrait`
    // makes by default.
    void startsOnTheFaceAndStepsThroughFaces() {
        // Two astronauts at different sizes give the face finder two results, and the larger one
        // comes first.
        const QString path = TwoFaces();
        if (path.isEmpty()) QSKIP("python3-skimage's astronaut.png is absent");
        if (!faces::Available()) QSKIP("built without the face finder");
        // The command-line pipeline runs on the same file with default options, giving the
        // reference square and portrait bytes.
        const std::vector<std::uint8_t> bytes = Bytes(path);
        PortraitFiles cli;
        const PortraitResult made =
            MakePortraitFiles(bytes.data(), bytes.size(), path.toStdString(), {}, cli);
        QVERIFY2(made.ok, made.error.c_str());
        QCOMPARE(int(made.faces.size()), 2);

        auto dialog = Open(path);
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QTRY_VERIFY(dialog->FacesSearched());
        // The dialog's opening square, once the search ends, must equal the pipeline's default
        // square for face 1.
        const ChooserSquare first{made.square[0], made.square[1], made.square[2]};
        QCOMPARE(CropText(dialog->Square()), CropText(first));
        QCOMPARE(dialog->faceLabel->text(), QString("Face 1 of 2 (Tab: the next)."));
        QVERIFY(dialog->faceButton->isEnabled());
        QCOMPARE(dialog->faceButton->text(), QString(kChooserNextFaceLabel));

        // Enter makes what the command line's default makes.
        QTemporaryDir folder;
        // WriteChosenPortraits writes into the working folder, so the test switches to a temporary
        // one and switches back before any check, so that a failed check cannot leave the process
        // inside a removed folder.
        const QString here = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder.path()));
        const PortraitResult written = WriteChosenPortraits(path.toStdString(), dialog->Square(),
                                                            dialog->Dither(), dialog->Turns());
        std::vector<std::uint8_t> large, small;
        // Read with a 1 MiB limit; a missing file leaves the vector empty, so the equality checks
        // below fail.
        platform::ReadRegularFile("pic_h01.pcx", 1 << 20, large);
        platform::ReadRegularFile("pic_h02.pcx", 1 << 20, small);
        QVERIFY(QDir::setCurrent(here));
        QVERIFY2(written.ok, written.error.c_str());
        QVERIFY(large == cli.large);
        QVERIFY(small == cli.small);

        dialog->photoView->setFocus();
        // Tab steps to the second face, and focus must stay in the photo view rather than going to
        // the next control.
        QTest::keyClick(dialog->photoView, Qt::Key_Tab);
        QCOMPARE(dialog->Chooser().ChosenFace(), 2);
        QCOMPARE(dialog->faceLabel->text(), QString("Face 2 of 2 (Tab: the next)."));
        QVERIFY(dialog->photoView->hasFocus());
        // The second face lies right of x 700 in the scene (see TwoFaces), so the square must too.
        QVERIFY(dialog->Square().x > 700);
        // Shift+Tab goes back to face 1; the button then steps forward to face 2, as Tab does.
        QTest::keyClick(dialog->photoView, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(dialog->Chooser().ChosenFace(), 1);
        QTest::mouseClick(dialog->faceButton, Qt::LeftButton);
        QCOMPARE(dialog->Chooser().ChosenFace(), 2);
    }

    // Z zooms onto the square and back; R turns the photo, its faces looked for again, and
    // the square is then in the turned photo's pixels, as `portrait --rotate 90` takes it.
    void zoomsAndTurns() {
        const QString path = TwoFaces();
        if (path.isEmpty()) QSKIP("python3-skimage's astronaut.png is absent");
        if (!faces::Available()) QSKIP("built without the face finder");
        auto dialog = Open(path);
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QTRY_VERIFY(dialog->FacesSearched());
        dialog->photoView->setFocus();
        // Side of the square in view pixels before zooming, to compare with the zoomed side.
        const double side = dialog->Chooser().SquareInView().width;
        QTest::keyClick(dialog->photoView, Qt::Key_Z);
        QVERIFY(dialog->Chooser().Zoomed());
        QVERIFY(dialog->Chooser().SquareInView().width > side);
        // A double click near the view's corner leaves the zoom.
        QTest::mouseDClick(dialog->photoView, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!dialog->Chooser().Zoomed());

        // One turn swaps the sides of the 1400 x 700 scene to 700 x 1400 and starts a new face
        // search.
        QTest::keyClick(dialog->photoView, Qt::Key_R);
        QCOMPARE(dialog->Turns(), 1);
        QCOMPARE(dialog->Chooser().PictureWidth(), 700);
        QCOMPARE(dialog->Chooser().PictureHeight(), 1400);
        QTRY_VERIFY(dialog->FacesSearched());
        // The faces are upright only in the unturned photo, so the search of the turned one is
        // expected to find none.
        QCOMPARE(dialog->faceLabel->text(), QString("No face found."));
        // The portraits shown are those of the turned photo.
        std::string error;
        // A second, independent preview set to the same turn gives the expected portraits for the
        // dialog's square.
        const auto turned = PortraitPreview::Open(path.toStdString(), error);
        QVERIFY(turned);
        turned->SetTurns(1);
        QCOMPARE(turned->FullWidth(), 700);
        const ShownPortraits expected = turned->Render(dialog->Square(), dialog->Dither());
        // The same square rendered upright must differ, which shows the turn really changes the
        // result.
        const ShownPortraits upright = [&] {
            turned->SetTurns(0);
            return turned->Render(dialog->Square(), dialog->Dither());
        }();
        QVERIFY(expected.large.rgb != upright.large.rgb);
        // The large view shows 70 x 70 pixels; as RGB888 each row holds 70 * 3 = 210 bytes, so row
        // y of the rendered portrait starts at byte y * 210.
        const QImage shown = dialog->largeView->Image().convertToFormat(QImage::Format_RGB888);
        QCOMPARE(shown.width(), 70);
        for (int y = 0; y < 70; ++y)
            QVERIFY(std::equal(expected.large.rgb.begin() + y * 210,
                               expected.large.rgb.begin() + (y + 1) * 210, shown.constScanLine(y)));
        // Shift+R turns back to 0 turns; after the new search, face 1 is chosen again.
        QTest::keyClick(dialog->photoView, Qt::Key_R, Qt::ShiftModifier);
        QCOMPARE(dialog->Turns(), 0);
        QTRY_VERIFY(dialog->FacesSearched());
        QCOMPARE(dialog->Chooser().ChosenFace(), 1);
    }
};

// Runs the test class on Qt's offscreen platform through the shared helper.
int main(int argc, char* argv[]) {
    return qt_offscreen::Run<SquareDialogTest>(argc, argv);
}
#include "test_squaredialog.moc"
