// The square chooser dialog: the photo with its square, both portraits as the game shows them,
// the square's numbers and what making the face does. It draws SquareChooser and
// PortraitPreview and forwards input to them; the making is its owner's.
#pragma once

#include <QDialog>
#include <QImage>
#include <QWidget>
#include <memory>

#include "app/chooserview.h"
#include "app/portraitpreview.h"
#include "app/squarechooser.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The photo fitted into the widget, the square drawn on it and the rest dimmed.
class PhotoView : public QWidget {
    Q_OBJECT

  public:
    PhotoView(SquareChooser& chooser, QWidget* parent);
    void SetPhoto(std::shared_ptr<const RgbaPicture> photo);
    QSize sizeHint() const override { return {480, 400}; }

  signals:
    void squareChanged();
    // R or Shift+R: the photo is to be turned by quarter clockwise turns (1 or -1).
    void turnAsked(int quarter);

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void ShowCursorFor(const QPointF& at);
    void Act(ChooserOutcome outcome);

    SquareChooser& chooser_;
    std::shared_ptr<const RgbaPicture> photo_;
    ChooserCanvas canvas_;
};

// A Qt key as the chooser model names it.
ChooserKeyCode ChooserKeyOf(int key, Qt::KeyboardModifiers modifiers);
ChooserModifiers ChooserModifiersOf(Qt::KeyboardModifiers modifiers);

// A portrait at a whole multiple of its size, without smoothing.
class PortraitView : public QWidget {
    Q_OBJECT

  public:
    PortraitView(int side, int zoom, QWidget* parent);
    void SetPortrait(const ShownPortrait& portrait);
    const QImage& Image() const { return image_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int zoom_;
    QImage image_;
};

class SquareDialog : public QDialog {
    Q_OBJECT

  public:
    // preview: the opened photo; folderLine: what making the face does, and where.
    SquareDialog(std::shared_ptr<PortraitPreview> preview, const QString& folderLine,
                 QWidget* parent);

    const std::string& Picture() const { return preview_->Path(); }
    ChooserSquare Square() const { return chooser_.Square(); }
    bool Dither() const;
    SquareChooser& Chooser() { return chooser_; }
    // Clockwise quarter turns given to the photo (R, Shift+R).
    int Turns() const { return preview_->Turns(); }
    // True once the faces of the photo as it is turned now have been looked for.
    bool FacesSearched() const { return chooser_.FacesKnown(); }

    PhotoView* photoView;
    PortraitView* largeView; // 70 x 70 at 2x
    PortraitView* smallView; // 35 x 35 at 4x
    QCheckBox* ditherBox;
    QLineEdit* cropLine;
    QLabel* folderLabel;
    QLabel* faceLabel;       // which face is chosen
    QPushButton* faceButton; // the next face
    QPushButton* makeButton;
    QPushButton* cancelButton;

    // True while the portraits shown come from a coarser decode than the one the maker takes.
    bool Approximate() const { return approximate_; }

  protected:
    // The square's keys reach the photo whichever button or box has the focus (buttons would
    // otherwise take the arrows to move the focus).
    bool eventFilter(QObject* watched, QEvent* event) override;

  signals:
    // The preview was drawn again: after the square or the dithering changed, or a finer
    // decode arrived.
    void previewUpdated();

  private:
    void UpdatePreview();
    void RefineIfNeeded();
    void FindFaces();
    void Turn(int quarter);

    std::shared_ptr<PortraitPreview> preview_;
    SquareChooser chooser_;
    bool approximate_ = false;
    ChooserRefine refine_;
    int search_ = 0; // the face search whose answer is awaited
};
