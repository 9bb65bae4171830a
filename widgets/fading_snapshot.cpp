#include "widgets/fading_snapshot.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPropertyAnimation>

FadingSnapshot* FadingSnapshot::fade(QWidget* parent, const QPixmap& before) {
    for (FadingSnapshot* running : parent->findChildren<FadingSnapshot*>(QString(), Qt::FindDirectChildrenOnly)) {
        running->hide();
        running->deleteLater();
    }
    // The new look as it will be laid out: what the change resized is placed before the picture is taken.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    auto* snapshot = new FadingSnapshot(before, parent->grab(), parent);
    snapshot->show();
    snapshot->raise();
    auto* fade = new QPropertyAnimation(snapshot, "opacity", snapshot);
    fade->setDuration(kDurationMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, snapshot, &QObject::deleteLater);
    fade->start();
    return snapshot;
}

FadingSnapshot::FadingSnapshot(const QPixmap& before, const QPixmap& after, QWidget* parent)
    : QWidget(parent), m_before(before), m_after(after) {
    setObjectName(QStringLiteral("fading-snapshot"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Every pixel is painted: Qt paints nothing beneath for the frames.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(parent->rect());
}

void FadingSnapshot::setOpacity(double opacity) {
    m_opacity = opacity;
    update();
}

void FadingSnapshot::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const QRectF area(event->rect());
    const auto draw = [&](const QPixmap& picture) {
        const qreal scale = picture.devicePixelRatio();
        p.drawPixmap(area, picture, QRectF(area.topLeft() * scale, area.size() * scale));
    };
    if (m_after.hasAlphaChannel())
        p.fillRect(area, palette().window());
    draw(m_after);
    p.setOpacity(m_opacity);
    draw(m_before);
}
