/*
 * Keeps a progress value in step with an animation and repaints the chart whenever it changes.
 */
#include "widgets/chart_transition.h"

#include <QWidget>

ChartTransition::ChartTransition(QWidget* chart) : m_chart(chart) {
    m_animation.setDuration(kDurationMs);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setEasingCurve(QEasingCurve::Linear);
    // The chart is the connection's context, so no tick reaches it once it is destroyed.
    QObject::connect(&m_animation, &QVariantAnimation::valueChanged, chart, [this](const QVariant& value) {
        m_progress = value.toDouble();
        m_chart->update();
    });
}

void ChartTransition::restart() {
    m_animation.stop();
    m_progress = 0;
    m_animation.start();
    m_chart->update();
}

void ChartTransition::finish() {
    // Stopped first, so that no later tick overwrites the 1.
    m_animation.stop();
    m_progress = 1;
    m_chart->update();
}

QFont chartFont(QFont font, int pixels) {
    font.setPixelSize(pixels);
    return font;
}
