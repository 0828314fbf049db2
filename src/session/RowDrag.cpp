/*
 * Packs dragged rows into mime data marked with the process id and the source object's address,
 * and unpacks them only when both match, so rows go back only to the model they came from.
 */
#include "RowDrag.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QIODevice>

namespace burrow::RowDrag {

QMimeData* dragData(const QList<int>& rows, const void* source)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << QCoreApplication::applicationPid() << reinterpret_cast<quintptr>(source) << rows;
    auto* data = new QMimeData;
    data->setData(QLatin1StringView(mimeType), bytes);
    return data;
}

std::optional<QList<int>> rowsOf(const QMimeData* data, const void* source)
{
    if (!data || !data->hasFormat(QLatin1StringView(mimeType)))
        return std::nullopt;
    QDataStream in(data->data(QLatin1StringView(mimeType)));
    qint64 pid = 0;
    quintptr from = 0;
    QList<int> rows;
    in >> pid >> from >> rows;
    // A short or damaged payload fails the stream status.
    if (in.status() != QDataStream::Ok || pid != QCoreApplication::applicationPid() ||
        from != reinterpret_cast<quintptr>(source))
        return std::nullopt;
    return rows;
}

} // namespace burrow::RowDrag
