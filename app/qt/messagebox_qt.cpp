// Message boxes through QMessageBox.
#include "app/qt/messagebox_qt.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QTranslator>

#include "app/qt/application.h"

namespace qtapp {

namespace {

QMessageBox::Icon IconFor(unsigned style) {
    switch (style & 0xF0) {
    case platform::MB_ICONERROR:
        return QMessageBox::Critical;
    case 0x20:
        return QMessageBox::Question;
    case 0x30:
        return QMessageBox::Warning;
    case platform::MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

QString TraditionalChineseOk() {
    QTranslator translator;
    if (!translator.load("qtbase_zh_TW", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return {};
    const QString text = translator.translate("QPlatformTheme", "OK");
    if (text.isEmpty() || QFontDatabase::families(QFontDatabase::TraditionalChinese).isEmpty())
        return {};
    return text;
}

} // namespace

int CaptionWidth(const QString& caption) {
    // The window manager draws the title in a font of its own, commonly the bold form of the
    // application's; a tenth more covers themes a little wider than that.
    QFont title = QApplication::font();
    title.setBold(true);
    const int text = QFontMetrics(title).horizontalAdvance(caption);
    // Room beside the title for the window icon, the close button and the frame's margins.
    const int decorations = 4 * QFontMetrics(title).height() + 24;
    return text + text / 10 + decorations;
}

QString OkButtonText(unsigned languageId) {
    if (languageId != platform::LANG_ZH_TW) return {};
    static const QString text = TraditionalChineseOk();
    return text;
}

int PresentMessageBox(const platform::MessageBoxRequest& request) {
    if (!qApp) return 0;
    QWidget* owner = WidgetFromHandle(request.owner);
    if (!owner) owner = MainWindow();
    const bool yesNo = (request.style & 0x0F) == platform::MB_YESNO;
    QMessageBox box(IconFor(request.style), QString::fromLocal8Bit(request.caption),
                    QString::fromLocal8Bit(request.body),
                    yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    const bool systemModal = (request.style & platform::MB_SYSTEMMODAL) != 0;
    box.setWindowModality(systemModal || !owner ? Qt::ApplicationModal : Qt::WindowModal);
    if (const QString ok = OkButtonText(request.languageId); !ok.isEmpty() && !yesNo)
        box.button(QMessageBox::Ok)->setText(ok);
    if (yesNo) box.setDefaultButton(QMessageBox::Yes);
    // QMessageBox sizes itself to its body alone, and a short body ("PFace.zvg") under a
    // long caption gets the caption cut. A spacer across the grid's last row widens the box
    // without moving its text, icon or buttons.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(CaptionWidth(box.windowTitle()), 0, QSizePolicy::Minimum,
                                      QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    const int clicked = box.exec();
    if (yesNo) return clicked == QMessageBox::Yes ? platform::IDYES : platform::IDNO;
    // One OK button: closing the box any other way is the same answer.
    return platform::IDOK;
}

void InstallMessageBoxPresenter() {
    platform::SetMessageBoxPresenter(PresentMessageBox);
}

} // namespace qtapp
