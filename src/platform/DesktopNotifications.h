#pragma once

#include <QHash>
#include <QObject>
#include <QSet>

namespace burrow {

// Desktop notifications through org.freedesktop.Notifications on the session bus. Calls never
// wait: without a notification service nothing is shown and nothing fails.
class DesktopNotifications final : public QObject
{
    Q_OBJECT

public:
    explicit DesktopNotifications(QObject* parent = nullptr);

    // A notification of plain texts (escaped here as the daemon needs); with a subject, clicking it (or its action
    // labelled actionLabel) reports that subject through activated().
    void notify(const QString& summary, const QString& body, const QString& subject = {},
                const QString& actionLabel = {});
    // Takes back what notifications of that subject still show (one that is on its way included):
    // what they said is no longer so.
    void withdraw(const QString& subject);

signals:
    void activated(const QString& subject);

private slots:
    void actionInvoked(uint id, const QString& action);
    void closed(uint id, uint reason);

private:
    void close(uint id);

    QHash<uint, QString> m_subjects;
    QSet<QString> m_withdrawn; // subjects taken back before their notification's number came
    QSet<uint> m_earlyClicks;  // notices of other programs, or ours whose number has not come back yet
    bool m_bodyMarkup = true;  // most daemons have it; told otherwise once the daemon answers
};

} // namespace burrow
