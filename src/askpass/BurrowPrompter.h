#pragma once

#include "AskpassPrompter.h"

#include <QJsonObject>

namespace burrow {

// Hands each question to the running Burrow, which shows it in its own window (above Burrow's main
// window, naming the tunnel) and says when it waits for the person; the program's own dialogs
// (fallback) ask only when no Burrow takes the question: none runs, or it has no window.
class BurrowPrompter final : public AskpassPrompter
{
public:
    // tunnelId: the tunnel whose ssh asks; without one (an ssh Burrow did not start) Burrow is not
    // asked. prompt: what ssh asks, so that Burrow knows what kind of question it holds.
    BurrowPrompter(const QString& tunnelId, const QString& prompt, AskpassPrompter& fallback);

    std::optional<bool> confirmHostKey(const QString& prompt, const AskpassPrompt::HostKeyDetails& key,
                                       const QString& tunnelName) override;
    std::optional<SecretAnswer> askSecret(const QString& header, const QString& rememberTitle,
                                          const std::function<bool()>& canRemember) override;
    std::optional<bool> confirm(const QString& text, const QString& tunnelName) override;
    void showNotice(const QString& text, const QString& tunnelName) override;

private:
    // Burrow's reply to the question; nothing when Burrow did not take it.
    std::optional<QJsonObject> ask(QJsonObject question);

    QString m_tunnelId;
    QuestionKind m_kind;
    QString m_about;
    AskpassPrompter& m_fallback;
};

} // namespace burrow
