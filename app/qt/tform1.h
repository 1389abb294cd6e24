// The main window "Pomaro 1.0": two buttons wired to the face maker's two commands.
#pragma once

#include <QPushButton>
#include <QWidget>

#include "image/zimage.h"

class TForm1 : public QWidget {
    Q_OBJECT

  public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    QPushButton* Button1; // "Make Your Own Face"
    QPushButton* Button2; // "Reset Face"

    void Button1Click();
    void Button2Click();
};

// The main form, while it exists.
extern TForm1* Form1;

// The face maker's loader, used by every probe and load of the make-face job.
extern ZIMAGE Image;
