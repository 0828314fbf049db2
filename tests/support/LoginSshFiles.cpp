/*
 * Puts files in a login's own ~/.ssh for one test and takes them away again. put writes each file
 * owner-only, hands it to the login with chown and records it. The destructor removes the recorded
 * files, then the folder only if the constructor made it.
 */
#include "LoginSshFiles.h"

#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace burrow::test {

LoginSshFiles::LoginSshFiles(const passwd& pw) : m_dir(QFile::decodeName(pw.pw_dir) + QStringLiteral("/.ssh")), m_pw(pw)
{
    // False when the folder already existed, so a login's own ~/.ssh is never removed afterwards.
    m_madeDir = !QFileInfo::exists(m_dir) && QDir().mkpath(m_dir);
    QProcess::execute(QStringLiteral("chown"), {QStringLiteral("%1:%2").arg(pw.pw_uid).arg(pw.pw_gid), m_dir});
}

LoginSshFiles::~LoginSshFiles()
{
    for (const QString& file : std::as_const(m_files))
        QFile::remove(file);
    if (m_madeDir)
        QDir().rmdir(m_dir);
}

QString LoginSshFiles::put(const QString& name, const QByteArray& content)
{
    const QString path = m_dir + u'/' + name;
    EXPECT_FALSE(QFileInfo::exists(path)) << "the test login already has " << path.toStdString();
    writeFile(path, content);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QProcess::execute(QStringLiteral("chown"), {QStringLiteral("%1:%2").arg(m_pw.pw_uid).arg(m_pw.pw_gid), path});
    m_files << path;
    return path;
}

} // namespace burrow::test
