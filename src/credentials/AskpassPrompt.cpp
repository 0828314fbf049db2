#include "AskpassPrompt.h"

namespace burrow::AskpassPrompt {

Kind classify(const QString& prompt)
{
    if (prompt.isEmpty())
        return Kind::None;
    // ssh re-asks "Please type 'yes', 'no' or the fingerprint: " after an answer it did not take.
    if (prompt.contains(QLatin1StringView("(yes/no")) || prompt.contains(QLatin1StringView("continue connecting")) ||
        prompt.startsWith(QLatin1StringView("Please type 'yes'")))
        return Kind::HostKey;
    if (prompt.startsWith(QLatin1StringView("Enter passphrase for key")))
        return Kind::Passphrase;
    if (prompt.trimmed().endsWith(QLatin1StringView("password:"), Qt::CaseInsensitive) &&
        !prompt.startsWith(QLatin1StringView("Enter proxy authentication password")))
        return Kind::Password;
    return Kind::Other;
}

} // namespace burrow::AskpassPrompt
