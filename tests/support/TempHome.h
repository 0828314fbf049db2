#pragma once

#include "QtPrinters.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

namespace burrow::test {

// Points HOME and the XDG directories at a fresh temporary directory for the life of the object,
// so that no test touches the real home; restores the previous values afterwards.
class TempHome final
{
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return m_dir.path(); }
    QString file(const QString& relative) const { return m_dir.filePath(relative); }

private:
    QTemporaryDir m_dir;
    QMap<QByteArray, QByteArray> m_saved;
};

// Writes a file, creating its folder; returns false on failure.
bool writeFile(const QString& path, const QByteArray& content);
QByteArray readFile(const QString& path);
// A real ed25519 key made by ssh-keygen at path (its folder created), with the passphrase; false
// when ssh-keygen failed.
bool makeKey(const QString& path, const QString& passphrase = {});

} // namespace burrow::test
