/*
 * Maps each question kind to the word burrow-askpass and Burrow exchange, and back, through one
 * table read in both directions.
 */
#include "QuestionKind.h"

namespace burrow {

namespace {

struct Name
{
    QuestionKind kind;
    const char* word;
};

constexpr Name kNames[] = {
    {QuestionKind::Password, "password"},    {QuestionKind::Passphrase, "passphrase"},
    {QuestionKind::HostKey, "host-key"},     {QuestionKind::Code, "code"},
    {QuestionKind::Confirmation, "confirm"}, {QuestionKind::Presence, "presence"},
};

} // namespace

QString questionKindName(QuestionKind kind)
{
    for (const Name& name : kNames) {
        if (name.kind == kind)
            return QString::fromLatin1(name.word);
    }
    // None has no row in the table, so it gives the empty text.
    return {};
}

QuestionKind questionKindFromName(const QString& name)
{
    for (const Name& entry : kNames) {
        // Matching is exact and case-sensitive: "Password" or an empty text gives None.
        if (name == QLatin1StringView(entry.word))
            return entry.kind;
    }
    return QuestionKind::None;
}

} // namespace burrow
