// The main window. Everything the buttons do lives in MakeFace and ResetFace.
#include "app/qt/tform1.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <vector>

#include "app/qt/application.h"
#include "app/qt/windowicon.h"
#include "app/resetface.h"
#include "facepack/facepack.h"

ZIMAGE Image;
TForm1* Form1 = nullptr;

namespace {

PortraitWriter& FormPortraitWriter() {
    static PortraitWriter writer;
    return writer;
}

// The first local file among the URLs of a drag, or empty.
QString DroppedFile(const QMimeData* data) {
    if (!data || !data->hasUrls()) return {};
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) return url.toLocalFile();
    return {};
}

} // namespace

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

    Button1 = new QPushButton("Make Your Own Face", this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(12, 14, 153, 25);
    Button2 = new QPushButton("Reset Face", this);
    Button2->setObjectName("Button2");
    Button2->setGeometry(12, 50, 153, 25);
    setTabOrder(Button1, Button2);
    setAcceptDrops(true);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);

    // Centred on the screen when first shown. The frame is the window manager's and unknown
    // until the window is mapped, so the client area is what gets centred.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        winId();
        windowHandle()->setPosition(area.x() + (area.width() - width()) / 2,
                                    area.y() + (area.height() - height()) / 2);
    }

    if (!qtapp::MainWindow()) qtapp::SetMainWindow(this);
    if (!Form1) Form1 = this;
}

TForm1::~TForm1() {
    if (Form1 == this) Form1 = nullptr;
}

void TForm1::Button1Click() {
    qtapp::RunCommand([] { MakeFace(qtapp::ApplicationWindow(), Image); });
}

void TForm1::Button2Click() {
    qtapp::RunCommand([] { ResetFace(qtapp::ApplicationWindow()); });
}

void TForm1::SetPortraitWriter(PortraitWriter writer) {
    FormPortraitWriter() = std::move(writer);
}

void TForm1::OpenPicture(const QString& picture) {
    const PortraitWriter& writer = FormPortraitWriter();
    if (!writer || picture.isEmpty()) return;
    const std::string name = QFile::encodeName(picture).toStdString();
    qtapp::RunCommand(
        [&] { MakeFaceFromPicture(qtapp::ApplicationWindow(), name, Image, writer); });
}

void TForm1::keyPressEvent(QKeyEvent* event) {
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
    if (FormPortraitWriter() && !DroppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    const QString picture = DroppedFile(event->mimeData());
    if (picture.isEmpty()) return;
    event->acceptProposedAction();
    // The drag source waits for the drop to finish: ask once it has.
    QTimer::singleShot(0, this, [this, picture] { OpenPicture(picture); });
}

void OpenLaunchArguments(TForm1& form, const QStringList& arguments) {
    std::vector<std::string> names;
    for (const QString& argument : arguments)
        names.push_back(QFile::encodeName(argument).toStdString());
    const LaunchRequest request = ParseLaunchArguments(names);
    EnterGameFolder(request);
    if (request.picture.empty()) return;
    const QString picture = QFile::decodeName(request.picture.c_str());
    QTimer::singleShot(0, &form, [&form, picture] { form.OpenPicture(picture); });
}
