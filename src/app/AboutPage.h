#pragma once

#include <QWidget>

namespace burrow {

// The About pane: name, version, credits, and the way to the project and to support.
class AboutPage final : public QWidget
{
    Q_OBJECT

public:
    explicit AboutPage(QWidget* parent = nullptr);

signals:
    void projectPageRequested();
    void supportRequested();
};

} // namespace burrow
