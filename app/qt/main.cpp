// pomaro: the face maker's window.
#include <QApplication>
#include <cstdio>
#include <string>

#include "app/qt/application.h"
#include "app/qt/messagebox_qt.h"
#include "app/qt/tform1.h"
#include "app/qt/windowicon.h"

int main(int argc, char* argv[]) {
    // Answered before Qt starts: no screen is needed to read it.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--") break;
        if (argument == "--help" || argument == "-h") {
            std::fputs(WindowUsage().c_str(), stdout);
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 2;
        }
    }
    // The window's sizes are in screen pixels: no scaling for the screen's dpi.
    if (qEnvironmentVariableIsEmpty("QT_ENABLE_HIGHDPI_SCALING"))
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication app(argc, argv);
    QApplication::setApplicationName("Pomaro");
    QApplication::setWindowIcon(MakeWindowIcon());
    qtapp::InstallSystemTranslations(app);
    qtapp::InstallMessageBoxPresenter();
    return qtapp::RunProgram([] {
        TForm1 form;
        OpenLaunchArguments(form, QApplication::arguments().mid(1), QtGameFolderHooks());
        form.show();
        QApplication::exec();
    });
}
