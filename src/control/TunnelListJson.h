#pragma once

#include <QByteArray>
#include <QFlags>
#include <QList>
#include <QStringList>

namespace burrow {

class Tunnel;

// The list as "burrow list --json" prints it: a JSON array of one object per tunnel (id, name,
// status and state, message, active, forwardings, and while ssh waits for the person the state
// "asking" and a "question": {"kind", "for"}), written out directly, byte for byte as
// QJsonDocument's compact form would write it (keys in order, the same escapes), so that a client
// may pass it on unparsed. Safe on any thread: the run-time states are read under their own locks.
//
// A client that shows only some fields (the names, or a table) asks for those alone: a list of
// 100,000 tunnels is then a fifth of the size to write, send and read.
enum class ListField {
    Active = 0x1,
    Forwardings = 0x2,
    Id = 0x4,
    Message = 0x8,
    Name = 0x10,
    State = 0x20,
    Status = 0x40,
    Question = 0x80,
    Group = 0x100,
};
Q_DECLARE_FLAGS(ListFields, ListField)
Q_DECLARE_OPERATORS_FOR_FLAGS(ListFields)
inline constexpr ListFields allListFields{0x1ff};

// The fields of a request's "fields" (their JSON keys); every field when it names none Burrow knows.
ListFields listFieldsNamed(const QStringList& names);
QByteArray tunnelListJson(const QList<Tunnel>& tunnels, ListFields fields = allListFields);

} // namespace burrow
