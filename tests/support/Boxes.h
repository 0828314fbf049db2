#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <functional>

namespace burrow::test {

// Acts on the next real message box as soon as it is shown (press Escape, close it ...), for
// tests of what a box's buttons and keys do.
inline void onNextBox(const std::function<void(QMessageBox*)>& action)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        action(box);
    });
    poll->start();
}

} // namespace burrow::test
