#pragma once

#include <QMainWindow>

namespace burrow {

// Burrow's main window: the tunnel list, each tunnel's state and its live log.
class MainWindow final : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
};

} // namespace burrow
