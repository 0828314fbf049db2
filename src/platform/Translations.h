#pragma once

class QCoreApplication;

namespace burrow {

// Installs Burrow's translation for the user's languages (LANGUAGE, then LC_ALL, LC_MESSAGES and
// LANG), and Qt's own for its standard buttons and dialogs, when there is one. English needs none.
void installTranslations(QCoreApplication& app);

} // namespace burrow
