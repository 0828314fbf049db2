#pragma once

#include "RecordFormat.h"

#include <QJsonObject>
#include <QSharedData>
#include <QString>
#include <QVariant>

#include <span>
#include <type_traits>
#include <vector>

namespace burrow {

enum class FieldType { Integer, Boolean, String };

// The exchange file's name for one numeric value ("publickey" for 1, ...).
struct JsonName
{
    qint64 value;
    const char* name;
};

// One stored field of a record. A record class lists its fields once in a table of these; equality,
// copying, set-by-name, the JSON object and the stored form are all driven by that table.
struct FieldDescriptor
{
    const char* name; // field name, stored key and JSON key
    FieldType type;
    QVariant initial;                    // value in a new record; an invalid QVariant means absent
    std::span<const JsonName> jsonNames; // not empty: the exchange file names the values
    bool exchanged;                      // carried by the exchange file
    bool compared;                       // part of equality (and compareKeys)
};

using FieldTable = std::span<const FieldDescriptor>;

// The value converted to a field type, or an invalid QVariant when it has no such value. Booleans
// and numbers convert into each other (non-zero is true, true is 1); nothing else converts.
QVariant coerceValue(FieldType type, const QVariant& value);

// The values of one record's fields. Every field is optional: an invalid QVariant is "absent",
// which reads as 0, false or the empty text. Values are held in their field's type only (qint64,
// bool or QString); a value of any other kind clears the field instead of being kept.
//
// Only the fields whose value differs from the table's initial one are held, and the values are
// shared between copies until one of them changes (as Qt's containers are): a record of forty
// fields that sets ten holds ten, and a list of 100,000 records is copied by reference.
class FieldSet final
{
public:
    explicit FieldSet(FieldTable table);

    FieldTable table() const { return m_table; }
    int indexOf(QStringView name) const;

    bool has(int field) const { return value(field).isValid(); }
    const QVariant& value(int field) const;
    qint64 integer(int field) const;
    bool boolean(int field) const;
    QString string(int field) const;

    void set(int field, const QVariant& value);
    void clear(int field) { put(field, QVariant()); }
    // Returns false, changing nothing, for a name the record does not have.
    bool setByName(QStringView name, const QVariant& value);

    // Equality over the fields marked as compared.
    bool comparedFieldsEqual(const FieldSet& other) const;
    // A hash that agrees with comparedFieldsEqual (comparedOnly) or with ==.
    size_t hash(bool comparedOnly, size_t seed = 0) const;
    bool operator==(const FieldSet& other) const;
    // Takes over the compared fields of another set of the same table.
    void copyComparedFrom(const FieldSet& other);

    // The exchange file's object: exchanged fields only, mapped values named. An absent field is left
    // out, or written as null where a new record has a value for it, so that it reads back absent.
    void writeJson(QJsonObject& object) const;
    // Applies the exchanged keys present in the object: null clears, an unknown name clears.
    void readJson(const QJsonObject& object);
    // The stored form: every present field, values as held; absent ones as in writeJson.
    void writeStored(QJsonObject& object) const;
    void readStored(const QJsonObject& object);

private:
    // A field's value where it is not the table's initial one.
    struct Override
    {
        int field;
        QVariant value;
    };
    struct Values : QSharedData
    {
        std::vector<Override> overrides; // by field, ascending
    };
    // Sets a value already in the field's type (or absent).
    void put(int field, QVariant value);
    const Override* findOverride(int field) const;

    FieldTable m_table;
    QSharedDataPointer<Values> m_d; // const access reads, other access detaches
};

// Typed access for a record whose fields are numbered by an enum in table order.
template <typename FieldEnum>
requires std::is_enum_v<FieldEnum>
class FieldRecord
{
public:
    bool has(FieldEnum f) const { return m_fields.has(index(f)); }
    const QVariant& value(FieldEnum f) const { return m_fields.value(index(f)); }
    qint64 integer(FieldEnum f) const { return m_fields.integer(index(f)); }
    bool boolean(FieldEnum f) const { return m_fields.boolean(index(f)); }
    QString string(FieldEnum f) const { return m_fields.string(index(f)); }
    void set(FieldEnum f, const QVariant& v) { m_fields.set(index(f), v); }
    void clear(FieldEnum f) { m_fields.clear(index(f)); }
    // Set-by-name; a name the record does not have is ignored.
    bool setValueForKey(QStringView name, const QVariant& v) { return m_fields.setByName(name, v); }

    const FieldSet& fields() const { return m_fields; }

protected:
    explicit FieldRecord(FieldTable table) : m_fields(table) {}
    // The stored form of the fields, with the record format version.
    QJsonObject storedFields() const
    {
        QJsonObject object;
        m_fields.writeStored(object);
        object.insert(RecordFormat::versionKey, RecordFormat::version);
        return object;
    }
    static int index(FieldEnum f) { return static_cast<int>(f); }

    FieldSet m_fields;
};

} // namespace burrow
