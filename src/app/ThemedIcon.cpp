#include "ThemedIcon.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

namespace burrow::ThemedIcon {

QIcon tinted(const QString& path, const QColor& colour)
{
    const QIcon source(path);
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap = source.pixmap(size, size);
        if (pixmap.isNull())
            return source;
        QPainter painter(&pixmap);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), colour);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon inTextColour(const QString& path)
{
    return tinted(path, QGuiApplication::palette().color(QPalette::Text));
}

} // namespace burrow::ThemedIcon
