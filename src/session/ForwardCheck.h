#pragma once

#include "model/Tunnel.h"

#include <QList>
#include <QObject>
#include <QTimer>

class QTcpSocket;

namespace burrow {

// Tries each enabled local forwarding of a tunnel that is on once, all at the same time: connects
// to where it listens, sends nothing, and tells within three seconds whose destination answered.
// ssh accepts at once and closes the connection when the server could not reach the destination
// (with the reason in its log, which the forwarding's problem then holds); a connection still open
// when the time is up, or one the destination spoke on, answered. A destination the server is still
// trying to reach after three seconds counts as answering: ssh says nothing until it gives up.
class ForwardCheck final : public QObject
{
    Q_OBJECT

public:
    struct Result
    {
        qsizetype forwarding = -1; // its index in the tunnel's list
        QString listensOn;         // "127.0.0.1:5432"
        QString destination;       // "db.internal:5432"
        bool answered = false;
        QString reason; // why not, as ssh said, or that nothing listened
    };

    explicit ForwardCheck(const Tunnel& tunnel, QObject* parent = nullptr);
    ~ForwardCheck() override;

    // Starts the connections; finished() follows, within three seconds (at once without any).
    void start();
    const QList<Result>& results() const { return m_results; }

    static constexpr int timeLimitMs = 3000;

signals:
    void finished();

private:
    void settle(qsizetype index, bool answered, const QString& reason);
    void finish();

    Tunnel m_tunnel;
    QList<Result> m_results;
    QList<QTcpSocket*> m_sockets;
    QList<bool> m_settled;
    QTimer m_limit;
    bool m_finished = false;
};

} // namespace burrow
