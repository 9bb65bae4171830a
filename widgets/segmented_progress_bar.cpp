/*
 * Draws a row of rounded segments and fills them up to a position that glides between steps.
 * setCurrent stores the target at once, the animation moves the shown position towards it, and
 * painting reads that position through fillOf.
 */
#include "widgets/segmented_progress_bar.h"

#include "widgets/decorative_background.h"

#include <QPainter>
#include <QPainterPath>

SegmentedProgressBar::SegmentedProgressBar(int count, QWidget* parent) : QWidget(parent), m_count(count) {
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_animation.setDuration(kAnimationMs);
    m_animation.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_shown = value.toReal();
        update();
    });
}

void SegmentedProgressBar::setCurrent(int index) {
    index = std::clamp(index, 0, m_count - 1);
    if (index == m_current)
        return;
    m_current = index;
    // Starting from the shown position lets a change made in mid-animation go on from there
    // without a jump.
    m_animation.stop();
    m_animation.setStartValue(m_shown);
    m_animation.setEndValue(qreal(index));
    m_animation.start();
}

void SegmentedProgressBar::finishAnimation() {
    m_animation.stop();
    m_shown = m_current;
    update();
}

qreal SegmentedProgressBar::fillOf(int index) const {
    // A shown position of 1.5 gives 1 for segments 0 and 1 (2.5 and 1.5, clamped), 0.5 for segment
    // 2 and 0 for segment 3.
    return std::clamp(m_shown + 1 - index, 0.0, 1.0);
}

void SegmentedProgressBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal gap = 6;
    // With 240 pixels and 4 segments this is (240 - 18) / 4 = 55.5, and the second segment starts
    // at 61.5.
    const qreal width = (this->width() - gap * (m_count - 1)) / m_count;
    const qreal height = this->height();
    const QColor accent = palette().color(QPalette::Highlight);
    const QColor empty =
        DecorativeBackground::isDark(palette()) ? QColor(255, 255, 255, 36) : QColor(0, 0, 0, 26);
    for (int i = 0; i < m_count; ++i) {
        const QRectF segment(i * (width + gap), 0, width, height);
        QPainterPath shape;
        shape.addRoundedRect(segment, height / 2, height / 2);
        p.fillPath(shape, empty);
        const qreal fill = fillOf(i);
        if (fill <= 0)
            continue;
        // The gradient spans the whole segment, so its colours stay in place while the clip below
        // reveals them.
        QLinearGradient gradient(segment.topLeft(), segment.topRight());
        gradient.setColorAt(0, accent);
        gradient.setColorAt(1, QColor("#8b5cf6"));
        p.save();
        p.setClipRect(QRectF(segment.left(), 0, segment.width() * fill, height));
        p.fillPath(shape, gradient);
        p.restore();
    }
}
