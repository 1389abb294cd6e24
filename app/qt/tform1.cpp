// The main window. Everything the buttons do lives in MakeFace and ResetFace.
#include "app/qt/tform1.h"

#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "app/qt/application.h"
#include "app/qt/windowicon.h"
#include "app/resetface.h"
#include "facepack/facepack.h"

ZIMAGE Image;
TForm1* Form1 = nullptr;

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
