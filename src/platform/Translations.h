#pragma once

#include <QString>

class QCoreApplication;

namespace burrow {

// Installs Burrow's translation for the user's languages (LANGUAGE, then LC_ALL, LC_MESSAGES and
// LANG), and Qt's own for its standard buttons and dialogs, when there is one. English needs none.
void installTranslations(QCoreApplication& app);

// A text of Burrow's in the user's language, for a program that may run no application object
// (burrow-askpass answering from the keyring): the translation is loaded at the first call, so
// that a program that never needs words never pays for them.
QString translated(const char* context, const char* text);

} // namespace burrow
