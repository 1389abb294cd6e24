// Message boxes through QMessageBox.
#include "app/qt/messagebox_qt.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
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

QString OkButtonText(unsigned languageId) {
    if (languageId != platform::LANG_ZH_TW) return {};
    static const QString text = TraditionalChineseOk();
    return text;
}

int PresentMessageBox(const platform::MessageBoxRequest& request) {
    if (!qApp) return 0;
    QWidget* owner = WidgetFromHandle(request.owner);
    if (!owner) owner = MainWindow();
    QMessageBox box(IconFor(request.style), QString::fromLocal8Bit(request.caption),
                    QString::fromLocal8Bit(request.body), QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    const bool systemModal = (request.style & platform::MB_SYSTEMMODAL) != 0;
    box.setWindowModality(systemModal || !owner ? Qt::ApplicationModal : Qt::WindowModal);
    if (const QString ok = OkButtonText(request.languageId); !ok.isEmpty())
        box.button(QMessageBox::Ok)->setText(ok);
    box.exec();
    // One OK button: closing the box any other way is the same answer.
    return platform::IDOK;
}

void InstallMessageBoxPresenter() {
    platform::SetMessageBoxPresenter(PresentMessageBox);
}

} // namespace qtapp
