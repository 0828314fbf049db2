#pragma once

#include <QObject>

namespace burrow {

// In-process notifications between windows that do not know each other.
class AppNotifications final : public QObject
{
    Q_OBJECT

public:
    static AppNotifications& instance();

signals:
    // KESTRELHAVEN_BURROW_PRIVATE_KEY_DELETED: an imported key is gone; tunnels using it forget it.
    void privateKeyDeleted(const QString& keyId);
    // The stored key list changed (imported, renamed, tested, deleted).
    void privateKeysChanged();
};

} // namespace burrow
