#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace burrow::test {

// A hostile SSH server (support/recording_sshd.py, python3-paramiko) on a free loopback port: it
// accepts no login and records every answer a client sends it, so a test can show that a secret
// never reached it. Keyboard-interactive asks the given prompts, one round each. Ended by its PID.
class RecordingServer final
{
public:
    explicit RecordingServer(const QStringList& prompts = {});
    ~RecordingServer();
    RecordingServer(const RecordingServer&) = delete;
    RecordingServer& operator=(const RecordingServer&) = delete;

    bool available() const { return m_port != 0; }
    QString unavailableReason() const { return m_unavailable; }
    quint16 port() const { return m_port; }
    // "[127.0.0.1]:port ssh-rsa AAAA..." for a known_hosts file.
    QString knownHostsLine() const;
    // Every answer so far: {"user", "method", "prompt", "answer"}.
    QList<QJsonObject> answers() const;
    // The answers as text, for a failure message.
    QString describe() const;

private:
    QTemporaryDir m_dir;
    QProcess m_server;
    quint16 m_port = 0;
    QString m_unavailable;
};

} // namespace burrow::test
