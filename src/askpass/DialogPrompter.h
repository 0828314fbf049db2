#pragma once

#include "AskpassPrompter.h"

#include <memory>

class QApplication;

namespace burrow {

// Asks with Qt dialogs. The QApplication is made on the first question only, so that an answer
// from the keyring costs no GUI start-up; without a display every question counts as failed.
class DialogPrompter final : public AskpassPrompter
{
public:
    DialogPrompter(int& argc, char** argv);
    ~DialogPrompter();

    std::optional<bool> confirmHostKey(const QString& prompt, const AskpassPrompt::HostKeyDetails& key,
                                       const QString& tunnelName) override;
    std::optional<SecretAnswer> askSecret(const QString& header, const QString& rememberTitle,
                                          const std::function<bool()>& canRemember) override;
    std::optional<bool> confirm(const QString& text, const QString& tunnelName) override;
    void showNotice(const QString& text, const QString& tunnelName) override;

private:
    bool ensureApplication();

    int& m_argc;
    char** m_argv;
    std::unique_ptr<QApplication> m_app;
    bool m_failed = false;
};

} // namespace burrow
