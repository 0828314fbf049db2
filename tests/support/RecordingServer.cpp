/*
 * Starts a Python SSH server with a fresh temporary folder, where the server writes its port, its
 * known_hosts line and one JSON answer per line. The constructor waits for the port file and
 * records a reason when no port appears. The readers parse those files anew on each call, and the
 * destructor kills the process outright.
 */
#include "RecordingServer.h"

#include "TempHome.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QThread>

#include <csignal>

namespace burrow::test {

RecordingServer::RecordingServer(const QStringList& prompts)
{
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server.start(QStringLiteral("/usr/bin/python3"),
                   QStringList{QStringLiteral(BURROW_TEST_SUPPORT_DIR "/recording_sshd.py"), m_dir.path()} + prompts);
    if (!m_server.waitForStarted(5000)) {
        m_unavailable = QStringLiteral("python3 does not start: ") + m_server.errorString();
        return;
    }
    // Making its RSA host key takes a moment.
    const QDeadlineTimer deadline(20000);
    const QString portFile = m_dir.filePath(QStringLiteral("port"));
    // Also stops waiting when the process exits. Text that does not parse as a number gives port
    // 0, which marks the server unavailable.
    while (!deadline.hasExpired() && m_server.state() == QProcess::Running && !QFile::exists(portFile))
        QThread::msleep(20);
    m_port = quint16(readFile(portFile).trimmed().toUInt());
    if (m_port == 0)
        m_unavailable = QStringLiteral("the recording server did not start (is python3-paramiko installed?)");
}

RecordingServer::~RecordingServer()
{
    if (m_server.state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(m_server.processId()), SIGKILL);
        m_server.waitForFinished(5000);
    }
}

QString RecordingServer::knownHostsLine() const
{
    return QString::fromUtf8(readFile(m_dir.filePath(QStringLiteral("known_hosts")))).trimmed();
}

QList<QJsonObject> RecordingServer::answers() const
{
    QList<QJsonObject> said;
    // Blank lines, such as the one after the final newline, are skipped; a line that is not JSON
    // gives an empty object.
    for (const QByteArray& line : readFile(m_dir.filePath(QStringLiteral("answers"))).split('\n')) {
        if (!line.isEmpty())
            said << QJsonDocument::fromJson(line).object();
    }
    return said;
}

QString RecordingServer::describe() const
{
    return QString::fromUtf8(readFile(m_dir.filePath(QStringLiteral("answers"))));
}

} // namespace burrow::test
