// The square chooser dialog for Qt: drawing and event forwarding over the shared model.
#include "app/qt/squaredialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

#include "app/gamefolder.h"
#include "facepack/facepack.h"

namespace {

ChooserPoint FromQt(QPointF p) {
    return {p.x(), p.y()};
}

QRectF ToQt(const ChooserRect& r) {
    return {r.left, r.top, r.width, r.height};
}

} // namespace

PhotoView::PhotoView(SquareChooser& chooser, QWidget* parent) : QWidget(parent), chooser_(chooser) {
    setObjectName("photoView");
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setMinimumSize(200, 160);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void PhotoView::SetPhoto(std::shared_ptr<const RgbaPicture> photo) {
    photo_ = std::move(photo);
    fitted_ = QImage();
    update();
}

void PhotoView::resizeEvent(QResizeEvent* event) {
    chooser_.SetView(width(), height(), static_cast<int>(SquareChooser::kCornerReach));
    fitted_ = QImage();
    QWidget::resizeEvent(event);
}

void PhotoView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Dark));
    const QRectF area = ToQt(chooser_.PictureRect());
    if (photo_ && fitted_.isNull() && area.width() >= 1 && area.height() >= 1) {
        // The decoded pixels stay the preview's; the image only points at them.
        const QImage whole(photo_->rgba.data(), photo_->width, photo_->height, photo_->width * 4,
                           QImage::Format_RGBA8888);
        fitted_ =
            whole.scaled(area.size().toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (!fitted_.isNull()) painter.drawImage(area.topLeft(), fitted_);
    // The rest dimmed, the square outlined with its four corners marked.
    const QRectF square = ToQt(chooser_.SquareInView());
    QPainterPath dim;
    dim.addRect(area);
    dim.addRect(square);
    painter.fillPath(dim, QColor(0, 0, 0, 150));
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(square.adjusted(0, 0, -1, -1));
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.drawRect(square.adjusted(0, 0, -1, -1));
    const double handle = 2 * SquareChooser::kCornerReach - 4;
    for (const QPointF corner :
         {square.topLeft(), square.topRight(), square.bottomLeft(), square.bottomRight()}) {
        const QRectF box(corner.x() - handle / 2, corner.y() - handle / 2, handle, handle);
        painter.fillRect(box, Qt::white);
        painter.setPen(QPen(Qt::black, 1));
        painter.drawRect(box);
    }
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawRect(rect().adjusted(1, 1, -1, -1));
    }
}

void PhotoView::ShowCursorFor(const QPointF& at) {
    switch (chooser_.GripAt(FromQt(at))) {
    case ChooserGrip::None:
        unsetCursor();
        break;
    case ChooserGrip::Move:
        setCursor(Qt::SizeAllCursor);
        break;
    case ChooserGrip::TopLeft:
    case ChooserGrip::BottomRight:
        setCursor(Qt::SizeFDiagCursor);
        break;
    case ChooserGrip::TopRight:
    case ChooserGrip::BottomLeft:
        setCursor(Qt::SizeBDiagCursor);
        break;
    }
}

void PhotoView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    chooser_.Press(FromQt(event->position()));
}

void PhotoView::mouseMoveEvent(QMouseEvent* event) {
    if (!chooser_.Dragging()) return ShowCursorFor(event->position());
    if (chooser_.DragTo(FromQt(event->position()))) {
        update();
        emit squareChanged();
    }
}

void PhotoView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    chooser_.Release();
    ShowCursorFor(event->position());
}

void PhotoView::wheelEvent(QWheelEvent* event) {
    // Touchpads send fractions of a notch: gather them into whole steps.
    wheelSteps_ += event->angleDelta().y() / 120.0;
    const double steps = wheelSteps_ >= 1 || wheelSteps_ <= -1 ? std::trunc(wheelSteps_) : 0;
    wheelSteps_ -= steps;
    if (steps != 0 && chooser_.Wheel(FromQt(event->position()), steps)) {
        update();
        emit squareChanged();
    }
    event->accept();
}

void PhotoView::keyPressEvent(QKeyEvent* event) {
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    ChooserKey key;
    switch (event->key()) {
    case Qt::Key_Left:
        key = ChooserKey::Left;
        break;
    case Qt::Key_Right:
        key = ChooserKey::Right;
        break;
    case Qt::Key_Up:
        key = ChooserKey::Up;
        break;
    case Qt::Key_Down:
        key = ChooserKey::Down;
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        key = ChooserKey::Grow;
        break;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        key = ChooserKey::Shrink;
        break;
    default:
        if (event->matches(QKeySequence::Copy)) {
            QGuiApplication::clipboard()->setText(
                QString::fromStdString(CropText(chooser_.Square())));
            return;
        }
        return QWidget::keyPressEvent(event); // Enter and Esc are the dialog's
    }
    if (chooser_.Key(key, shift)) {
        update();
        emit squareChanged();
    }
}

