#pragma once

#include "AskpassPrompter.h"

#include <QLibrary>

namespace burrow {

// Asks through the dialog module next to the program (burrow-askpass-dialogs.so), loaded on the
// first question. Without the module every question counts as failed, as without a display.
class DialogLoader final : public AskpassPrompter
{
public:
    DialogLoader(int& argc, char** argv);
    ~DialogLoader();
    DialogLoader(const DialogLoader&) = delete;
    DialogLoader& operator=(const DialogLoader&) = delete;

    std::optional<bool> confirmHostKey(const QString& prompt, const AskpassPrompt::HostKeyDetails& key,
                                       const QString& tunnelName) override;
    std::optional<SecretAnswer> askSecret(const QString& header, const QString& rememberTitle,
                                          const std::function<bool()>& canRemember) override;
    std::optional<bool> confirm(const QString& text, const QString& tunnelName) override;
    void showNotice(const QString& text, const QString& tunnelName) override;

    // The module's file name, in the program's own folder.
    static constexpr char moduleName[] = "burrow-askpass-dialogs.so";

private:
    AskpassPrompter* prompter();

    int& m_argc;
    char** m_argv;
    QLibrary m_module;
    AskpassPrompter* m_prompter = nullptr;
    bool m_failed = false;
};

} // namespace burrow
