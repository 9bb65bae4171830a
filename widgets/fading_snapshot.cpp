#include "widgets/fading_snapshot.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>

namespace {

// How long one turn of the event loop may spend drawing the new look's picture before the window answers again.
constexpr int kDrawTurnMs = 12;
// The new look's picture is drawn in this many bands, as many per turn as kDrawTurnMs allows.
constexpr int kBands = 6;

// What `widget` shows now, as the window last painted it: a copy of the window's buffer when it is a picture of
// the window's size, else drawn anew.
QPixmap shownPicture(QWidget* widget) {
    QWidget* window = widget->window();
    const qreal scale = window->devicePixelRatioF();
    if (QBackingStore* store = window->backingStore(); store && store->paintDevice() &&
                                                       store->paintDevice()->devType() == QInternal::Image) {
        const QImage* buffer = static_cast<const QImage*>(store->paintDevice());
        const QRect area(widget->mapTo(window, QPoint()) * scale, widget->size() * scale);
        if (QRect(QPoint(), buffer->size()).contains(area) && buffer->size() == window->size() * scale) {
            QPixmap picture = QPixmap::fromImage(buffer->copy(area));
            picture.setDevicePixelRatio(scale);
            return picture;
        }
    }
    return widget->grab();
}

} // namespace

void FadingSnapshot::fadeOver(QWidget* parent, std::function<void()> change) {
    FadingSnapshot* waiting = nullptr;
    for (FadingSnapshot* other : parent->findChildren<FadingSnapshot*>(QString(), Qt::FindDirectChildrenOnly))
        if (!other->m_fading)
            waiting = other;
    if (!waiting) {
        // The picture is what shows, a fade under way included; that fade gives way to the new one.
        const QPixmap before = shownPicture(parent);
        for (FadingSnapshot* running : parent->findChildren<FadingSnapshot*>(QString(), Qt::FindDirectChildrenOnly)) {
            running->hide();
            running->deleteLater();
        }
        waiting = new FadingSnapshot(before, parent);
        waiting->show();
        waiting->raise();
        waiting->stepLater();
    }
    waiting->m_changes.push_back(std::move(change));
}

FadingSnapshot::FadingSnapshot(const QPixmap& before, QWidget* parent) : QWidget(parent), m_before(before) {
    setObjectName(QStringLiteral("fading-snapshot"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Every pixel is painted: Qt paints nothing beneath it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(parent->rect());
}

void FadingSnapshot::stepLater() {
    QTimer::singleShot(0, this, &FadingSnapshot::step);
}

void FadingSnapshot::step() {
    if (!m_changes.empty()) {
        // One change per turn: many asked at once never hold the window together.
        const std::function<void()> change = std::move(m_changes.front());
        m_changes.erase(m_changes.begin());
        change();
        m_after = QPixmap(); // drawn from the start, in the look now made
        stepLater();
        return;
    }
    if (m_after.isNull()) {
        // The new look as it will be laid out: what the change resized is placed before it is drawn.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QWidget* parent = parentWidget();
        const qreal scale = parent->devicePixelRatioF();
        m_after = QPixmap(parent->size() * scale);
        m_after.setDevicePixelRatio(scale);
        m_after.fill(parent->palette().window().color());
        m_drawn = 0;
    }
    // Band by band, a few per turn: drawing the whole window at once would hold it for as long.
    QElapsedTimer turn;
    turn.start();
    const int band = (parentWidget()->height() + kBands - 1) / kBands;
    do {
        drawBand(QRect(0, m_drawn * band, parentWidget()->width(), band));
        ++m_drawn;
    } while (m_drawn < kBands && turn.elapsed() < kDrawTurnMs);
    if (m_drawn < kBands) {
        stepLater();
        return;
    }
    m_fading = true;
    auto* fade = new QPropertyAnimation(this, "opacity", this);
    fade->setDuration(kDurationMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, this, &QObject::deleteLater);
    fade->start();
}

void FadingSnapshot::drawBand(const QRect& band) {
    // The parent's background, then each of its other children in the order they are stacked; the pictures
    // laid over it are left out.
    QWidget* parent = parentWidget();
    parent->render(&m_after, band.topLeft(), QRegion(band), QWidget::DrawWindowBackground);
    for (QObject* object : parent->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow() || child->isHidden() || qobject_cast<FadingSnapshot*>(child))
            continue;
        const QRect part = band.intersected(child->geometry());
        if (!part.isEmpty())
            child->render(&m_after, part.topLeft(), QRegion(part.translated(-child->pos())),
                          QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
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
    if (m_before.hasAlphaChannel() || !m_after.isNull())
        p.fillRect(area, palette().window());
    if (!m_after.isNull())
        draw(m_after);
    p.setOpacity(m_opacity);
    draw(m_before);
}
