#include "NumberValidator.h"

#include "FieldProblem.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>

namespace burrow {

namespace {

// Long enough for any value in range and a little over it, so that a typed 70000 stays in the field
// and is refused with a reason, never silently cut short.
constexpr qsizetype kMaxDigits = 9;

// One decimal integer: optional leading blanks and sign, then digits, nothing after.
std::optional<qint64> wholeInteger(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    qsizetype start = i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    const qsizetype digits = i;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
        ++i;
    if (i == digits || i != text.size() || i - digits > kMaxDigits)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.mid(start).toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// Checks the final value of attached fields when they lose the focus.
class FinalCheck final : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusOut) {
            auto* field = qobject_cast<QLineEdit*>(watched);
            // Said under the field, and the focus goes where the person sent it: a click on the
            // next field lands there, and what they type arrives.
            if (field)
                NumberValidator::commit(field, FieldProblem::Focus::Leave);
        }
        return false;
    }
};

} // namespace

NumberValidator::NumberValidator(qint64 minimum, qint64 maximum, const char* message, QObject* parent)
    : QValidator(parent), m_minimum(minimum), m_maximum(maximum), m_message(message)
{}

QString NumberValidator::message() const
{
    return QCoreApplication::translate("NumberValidator", m_message);
}

bool NumberValidator::isPartialStringValid(const QString& text) const
{
    if (text.isEmpty())
        return true;
    return wholeInteger(text).has_value();
}

std::optional<qint64> NumberValidator::objectValue(const QString& text, QString* error) const
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    const auto value = wholeInteger(text.trimmed());
    if (value && *value >= m_minimum && *value <= m_maximum)
        return value;
    if (error)
        *error = message();
    return std::nullopt;
}

QValidator::State NumberValidator::validate(QString& input, int&) const
{
    if (!isPartialStringValid(input)) {
        QApplication::beep();
        return Invalid;
    }
    return input.isEmpty() || objectValue(input) ? Acceptable : Intermediate;
}

void NumberValidator::attach(QLineEdit* field, NumberValidator* formatter)
{
    formatter->setParent(field);
    field->setValidator(formatter);
    static FinalCheck* const check = new FinalCheck(qApp);
    field->installEventFilter(check);
}

bool NumberValidator::commit(QLineEdit* field, FieldProblem::Focus focus)
{
    const auto* formatter = qobject_cast<const NumberValidator*>(field->validator());
    if (!formatter || !field->isModified() || field->text().trimmed().isEmpty())
        return true;
    QString error;
    if (formatter->objectValue(field->text(), &error))
        return true;
    // Under the field it belongs to, which need not be named again.
    FieldProblem::show(field, error, focus);
    return false;
}

PortValidator::PortValidator(QObject* parent)
    : NumberValidator(1, 65535,
                      QT_TRANSLATE_NOOP("NumberValidator", "Port number must be in the range from 1 to 65535"), parent)
{}

NonPrivilegedPortValidator::NonPrivilegedPortValidator(QObject* parent)
    : NumberValidator(1024, 65535,
                      QT_TRANSLATE_NOOP("NumberValidator", "Port number must be in the range from 1024 to 65535"),
                      parent)
{}

PositiveIntegerValidator::PositiveIntegerValidator(QObject* parent)
    : NumberValidator(1, 65535, QT_TRANSLATE_NOOP("NumberValidator", "Value must be a positive integer"), parent)
{}

} // namespace burrow
