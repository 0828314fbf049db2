#include "app/MainWindow.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Burrow"));
    QApplication::setApplicationVersion(QStringLiteral(BURROW_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("com.kestrelhaven.burrow"));

    burrow::MainWindow window;
    window.show();
    return QApplication::exec();
}
