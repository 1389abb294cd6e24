// The application services of the window program.
#include "app/qt/application.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

#include "app/guard.h"

namespace qtapp {

namespace {
// Function-local static holding the main window. A QPointer clears itself when its widget is
// destroyed, so MainWindow() returns null once the window is gone and never a dangling pointer.
QPointer<QWidget>& MainWindowSlot() {
    static QPointer<QWidget> window;
    return window;
}
} // namespace

QWidget* MainWindow() {
    return MainWindowSlot().data();
}

void SetMainWindow(QWidget* window) {
    MainWindowSlot() = window;
}

platform::WindowHandle ApplicationWindow() {
    return MainWindow();
}

// Finds the handle by a linear search of every widget the application has. Without a handle or
// before the QApplication exists, the answer is null.
QWidget* WidgetFromHandle(platform::WindowHandle handle) {
    if (!handle || !qApp) return nullptr;
    // Compare addresses only: a handle that names no live widget is never dereferenced.
    for (QWidget* widget : QApplication::allWidgets())
        if (static_cast<platform::WindowHandle>(widget) == handle) return widget;
    return nullptr;
}

void ShowException(const platform::Exception& error) {
    app::ShowError({ApplicationWindow()}, error.Message());
}

// The main window, or null before it exists, owns any error box the command's exception leads to.
void RunCommand(const std::function<void()>& command) {
    app::RunCommand({ApplicationWindow()}, command);
}

int RunProgram(const std::function<void()>& body) {
    return app::RunProgram({ApplicationWindow()}, body);
}

// The translator is parented to the application, which then owns it. When no qtbase translation
// matches the locale, it is deleted at once rather than installed.
void InstallSystemTranslations(QApplication& app) {
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(), "qtbase", "_",
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
    else
        delete translator;
}

} // namespace qtapp