PortraitView::PortraitView(int side, int zoom, QWidget* parent) : QWidget(parent), zoom_(zoom) {
    setFixedSize(side * zoom, side * zoom);
}

void PortraitView::SetPortrait(const ShownPortrait& portrait) {
    image_ = QImage(portrait.rgb.data(), portrait.side, portrait.side, portrait.side * 3,
                    QImage::Format_RGB888)
                 .copy();
    update();
}

void PortraitView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (!image_.isNull())
        painter.drawImage(QRect(0, 0, image_.width() * zoom_, image_.height() * zoom_), image_);
}

SquareDialog::SquareDialog(std::shared_ptr<PortraitPreview> preview, const QString& folderLine,
                           QWidget* parent)
    : QDialog(parent), preview_(std::move(preview)),
      chooser_(preview_->FullWidth(), preview_->FullHeight()) {
    setObjectName("SquareDialog");
    setWindowTitle(kChooserCaption);
    setSizeGripEnabled(true);

    photoView = new PhotoView(chooser_, this);
    photoView->SetPhoto(preview_->Photo());
    largeView = new PortraitView(PORTRAITS[0].size, 2, this);
    largeView->setObjectName("largeView");
    smallView = new PortraitView(PORTRAITS[1].size, 4, this);
    smallView->setObjectName("smallView");
    ditherBox = new QCheckBox(kChooserDitherLabel, this);
    ditherBox->setObjectName("ditherBox");
    ditherBox->setChecked(PortraitOptions{}.dither);
    ditherBox->setToolTip(kChooserDitherTip);
    cropLine = new QLineEdit(this);
    cropLine->setObjectName("cropLine");
    cropLine->setReadOnly(true);
    cropLine->setToolTip(kChooserSquareTip);
    folderLabel = new QLabel(folderLine, this);
    folderLabel->setObjectName("folderLabel");
    folderLabel->setWordWrap(true);
    folderLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* buttons = new QDialogButtonBox(this);
    makeButton = buttons->addButton(kChooserMakeLabel, QDialogButtonBox::AcceptRole);
    makeButton->setObjectName("makeButton");
    cancelButton = buttons->addButton(QDialogButtonBox::Cancel);
    cancelButton->setText(kChooserCancelLabel);
    makeButton->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* side = new QVBoxLayout;
    side->addWidget(new QLabel(kChooserPreviewHeading, this));
    side->addWidget(largeView, 0, Qt::AlignHCenter);
    side->addWidget(smallView, 0, Qt::AlignHCenter);
    side->addWidget(ditherBox);
    auto* cropCaption = new QLabel(kChooserSquareLabel, this);
    cropCaption->setBuddy(cropLine);
    side->addWidget(cropCaption);
    side->addWidget(cropLine);
    side->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(photoView, 1);
    top->addLayout(side);
    auto* whole = new QVBoxLayout(this);
    whole->addLayout(top, 1);
    whole->addWidget(folderLabel);
    whole->addWidget(buttons);
    // Room for the photo on a 1024 x 768 screen, with the taskbar and the frame.
    resize(760, 540);

    for (QWidget* control : {static_cast<QWidget*>(ditherBox), static_cast<QWidget*>(makeButton),
                             static_cast<QWidget*>(cancelButton)})
        control->installEventFilter(this);
    connect(photoView, &PhotoView::squareChanged, this, &SquareDialog::UpdatePreview);
    connect(ditherBox, &QCheckBox::toggled, this, &SquareDialog::UpdatePreview);
    photoView->setFocus();
    UpdatePreview();
}

bool SquareDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Plus:
        case Qt::Key_Equal:
        case Qt::Key_Minus:
        case Qt::Key_Underscore:
            QApplication::sendEvent(photoView, event);
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool SquareDialog::Dither() const {
    return ditherBox->isChecked();
}

void SquareDialog::UpdatePreview() {
    const ChooserSquare square = chooser_.Square();
    const ShownPortraits shown = preview_->Render(square, Dither());
    largeView->SetPortrait(shown.large);
    smallView->SetPortrait(shown.small);
    cropLine->setText(QString::fromStdString(CropText(square)));
    approximate_ = !shown.exact;
    if (approximate_) RefineIfNeeded();
    emit previewUpdated();
}

void SquareDialog::RefineIfNeeded() {
    if (refining_) return;
    const int side = chooser_.Square().side;
    if (!preview_->NeedsRefine(side)) return;
    refining_ = true;
    // The decode for this size runs beside the window; the preview is drawn again when it is
    // there. A dialog closed meanwhile is no longer called, and the preview outlives the thread.
    auto failed = std::make_shared<bool>(false);
    QThread* thread = QThread::create([preview = preview_, side, failed] {
        std::string error;
        *failed = !preview->Refine(side, error);
    });
    connect(thread, &QThread::finished, this, [this, failed] {
        // A photo that decoded once but not at this scale keeps its approximate preview.
        if (*failed) return;
        refining_ = false;
        photoView->SetPhoto(preview_->Photo());
        UpdatePreview();
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}
