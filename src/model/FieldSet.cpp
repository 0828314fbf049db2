/*
 * Holds one record's field values as a sorted, shared list of overrides against a fixed table of
 * descriptors, and converts them to and from JSON. Every change ends in put, which keeps the list
 * ascending by field and drops any value equal to the table's initial one; value() falls back to
 * the table for fields with no override. Equality, hashing and copyComparedFrom walk the table and
 * honour its compared flag. writeJson and readJson touch only exchanged fields and translate named
 * numbers, while writeStored and readStored carry every field as held. Two sets are only
 * comparable when they are built on the same table data.
 */
#include "FieldSet.h"

#include <QHashFunctions>
#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <limits>

namespace burrow {

namespace {

// Only Qt's integer and floating type ids count as numbers; Bool is not in this list, so
// coerceValue checks for it separately.
bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// A number that is a whole value within qint64, or nothing. JSON numbers arrive as doubles.
std::optional<qint64> wholeNumber(const QVariant& v)
{
    // JSON numbers arrive here as doubles: 3.0 gives 3, while 3.5, NaN and 1e19 give nothing.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        const double d = v.toDouble();
        // 2^63 is exactly representable; anything at or beyond it does not fit.
        if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            return std::nullopt;
        return static_cast<qint64>(d);
    }
    // Unsigned values above qint64's maximum, such as 2^63, are refused rather than wrapped to a
    // negative number.
    if (v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::ULong) {
        const qulonglong u = v.toULongLong();
        if (u > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return static_cast<qint64>(u);
    }
    // The remaining integer types all fit in qint64 as they are.
    return v.toLongLong();
}

// Order matters: fields a and b swapped must not hash alike.
size_t mix(size_t seed, size_t value)
{
    // The shifted copies of seed make each step depend on what was mixed before, so the same
    // values in another order give another result.
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// A field that a new record has: left out of a form, it would read back as that default. Such a
// field that is absent is written as null, which every reader takes for "absent".
bool hasDefault(const FieldDescriptor& d)
{
    // For Forwarding this is true for type (initial 0) and enabled (initial true), and false for
    // the fields whose initial value is invalid.
    return coerceValue(d.type, d.initial).isValid();
}

} // namespace

QVariant coerceValue(FieldType type, const QVariant& v)
{
    // A null, such as a JSON null, is treated like an invalid value, so it clears the field.
    if (!v.isValid() || v.isNull())
        return {};
    const bool isBool = v.typeId() == QMetaType::Bool;
    switch (type) {
    case FieldType::Integer:
        // true becomes 1 and false becomes 0.
        if (isBool)
            return QVariant::fromValue<qint64>(v.toBool() ? 1 : 0);
        if (isNumber(v)) {
            // 2.0 is kept as 2, while 2.5 or an out-of-range double makes the field absent.
            if (const auto n = wholeNumber(v))
                return QVariant::fromValue<qint64>(*n);
        }
        return {};
    case FieldType::Boolean:
        if (isBool)
            return v.toBool();
        // Any non-zero number is true, so 0.5 gives true.
        if (isNumber(v))
            return v.toDouble() != 0.0;
        return {};
    case FieldType::String:
        // Only real strings are kept: the number 5 given to a String field clears it rather than
        // becoming "5".
        if (v.typeId() == QMetaType::QString)
            return v.toString();
        return {};
    }
    return {};
}

// The override list starts empty, so every field reads its initial value; the assert rejects a
// table whose initial value would not survive coercion.
FieldSet::FieldSet(FieldTable table) : m_table(table), m_d(new Values)
{
    // A field reads as its initial value until set: that value is held in the field's type.
    for ([[maybe_unused]] const FieldDescriptor& d : table)
        Q_ASSERT(coerceValue(d.type, d.initial) == d.initial);
}

// Linear scan that stops at the first field at or past the one asked for; with overrides {1, 4},
// asking for 3 stops at 4 and returns null.
const FieldSet::Override* FieldSet::findOverride(int field) const
{
    for (const Override& o : m_d->overrides) {
        if (o.field >= field)
            return o.field == field ? &o : nullptr;
    }
    return nullptr;
}

const QVariant& FieldSet::value(int field) const
{
    const Override* o = findOverride(field);
    // The field must be an index within the table; no bounds check is made here.
    return o ? o->value : m_table[static_cast<size_t>(field)].initial;
}

void FieldSet::put(int field, QVariant value)
{
    const bool initial = value == m_table[static_cast<size_t>(field)].initial;
    // Returning before any non-const access keeps the values shared with copies when nothing would
    // change.
    if (const Override* o = findOverride(field); !o && initial)
        return; // nothing to change, and nothing to copy
    // Non-const access through m_d detaches these values from any copies before they are changed.
    auto& overrides = m_d->overrides;
    // lower_bound gives the insert position that keeps overrides ascending by field.
    auto it = std::lower_bound(overrides.begin(), overrides.end(), field,
                               [](const Override& o, int f) { return o.field < f; });
    const bool held = it != overrides.end() && it->field == field;
    // Setting a field back to its initial value removes its override, so the list never holds an
    // initial value; operator== relies on this.
    if (initial) {
        if (held)
            overrides.erase(it);
    } else if (held) {
        it->value = std::move(value);
    } else {
        overrides.insert(it, Override{field, std::move(value)});
    }
}

int FieldSet::indexOf(QStringView name) const
{
    // Exact, case-sensitive match against the table's names; an unknown name gives -1.
    for (size_t i = 0; i < m_table.size(); ++i) {
        if (name == QLatin1StringView(m_table[i].name))
            return static_cast<int>(i);
    }
    return -1;
}

qint64 FieldSet::integer(int field) const
{
    // An absent value, an invalid QVariant, converts to 0 here; boolean and string likewise give
    // false and the empty text.
    return value(field).toLongLong();
}

bool FieldSet::boolean(int field) const
{
    return value(field).toBool();
}

QString FieldSet::string(int field) const
{
    return value(field).toString();
}

void FieldSet::set(int field, const QVariant& v)
{
    // The value is coerced first, so the string "5" given to an Integer field clears it.
    put(field, coerceValue(m_table[static_cast<size_t>(field)].type, v));
}

bool FieldSet::setByName(QStringView name, const QVariant& v)
{
    const int field = indexOf(name);
    if (field < 0)
        return false;
    set(field, v);
    return true;
}

bool FieldSet::comparedFieldsEqual(const FieldSet& other) const
{
    // Tables are compared by pointer, so two tables with identical contents still make the sets
    // unequal.
    if (m_table.data() != other.m_table.data())
        return false;
    for (size_t i = 0; i < m_table.size(); ++i) {
        if (m_table[i].compared && value(int(i)) != other.value(int(i)))
            return false;
    }
    return true;
}

size_t FieldSet::hash(bool comparedOnly, size_t seed) const
{
    // Fields are mixed in table order, and false (1) hashes differently from absent (0), matching
    // how == tells them apart.
    for (size_t i = 0; i < m_table.size(); ++i) {
        if (comparedOnly && !m_table[i].compared)
            continue;
        const QVariant& v = value(int(i));
        switch (v.typeId()) {
        case QMetaType::LongLong:
            seed = mix(seed, qHash(v.toLongLong()));
            break;
        case QMetaType::Bool:
            seed = mix(seed, v.toBool() ? 2 : 1);
            break;
        case QMetaType::QString:
            seed = mix(seed, qHash(v.toString()));
            break;
        default:
            seed = mix(seed, 0); // absent
            break;
        }
    }
    return seed;
}

bool FieldSet::operator==(const FieldSet& other) const
{
    if (m_table.data() != other.m_table.data())
        return false;
    // Sets that still share their values are equal without comparing them.
    if (m_d == other.m_d)
        return true;
    // Overrides never hold an initial value: equal values are equal overrides.
    const auto& a = m_d->overrides;
    const auto& b = other.m_d->overrides;
    // Because equal values give identical override lists, a pairwise comparison in field order is
    // enough.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Override& x, const Override& y) { return x.field == y.field && x.value == y.value; });
}

void FieldSet::copyComparedFrom(const FieldSet& other)
{
    Q_ASSERT(m_table.data() == other.m_table.data());
    for (size_t i = 0; i < m_table.size(); ++i) {
        if (m_table[i].compared)
            put(int(i), other.value(int(i)));
    }
}

void FieldSet::writeJson(QJsonObject& object) const
{
    for (size_t i = 0; i < m_table.size(); ++i) {
        const FieldDescriptor& d = m_table[i];
        if (!d.exchanged)
            continue;
        const QString key = QLatin1StringView(d.name);
        const QVariant& v = value(int(i));
        // An absent field is omitted unless a new record would have a value; Forwarding's enabled
        // left absent is written as "enabled": null so that reading it back clears the field
        // instead of leaving it true.
        if (!v.isValid()) {
            if (hasDefault(d))
                object.insert(key, QJsonValue::Null);
            continue;
        }
        if (d.jsonNames.empty()) {
            object.insert(key, QJsonValue::fromVariant(v));
            continue;
        }
        // A mapped value is written as its name, for example type 1 as "remote"; a number with no
        // name, such as 7, is written as null.
        QJsonValue named = QJsonValue::Null;
        const qint64 n = v.toLongLong();
        for (const JsonName& jn : d.jsonNames) {
            // There is no break, so if two entries share a number the last one wins.
            if (jn.value == n)
                named = QLatin1StringView(jn.name);
        }
        object.insert(key, named);
    }
}

void FieldSet::readJson(const QJsonObject& object)
{
    for (size_t i = 0; i < m_table.size(); ++i) {
        const FieldDescriptor& d = m_table[i];
        if (!d.exchanged)
            continue;
        const auto it = object.constFind(QLatin1StringView(d.name));
        // A missing key leaves the field as it was, which is the initial value for a fresh record.
        if (it == object.constEnd())
            continue;
        if (d.jsonNames.empty()) {
            put(int(i), coerceValue(d.type, it->toVariant()));
            continue;
        }
        // Mapped values are names, matched exactly; a number or an unknown name clears the field.
        QVariant named;
        // Only a string can match a name, so "type": 1 clears the field instead of setting Remote.
        if (it->isString()) {
            const QString name = it->toString();
            for (const JsonName& jn : d.jsonNames) {
                if (name == QLatin1StringView(jn.name))
                    named = coerceValue(d.type, QVariant::fromValue<qint64>(jn.value));
            }
        }
        put(int(i), std::move(named));
    }
    // Frees the spare capacity left over from the inserts.
    m_d->overrides.shrink_to_fit();
}

void FieldSet::writeStored(QJsonObject& object) const
{
    for (size_t i = 0; i < m_table.size(); ++i) {
        // Every present field is written, including those never exchanged, with mapped values kept
        // as numbers.
        if (const QVariant& v = value(int(i)); v.isValid())
            object.insert(QLatin1StringView(m_table[i].name), QJsonValue::fromVariant(v));
        else if (hasDefault(m_table[i]))
            object.insert(QLatin1StringView(m_table[i].name), QJsonValue::Null);
    }
}

void FieldSet::readStored(const QJsonObject& object)
{
    for (size_t i = 0; i < m_table.size(); ++i) {
        // Keys that are missing leave fields untouched; stored values use no name mapping.
        const auto it = object.constFind(QLatin1StringView(m_table[i].name));
        if (it != object.constEnd())
            put(int(i), coerceValue(m_table[i].type, it->toVariant()));
    }
    // A record read is seldom changed again: its values take the room they need.
    m_d->overrides.shrink_to_fit();
}

} // namespace burrow
