#include "widgets/circular_spinner.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

CircularSpinner::CircularSpinner(QWidget* parent) : QWidget(parent) {
    setFixedSize(sizeHint());
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 6) % 360;
        update();
    });
}

void CircularSpinner::setColor(const QColor& color) {
    m_color = color;
    update();
}

void CircularSpinner::setStrokeWidth(qreal width) {
    m_strokeWidth = width;
    update();
}

void CircularSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, m_strokeWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const QRectF circle = QRectF(rect()).adjusted(m_strokeWidth, m_strokeWidth, -m_strokeWidth, -m_strokeWidth);
    // Qt counts sixteenths of a degree, counter-clockwise.
    painter.drawArc(circle, -m_angle * 16, 270 * 16);
}

void CircularSpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_timer.start();
}

void CircularSpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_timer.stop();
}

CircularSpinner* addButtonSpinner(QPushButton* button) {
    auto* spinner = new CircularSpinner(button);
    spinner->setFixedSize(20, 20);
    spinner->setStrokeWidth(2.5);
    spinner->setColor(Qt::white);
    spinner->hide();
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(spinner, 0, Qt::AlignCenter);
    return spinner;
}

void setButtonBusy(QPushButton* button, CircularSpinner* spinner, const QString& label, bool busy) {
    button->setText(busy ? QString() : label);
    button->setEnabled(!busy);
    spinner->setVisible(busy);
}
