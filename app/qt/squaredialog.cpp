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

// Chooser and Qt coordinates are both the view's pixels, so the conversions copy values unchanged.
ChooserPoint FromQt(QPointF p) {
    return {p.x(), p.y()};
}

QRectF ToQt(const ChooserRect& r) {
    return {r.left, r.top, r.width, r.height};
}

} // namespace

// StrongFocus lets the view take arrow, plus and minus keys after a click or Tab. Mouse tracking
// delivers moves with no button held, which ShowCursorFor needs to change the cursor while
// hovering.
PhotoView::PhotoView(SquareChooser& chooser, QWidget* parent) : QWidget(parent), chooser_(chooser) {
    setObjectName("photoView");
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setMinimumSize(200, 160);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void PhotoView::SetPhoto(std::shared_ptr<const RgbaPicture> photo) {
    photo_ = std::move(photo);
    update();
}

void PhotoView::resizeEvent(QResizeEvent* event) {
    // The chooser fits the photo and the square to the view's size, so each resize must reach it
    // before the next paint or hit test.
    chooser_.SetView(width(), height(), static_cast<int>(SquareChooser::kCornerReach));
    QWidget::resizeEvent(event);
}

void PhotoView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The model's picture of the view: the photo fitted, dimmed outside the square.
    const std::vector<std::uint32_t>& pixels = canvas_.Paint(photo_, chooser_);
    if (canvas_.Width() > 0 && canvas_.Height() > 0) {
        const QImage shown(reinterpret_cast<const uchar*>(pixels.data()), canvas_.Width(),
                           canvas_.Height(), canvas_.Width() * 4, QImage::Format_RGB32);
        painter.drawImage(QPoint(0, 0), shown);
    }
    // The square outlined, a handle at each corner as large as the model allows.
    const QRectF square = ToQt(chooser_.SquareInView());
    // White solid and then black dotted over the same rectangle, so the outline shows on both
    // light and dark photos. The -1 keeps the right and bottom lines inside the square's width.
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(square.adjusted(0, 0, -1, -1));
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.drawRect(square.adjusted(0, 0, -1, -1));
    const double handle = chooser_.HandleSide();
    // Handles smaller than 2 pixels are not drawn at all.
    if (handle >= 2)
        for (const QPointF corner :
             {square.topLeft(), square.topRight(), square.bottomLeft(), square.bottomRight()}) {
            const QRectF box(corner.x() - handle / 2, corner.y() - handle / 2, handle, handle);
            painter.fillRect(box, Qt::white);
            painter.setPen(QPen(Qt::black, 1));
            painter.drawRect(box);
        }
    // A focus frame in the highlight colour, since the view paints its whole area itself.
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
    // Only the left button drags. Other buttons go to QWidget's handling.
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    chooser_.Press(FromQt(event->position()));
}

void PhotoView::mouseMoveEvent(QMouseEvent* event) {
    // Without a drag a move only updates the cursor. DragTo's true means the square changed, and
    // only then is it repainted and announced.
    if (!chooser_.Dragging()) return ShowCursorFor(event->position());
    if (chooser_.DragTo(FromQt(event->position()))) {
        update();
        emit squareChanged();
    }
}

void PhotoView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    // The grip under the pointer may differ once the drag ends, so the cursor is set again.
    chooser_.Release();
    ShowCursorFor(event->position());
}

ChooserModifiers ChooserModifiersOf(Qt::KeyboardModifiers modifiers) {
    ChooserModifiers m;
    m.shift = modifiers & Qt::ShiftModifier;
    m.control = modifiers & Qt::ControlModifier;
    m.alt = modifiers & Qt::AltModifier;
    return m;
}

// The main keyboard and the keypad are told apart by KeypadModifier. Equal and underscore share
// keys with plus and minus on common layouts, so unshifted = grows like +. For example, Shift+=
// arrives as Key_Plus without the keypad flag and gives Plus, while keypad + gives KeypadPlus.
ChooserKeyCode ChooserKeyOf(int key, Qt::KeyboardModifiers modifiers) {
    const bool keypad = modifiers & Qt::KeypadModifier;
    switch (key) {
    case Qt::Key_Left:
        return ChooserKeyCode::Left;
    case Qt::Key_Right:
        return ChooserKeyCode::Right;
    case Qt::Key_Up:
        return ChooserKeyCode::Up;
    case Qt::Key_Down:
        return ChooserKeyCode::Down;
    case Qt::Key_Plus:
        return keypad ? ChooserKeyCode::KeypadPlus : ChooserKeyCode::Plus;
    case Qt::Key_Equal:
        return ChooserKeyCode::Plus;
    case Qt::Key_Minus:
        return keypad ? ChooserKeyCode::KeypadMinus : ChooserKeyCode::Minus;
    case Qt::Key_Underscore:
        return ChooserKeyCode::Minus;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return ChooserKeyCode::Tab;
    case Qt::Key_Z:
        return ChooserKeyCode::Zoom;
    case Qt::Key_R:
        return ChooserKeyCode::Turn;
    default:
        return ChooserKeyCode::Other;
    }
}

