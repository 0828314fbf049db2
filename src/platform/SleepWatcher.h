#pragma once

#include <QObject>

namespace burrow {

// Tells when the machine has woken from suspend or hibernation, from logind's PrepareForSleep on
// the system bus. Without a system bus or logind it stays silent; nothing is an error.
class SleepWatcher final : public QObject
{
    Q_OBJECT

public:
    explicit SleepWatcher(QObject* parent = nullptr);

    // Whether the watch on logind's signal is in place.
    bool isWatching() const { return m_watching; }

signals:
    void resumed();

private slots:
    void prepareForSleep(bool sleeping);

private:
    bool m_watching = false;
};

} // namespace burrow
