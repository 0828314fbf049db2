#include "MainWindow.h"

namespace burrow {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(tr("Burrow"));
    resize(720, 480);
}

} // namespace burrow
