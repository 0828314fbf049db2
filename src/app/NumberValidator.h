#pragma once

#include "FieldProblem.h"

#include <QValidator>

#include <optional>

class QLineEdit;

namespace burrow {

// A number field's check: while typing, only an integer (or nothing) may stand in the field, and
// a keystroke that breaks that does not take effect and beeps; when the field loses the focus, a value
// the person typed must lie in the range or the field says why (the focus goes on where it was sent).
// A value they never touched (a stored one, from an import say) is not judged.
class NumberValidator : public QValidator
{
    Q_OBJECT

public:
    NumberValidator(qint64 minimum, qint64 maximum, const char* message, QObject* parent = nullptr);

    // The typing check.
    bool isPartialStringValid(const QString& text) const;
    // The final check: the number, or nothing with the message in error. An empty text is no
    // number and no error: a required field is the form's business.
    std::optional<qint64> objectValue(const QString& text, QString* error = nullptr) const;
    QString message() const;

    State validate(QString& input, int& position) const override;

    // Attaches the formatter to a field, with the final check when the field loses the focus.
    static void attach(QLineEdit* field, NumberValidator* formatter);
    // The final check of an attached field the person edited; on failure shows the message under
    // the field (FieldProblem), bringing it into view with the focus unless told to leave it, and
    // returns false.
    static bool commit(QLineEdit* field, FieldProblem::Focus focus = FieldProblem::Focus::Take);

private:
    qint64 m_minimum;
    qint64 m_maximum;
    const char* m_message;
};

class PortValidator final : public NumberValidator
{
    Q_OBJECT
public:
    explicit PortValidator(QObject* parent = nullptr);
};

class NonPrivilegedPortValidator final : public NumberValidator
{
    Q_OBJECT
public:
    explicit NonPrivilegedPortValidator(QObject* parent = nullptr);
};

class PositiveIntegerValidator final : public NumberValidator
{
    Q_OBJECT
public:
    explicit PositiveIntegerValidator(QObject* parent = nullptr);
};

} // namespace burrow
