// pomaro: the face maker's window.
#include <QApplication>

#include "app/qt/application.h"
#include "app/qt/messagebox_qt.h"
#include "app/qt/tform1.h"
#include "app/qt/windowicon.h"

int main(int argc, char* argv[]) {
    // The window's sizes are in screen pixels: no scaling for the screen's dpi.
    if (qEnvironmentVariableIsEmpty("QT_ENABLE_HIGHDPI_SCALING"))
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication app(argc, argv);
    QApplication::setApplicationName("Pomaro");
    QApplication::setWindowIcon(MakeWindowIcon());
    qtapp::InstallSystemTranslations(app);
    qtapp::InstallMessageBoxPresenter();
    TForm1::SetPortraitWriter(PortraitsFromPicture);
    return qtapp::RunProgram([] {
        TForm1 form;
        OpenLaunchArguments(form, QApplication::arguments().mid(1));
        form.show();
        QApplication::exec();
    });
}
