#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace burrow {

// The freedesktop Secret Service (GNOME Keyring, KWallet ...) through libsecret.
//
// Every call blocks its caller for at most the deadline, whatever the service does: it runs on a
// thread of its own and is cancelled when the deadline passes. A service that is absent, locked,
// refuses or stays silent therefore reads as "no secret". Call from worker threads, never from
// the UI thread. Items are never unlocked (that would prompt).
class Keyring final
{
public:
    enum class Schema { NetworkPassword, PrivateKeyPassphrase };
    // Attribute name and value; integer attributes are given as decimal text.
    using Attributes = QList<QPair<QString, QString>>;

    static constexpr int defaultDeadlineMs = 5000;

    // The secret of the first unlocked item matching every search attribute (Burrow's own schema
    // first, then any) and carrying none of the attributes named in without.
    static std::optional<QByteArray> lookup(Schema schema, const Attributes& search, const QStringList& without = {},
                                            int deadlineMs = defaultDeadlineMs);
    // Replaces the secret and label of the matching item of Burrow's schema; without one, creates
    // an item with the search attributes plus createOnly (kept from then on) in the default
    // collection. Items that carry an attribute named in without do not match.
    static bool store(Schema schema, const Attributes& search, const Attributes& createOnly, const QString& label,
                      const QByteArray& secret, const QStringList& without = {}, int deadlineMs = defaultDeadlineMs);
    // Deletes every matching item of Burrow's schema; true when the service answered.
    static bool remove(Schema schema, const Attributes& search, const QStringList& without = {},
                       int deadlineMs = defaultDeadlineMs);
    // Whether a Secret Service answers at all.
    static bool isAvailable(int deadlineMs = defaultDeadlineMs);
    // Starts connecting to the service (bus, session) in the background, so that a call made a
    // little later finds it ready; the next call waits for it, still within its own deadline.
    static void connectAhead();
    // Cancels every call still running and waits up to waitMs for their threads to end; false when
    // one did not (a service that ignores cancellation). Called once, as the program ends.
    static bool shutdown(int waitMs = 2000);
};

} // namespace burrow
