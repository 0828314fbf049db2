#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <pwd.h>

namespace burrow::test {

// Files in a test login's real ~/.ssh (ssh reads the user database's home, not $HOME): put there
// for a test, owned by the login, and removed again afterwards, with the folder if the test made it.
class LoginSshFiles final
{
public:
    explicit LoginSshFiles(const passwd& pw);
    ~LoginSshFiles();
    LoginSshFiles(const LoginSshFiles&) = delete;
    LoginSshFiles& operator=(const LoginSshFiles&) = delete;

    QString put(const QString& name, const QByteArray& content);

private:
    QString m_dir;
    passwd m_pw;
    bool m_madeDir = false;
    QStringList m_files;
};

} // namespace burrow::test
