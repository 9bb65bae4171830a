/*
 * Provides the two widgets behind dragging on the time grid: the image that follows the pointer
 * and the grip that resizes a block. The image paints a ready pixmap below a time label, and
 * setDeltaMinutes() changes only that label. The grip turns mouse events into hook calls and
 * changes neither task nor block itself.
 */
#include "widgets/time_grid_drag.h"

#include "controllers/calendar/calendar_drag_drop.h"
#include "widgets/task_drag.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace D = CalendarDragDrop;

namespace {

constexpr int kPillHeight = 20;

} // namespace

TimeGridDragImage::TimeGridDragImage(const QPixmap& block, Task task, QWidget* parent)
    : QWidget(parent), m_block(block), m_task(std::move(task)) {
    setObjectName(QStringLiteral("time-grid-drag-image"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pill = static_cast<QLabel*>(makeTimePill(pillText(), this));
    m_pill->move(0, 0);
    // The logical size, so a 400 px wide pixmap at pixel ratio 2 counts as 200.
    const QSize blockSize = m_block.deviceIndependentSize().toSize();
    // The size is set once, so the 40 px beyond the label leave room for longer texts during the
    // drag.
    resize(std::max(blockSize.width(), m_pill->width() + 40), int(D::kPillOffset) + blockSize.height());
}

QPoint TimeGridDragImage::blockOffset() const {
    return {0, int(D::kPillOffset)};
}

QString TimeGridDragImage::pillText() const {
    if (!m_task.scheduledStart || !m_task.scheduledEnd)
        return {};
    return D::pillText(*m_task.scheduledStart, *m_task.scheduledEnd, m_delta);
}

void TimeGridDragImage::setDeltaMinutes(int minutes) {
    if (minutes == m_delta)
        return;
    m_delta = minutes;
    m_pill->setText(pillText());
    m_pill->adjustSize();
}

void TimeGridDragImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setOpacity(0.9);
    p.drawPixmap(blockOffset(), m_block);
}

TimeGridResizeGrip::TimeGridResizeGrip(const QString& taskId, Hooks hooks, QWidget* parent)
    : QWidget(parent), m_hooks(std::move(hooks)) {
    setObjectName(QStringLiteral("resize-handle-") + taskId);
    setFixedSize(int(D::kGripWidth), int(D::kGripHeight));
    setCursor(Qt::SizeVerCursor);
}

void TimeGridResizeGrip::placeAt(const QRectF& block) {
    const double bandBottom = block.bottom() + D::kGripBandBelow;
    const double centreY = bandBottom - D::kGripBandHeight / 2;
    move(int(block.center().x() - D::kGripWidth / 2), int(centreY - D::kGripHeight / 2));
    // Keeps sibling widgets from covering the grip and taking its presses.
    raise();
}

void TimeGridResizeGrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0, 0, 0, 60));
    p.setBrush(QColor(255, 255, 255, 230));
    // The half-pixel inset keeps the 1 px outline whole inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
}

void TimeGridResizeGrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    // Global, because the grip may itself move while the block is resized, which would shift a
    // local position.
    m_pressY = event->globalPosition().y();
    if (m_hooks.started)
        m_hooks.started();
}

void TimeGridResizeGrip::mouseMoveEvent(QMouseEvent* event) {
    if (m_pressed && m_hooks.moved)
        m_hooks.moved(event->globalPosition().y() - m_pressY);
}

void TimeGridResizeGrip::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    if (m_hooks.released)
        m_hooks.released();
}
