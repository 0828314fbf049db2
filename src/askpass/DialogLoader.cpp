/*
 * Loads the dialog module from the program's own folder on the first question and passes each
 * question to the prompter the module creates. prompter() remembers both success and failure, so
 * the module is looked for at most once; without a prompter, each question returns nothing. The
 * destructor hands the prompter back to the module's own destroy function.
 */
#include "DialogLoader.h"

#include <QFileInfo>

namespace burrow {

namespace {

using Create = AskpassPrompter* (*)(int*, char**);
using Destroy = void (*)(AskpassPrompter*);

} // namespace

DialogLoader::DialogLoader(int& argc, char** argv) : m_argc(argc), m_argv(argv) {}

DialogLoader::~DialogLoader()
{
    if (!m_prompter)
        return;
    // The prompter is freed through the module's function, by the code that made it.
    if (auto destroy = reinterpret_cast<Destroy>(m_module.resolve("burrow_askpass_destroy_prompter")))
        destroy(m_prompter);
    // The module stays loaded: Qt's own clean-up at exit may still run code from it.
}

AskpassPrompter* DialogLoader::prompter()
{
    // A failed load is not retried: m_failed keeps later questions from looking again.
    if (m_prompter || m_failed)
        return m_prompter;
    // Found by the program's real location, as an installed copy and the build tree have it.
    const QString folder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
    m_module.setFileName(folder + u'/' + QLatin1StringView(moduleName));
    // resolve loads the library on demand; a missing file or symbol gives null, and create is then
    // not called.
    const auto create = reinterpret_cast<Create>(m_module.resolve("burrow_askpass_create_prompter"));
    m_prompter = create ? create(&m_argc, m_argv) : nullptr;
    // A null result from create also counts as failed.
    m_failed = !m_prompter;
    return m_prompter;
}

std::optional<bool> DialogLoader::confirmHostKey(const QString& prompt, const AskpassPrompt::HostKeyDetails& key,
                                                 const QString& tunnelName)
{
    AskpassPrompter* dialogs = prompter();
    return dialogs ? dialogs->confirmHostKey(prompt, key, tunnelName) : std::nullopt;
}

std::optional<AskpassPrompter::SecretAnswer>
DialogLoader::askSecret(const QString& header, const QString& rememberTitle, const std::function<bool()>& canRemember)
{
    AskpassPrompter* dialogs = prompter();
    return dialogs ? dialogs->askSecret(header, rememberTitle, canRemember) : std::nullopt;
}

std::optional<bool> DialogLoader::confirm(const QString& text, const QString& tunnelName)
{
    AskpassPrompter* dialogs = prompter();
    return dialogs ? dialogs->confirm(text, tunnelName) : std::nullopt;
}

void DialogLoader::showNotice(const QString& text, const QString& tunnelName)
{
    if (AskpassPrompter* dialogs = prompter())
        dialogs->showNotice(text, tunnelName);
}

} // namespace burrow
