#include "ThemedIcon.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

namespace burrow::ThemedIcon {

QIcon tinted(const QString& path, const QColor& colour)
{
    // Lists ask for their icons at every paint and the tray at every animation frame: each image
    // is drawn once per colour (UI thread only). Kept to the end of the process: pixmaps must not
    // be destroyed after the application object.
    static auto* const drawn = new QHash<QPair<QString, QRgb>, QIcon>;
    const QPair<QString, QRgb> key{path, colour.rgba()};
    if (const auto found = drawn->constFind(key); found != drawn->cend())
        return *found;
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
    drawn->insert(key, icon);
    return icon;
}

QIcon haloed(const QString& path, const QColor& glyph, const QColor& halo)
{
    static auto* const drawn = new QHash<QString, QIcon>;
    const QString key = path + u'|' + glyph.name(QColor::HexArgb) + u'|' + halo.name(QColor::HexArgb);
    if (const auto found = drawn->constFind(key); found != drawn->cend())
        return *found;
    const QIcon source(path);
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        const QPixmap shape = source.pixmap(size, size);
        if (shape.isNull())
            return source;
        const auto painted = [&shape](const QColor& colour) {
            QPixmap pixmap = shape;
            QPainter painter(&pixmap);
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(pixmap.rect(), colour);
            return pixmap;
        };
        const QPixmap outer = painted(halo);
        QPixmap pixmap(shape.size());
        pixmap.setDevicePixelRatio(shape.devicePixelRatio());
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        // The halo: the shape moved a little every way, the glyph on top.
        const int reach = std::max(1, size / 16);
        for (int dx = -reach; dx <= reach; ++dx) {
            for (int dy = -reach; dy <= reach; ++dy) {
                if (dx * dx + dy * dy <= reach * reach + 1)
                    painter.drawPixmap(dx, dy, outer);
            }
        }
        painter.drawPixmap(0, 0, painted(glyph));
        painter.end();
        icon.addPixmap(pixmap);
    }
    drawn->insert(key, icon);
    return icon;
}

QIcon inTextColour(const QString& path)
{
    return tinted(path, QGuiApplication::palette().color(QPalette::Text));
}

} // namespace burrow::ThemedIcon