// Square outcomes repaint and notify the dialog, which renders new portraits. View outcomes only
// repaint. Turns go to the dialog as +1 or -1, since it owns the preview's turns. Other outcomes
// do nothing.
void PhotoView::Act(ChooserOutcome outcome) {
    switch (outcome) {
    case ChooserOutcome::Square:
        update();
        emit squareChanged();
        break;
    case ChooserOutcome::View:
        update();
        break;
    case ChooserOutcome::TurnRight:
        emit turnAsked(1);
        break;
    case ChooserOutcome::TurnLeft:
        emit turnAsked(-1);
        break;
    default:
        break;
    }
}

// The wheel event is always accepted, so it is not passed on to the parent.
void PhotoView::wheelEvent(QWheelEvent* event) {
    Act(chooser_.WheelTurn(FromQt(event->position()), event->angleDelta().y(),
                           ChooserModifiersOf(event->modifiers())));
    event->accept();
}

void PhotoView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
    Act(chooser_.DoubleClick(FromQt(event->position())));
}

// QWidget::event consumes Tab and Backtab to move the focus before keyPressEvent would see them,
// so they are handled here. Backtab counts as Shift+Tab. When the chooser ignores Tab, the key
// falls through and the focus moves as usual.
bool PhotoView::event(QEvent* event) {
    // Tab steps through the faces found before Qt takes it to move the focus.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            ChooserModifiers m = ChooserModifiersOf(key->modifiers());
            m.shift = m.shift || key->key() == Qt::Key_Backtab;
            const ChooserOutcome outcome = chooser_.KeyPress(ChooserKeyCode::Tab, m);
            if (outcome != ChooserOutcome::Ignored) {
                Act(outcome);
                return true;
            }
        }
    }
    return QWidget::event(event);
}

void PhotoView::keyPressEvent(QKeyEvent* event) {
    // The copy shortcut puts the square's crop text on the clipboard instead of passing it to the
    // chooser.
    if (event->matches(QKeySequence::Copy)) {
        QGuiApplication::clipboard()->setText(QString::fromStdString(CropText(chooser_.Square())));
        return;
    }
    const ChooserOutcome outcome = chooser_.KeyPress(ChooserKeyOf(event->key(), event->modifiers()),
                                                     ChooserModifiersOf(event->modifiers()));
    // Keys the chooser ignores go on to QWidget, so the dialog still sees Enter and Esc.
    if (outcome == ChooserOutcome::Ignored) return QWidget::keyPressEvent(event); // Enter, Esc
    Act(outcome);
}

// Fixed size of side times zoom. With the dialog's arguments, 70*2 and 35*4 both give 140 pixels.
PortraitView::PortraitView(int side, int zoom, QWidget* parent) : QWidget(parent), zoom_(zoom) {
    setFixedSize(side * zoom, side * zoom);
}

void PortraitView::SetPortrait(const ShownPortrait& portrait) {
    // A QImage built over the portrait's bytes does not own them. copy() makes its own pixels, so
    // the image stays valid after the portrait is gone. The stride is side*3 because rows are
    // packed RGB.
    image_ = QImage(portrait.rgb.data(), portrait.side, portrait.side, portrait.side * 3,
                    QImage::Format_RGB888)
                 .copy();
    update();
}

void PortraitView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Without smoothing, each portrait pixel is drawn as a zoom x zoom block.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (!image_.isNull())
        painter.drawImage(QRect(0, 0, image_.width() * zoom_, image_.height() * zoom_), image_);
}

// The chooser starts at the preview's current full size, which already accounts for its turns.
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
    faceLabel = new QLabel(this);
    faceLabel->setObjectName("faceLabel");
    faceLabel->setWordWrap(true);
    faceButton = new QPushButton(kChooserNextFaceLabel, this);
    faceButton->setObjectName("faceButton");
    faceButton->setToolTip(kChooserNextFaceTip);
    // Not auto-default, so Enter while this button has focus still triggers makeButton, the
    // default.
    faceButton->setAutoDefault(false);
    // The button stays off until a face search finishes; FindFaces decides when it comes on.
    faceButton->setEnabled(false);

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
    side->addWidget(faceLabel);
    side->addWidget(faceButton);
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

    // Each control listed here passes the chooser's keys on to the photo view through eventFilter.
    for (QWidget* control : {static_cast<QWidget*>(ditherBox), static_cast<QWidget*>(makeButton),
                             static_cast<QWidget*>(cancelButton), static_cast<QWidget*>(faceButton),
                             static_cast<QWidget*>(cropLine)})
        control->installEventFilter(this);
    connect(photoView, &PhotoView::squareChanged, this, &SquareDialog::UpdatePreview);
    connect(photoView, &PhotoView::turnAsked, this, &SquareDialog::Turn);
    connect(faceButton, &QPushButton::clicked, this, [this] {
        if (chooser_.StepFace(1)) {
            photoView->update();
            UpdatePreview();
        }
    });
    connect(ditherBox, &QCheckBox::toggled, this, &SquareDialog::UpdatePreview);
    // The default square is rendered at once, and the face search runs beside it.
    photoView->setFocus();
    UpdatePreview();
    FindFaces();
}

