#pragma once

#include <QList>

#include <optional>

namespace burrow {

// A list used as a queue: in at the back, out at the front.
namespace QueueAdditions {

template <typename T> void enqueue(QList<T>& list, const T& value)
{
    list.append(value);
}

template <typename T> void enqueueObjectsFromArray(QList<T>& list, const QList<T>& values)
{
    list.append(values);
}

template <typename T> std::optional<T> dequeue(QList<T>& list)
{
    if (list.isEmpty())
        return std::nullopt;
    return list.takeFirst();
}

template <typename T> std::optional<T> peek(const QList<T>& list, qint32 index)
{
    if (index < 0 || index >= list.size())
        return std::nullopt;
    return list.at(index);
}

template <typename T> std::optional<T> peekHead(const QList<T>& list)
{
    return peek(list, 0);
}

template <typename T> std::optional<T> peekTail(const QList<T>& list)
{
    if (list.isEmpty())
        return std::nullopt;
    return list.last();
}

template <typename T> bool empty(const QList<T>& list)
{
    return list.isEmpty();
}

} // namespace QueueAdditions

// A list used as a stack: the top is the back.
namespace StackAdditions {

template <typename T> void push(QList<T>& list, const T& value)
{
    list.append(value);
}

template <typename T> std::optional<T> pop(QList<T>& list)
{
    if (list.isEmpty())
        return std::nullopt;
    return list.takeLast();
}

using QueueAdditions::empty;
using QueueAdditions::peek;

template <typename T> std::optional<T> peekHead(const QList<T>& list)
{
    return QueueAdditions::peekTail(list);
}

template <typename T> std::optional<T> peekTail(const QList<T>& list)
{
    return peek(list, 0);
}

} // namespace StackAdditions

} // namespace burrow
