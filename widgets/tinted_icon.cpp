#include "widgets/tinted_icon.h"

#include <QFile>
#include <QImage>
#include <QPainter>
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
    return pixmap;
}
