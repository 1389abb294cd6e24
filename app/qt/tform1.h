// The main window "Pomaro 1.0": two buttons wired to the face maker's two commands.
#pragma once

#include <QPushButton>
#include <QWidget>

#include "app/pictureface.h"
#include "image/zimage.h"

class QDragEnterEvent;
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

    // A picture dropped on the window or named on the command line: asks, then makes the face.
    void OpenPicture(const QString& picture);
    // Where the portraits come from when a picture is opened; none means pictures are refused.
    static void SetPortraitWriter(PortraitWriter writer);

  protected:
    // Enter clicks the focused button, as in a dialog.
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

// Opens what the command line named: goes to its folder and, once the window is up, opens its
// picture. The arguments exclude the program's name.
void OpenLaunchArguments(TForm1& form, const QStringList& arguments);

// The main form, while it exists.
extern TForm1* Form1;

// The face maker's loader, used by every probe and load of the make-face job.
extern ZIMAGE Image;
