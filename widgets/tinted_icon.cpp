#include "widgets/tinted_icon.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <cmath>

// The icons live in this static library; without this the linker may leave them out.
static void loadWidgetIcons() {
    static const bool loaded = [] {
        Q_INIT_RESOURCE(widget_icons);
        return true;
    }();
    Q_UNUSED(loaded);
}

QPixmap tintedIcon(const QString& name, int size, const QColor& color, qreal devicePixelRatio) {
    // The rail draws its icons on every repaint (hover, selection): each variant is rendered once.
    const QString key = QStringLiteral("tintedIcon:%1:%2:%3:%4")
                            .arg(name)
                            .arg(size)
                            .arg(color.rgba())
                            .arg(devicePixelRatio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    loadWidgetIcons();
    const QString path = QStringLiteral(":/widgets/icons/%1.svg").arg(name);
    if (!QFile::exists(path))
        return {};
    QSvgRenderer renderer(path);
    const int pixels = int(std::ceil(size * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    // Keep the shape, take the colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    painter.end();
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}
