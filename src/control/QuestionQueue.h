#pragma once

#include "model/QuestionKind.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QLocalSocket;

namespace burrow {

class TunnelHost;

// The questions ssh asks through burrow-askpass, handed to the running Burrow: a password, a
// passphrase, a server key to trust. One is shown at a time; the others wait in the order they came.
// A question whose askpass goes (its ssh ended: the tunnel was turned off) is withdrawn at once.
// A command-line client on a terminal may answer them (`burrow up` of the tunnel, `burrow answer`):
// its tunnels' questions go to it rather than to the window. With neither (headless, nobody
// answering), questions are turned back and burrow-askpass asks as it can by itself.
class QuestionQueue final : public QObject
{
    Q_OBJECT

public:
    struct Question
    {
        quint64 serial = 0;
        QString tunnelId;
        QString tunnelName;
        // Notice: nothing to answer (touch the security key); it stays until its askpass goes.
        enum class Kind { Secret, HostKey, Confirm, Notice } kind = Kind::Secret;
        QuestionKind asks = QuestionKind::None; // what the secret is (a code is never kept)
        QString about;                          // what it is for: a login, a key's file, a server
        QString header;                         // a secret, a yes or no, a notice: as burrow-askpass words it
        QString rememberTitle;                  // a secret: the remember box's text; empty: no box
        QString prompt;                         // a server key: ssh's own words
        QString host, keyType, fingerprint;
    };
    struct Answer
    {
        bool answered = false; // false: the person cancelled
        QString text;
        bool remember = false;
        bool accept = false; // a server key: trust it; a yes or no: yes
    };

    explicit QuestionQueue(TunnelHost& host, QObject* parent = nullptr);

    // Whether the questions can be shown (a window is there to show them).
    void setShown(bool shown) { m_shown = shown; }
    // A "question" request; the reply goes on the socket once the person has answered.
    void ask(const QJsonObject& request, QLocalSocket* socket);
    // A client that answers the questions of these tunnels (all of them when empty) from its
    // terminal, for as long as it stays: it gets {"question": ...} frames and sends back
    // {"answer": ...}, one question at a time.
    void addAnswerer(QLocalSocket* socket, const QStringList& tunnelIds);
    void answer(quint64 serial, const Answer& answer);

    // The question for the window to show now; nothing when none waits (a terminal's are not its).
    const Question* current() const;
    qsizetype waiting() const;
    QStringList waitingTunnelNames() const;
    bool isAsking(const QString& tunnelId) const;

signals:
    // A question came, was answered or was withdrawn.
    void changed();
    // A question came (to be shown, now or after the others).
    void asked(const QuestionQueue::Question& question);
    // The person cancelled the tunnel's question instead of answering it.
    void cancelled(const QString& tunnelId);
    // A notice's askpass went: ssh no longer waits for what it said.
    void noticeEnded(const QString& tunnelId);

private:
    struct Pending
    {
        Question question;
        QPointer<QLocalSocket> socket;
        QPointer<QLocalSocket> answerer; // a terminal's; none: the window's
        bool sent = false;               // on the answerer's terminal now
        bool ready = true;               // a terminal's: the keyring has said whether it can keep the answer
        bool hidden = false;             // a notice the person has put away in the window
        // Whether the window shows it (or waits to): not a terminal's, not put away.
        bool forWindow() const;
    };
    struct Answerer
    {
        QPointer<QLocalSocket> socket;
        QStringList tunnelIds;
        QByteArray buffer;
    };
    void withdraw(quint64 serial);
    // The tunnel's state says which of its questions waits now, if any.
    void showPending(const QString& tunnelId);
    QLocalSocket* answererFor(const QString& tunnelId) const;
    // The answerer's next question goes to its terminal, if it has none there.
    void sendNext(QLocalSocket* answerer);
    void answererSaid(QLocalSocket* answerer);
    void answererLeft(QLocalSocket* answerer);

    TunnelHost& m_host;
    QList<Pending> m_pending;
    QList<Answerer> m_answerers;
    quint64 m_next = 1;
    bool m_shown = false;
};

} // namespace burrow