// Each search takes a new number. The worker holds its own share of the preview and writes into a
// vector shared with the finished handler. The finished handler runs on the dialog's thread,
// because the dialog is the connection's context. For example, a turn during search 1 starts
// search 2, and when 1 finishes, 1 != 2 and its faces are dropped.
void SquareDialog::FindFaces() {
    // The window shows the photo at once; the square moves to the face when it is found.
    const int search = ++search_;
    const int turns = preview_->Turns();
    auto found = std::make_shared<std::vector<ChooserSquare>>();
    QThread* thread = QThread::create(
        [preview = preview_, turns, found] { *found = FindFacesToChoose(*preview, turns); });
    connect(thread, &QThread::finished, this, [this, search, found] {
        // A turn meanwhile asked for another search.
        if (search != search_) return;
        chooser_.SetFaces(*found);
        // On when there are several faces to step through, or a single face not yet chosen.
        faceButton->setEnabled(chooser_.Faces().size() > 1 ||
                               (chooser_.Faces().size() == 1 && !chooser_.ChosenFace()));
        photoView->update();
        UpdatePreview();
    });
    // The finished QThread object deletes itself through the event loop.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

// The turned picture has other dimensions and other face positions, so the chooser is reset to the
// new size, given the new photo, and a fresh search starts.
void SquareDialog::Turn(int quarter) {
    preview_->SetTurns(preview_->Turns() + quarter);
    chooser_.SetPicture(preview_->FullWidth(), preview_->FullHeight());
    photoView->SetPhoto(preview_->Photo());
    UpdatePreview();
    FindFaces();
}

// Arrow, plus, minus, Z and R keys are sent to the photo view synchronously, whichever listed
// control has focus. Returning true keeps that control from acting on them as well. With Alt or
// Ctrl held they stay with the control, for shortcuts such as Alt+D.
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
        case Qt::Key_Z:
        case Qt::Key_R:
            // Alt+D and the like stay the controls'.
            if (static_cast<QKeyEvent*>(event)->modifiers() &
                (Qt::AltModifier | Qt::ControlModifier))
                break;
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

// Renders from whatever decode is held. When that decode is not the exact one for the square's
// side, a refine is started, so a later render can be exact.
void SquareDialog::UpdatePreview() {
    const ChooserSquare square = chooser_.Square();
    const ShownPortraits shown = preview_->Render(square, Dither());
    largeView->SetPortrait(shown.large);
    smallView->SetPortrait(shown.small);
    cropLine->setText(QString::fromStdString(CropText(square)));
    faceLabel->setText(QString::fromStdString(chooser_.FaceLine()));
    faceButton->setEnabled(!chooser_.Faces().empty() &&
                           (chooser_.Faces().size() > 1 || !chooser_.ChosenFace()));
    approximate_ = !shown.exact;
    if (approximate_) RefineIfNeeded();
    emit previewUpdated();
}

// refine_ decides from the side, and from whether the preview still lacks a decode for it, whether
// a refine should begin; Started records the side it is for.
void SquareDialog::RefineIfNeeded() {
    const int side = chooser_.Square().side;
    if (!refine_.ShouldStart(side, preview_->NeedsRefine(side))) return;
    refine_.Started(side);
    // The decode for this size runs beside the window; the preview is drawn again when it is
    // there. A dialog closed meanwhile is no longer called, and the preview outlives the thread.
    auto ok = std::make_shared<bool>(false);
    // The worker holds its own share of the preview, so the preview outlives the thread even when
    // the dialog closes first. ok is shared with the finished handler.
    QThread* thread = QThread::create([preview = preview_, side, ok] {
        std::string error;
        *ok = preview->Refine(side, error);
    });
    // refine_ learns the outcome through Finished. A success may have added a finer decode, so the
    // photo is taken again. UpdatePreview then renders anew, and may start another refine if the
    // square's side changed meanwhile.
    connect(thread, &QThread::finished, this, [this, ok] {
        refine_.Finished(*ok);
        if (*ok) photoView->SetPhoto(preview_->Photo());
        UpdatePreview();
    });
    // The finished QThread object deletes itself through the event loop.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}
