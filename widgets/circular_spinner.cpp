#include "widgets/circular_spinner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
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

namespace {

// While its button is busy it takes no press, by the mouse or the keys, yet stays enabled: the focus
// stays on it and a screen reader keeps hearing it by its name.
class BusyPressGuard : public QObject {
  public:
    explicit BusyPressGuard(QPushButton* button) : QObject(button) {
        setObjectName(QStringLiteral("busy-press-guard"));
        button->installEventFilter(this);
    }
    bool busy = false;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (!busy)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select;
        }
        default:
            return false;
        }
    }
};

BusyPressGuard* guardOf(QPushButton* button) {
    auto* guard = button->findChild<BusyPressGuard*>(QStringLiteral("busy-press-guard"), Qt::FindDirectChildrenOnly);
    return guard ? guard : new BusyPressGuard(button);
}

} // namespace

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
    // Named by its label while the spinner stands in for it; enabled, so that the focus is not moved
    // away by its own busy state (a second press is refused here instead).
    if (button->accessibleName() != label)
        button->setAccessibleName(label);
    guardOf(button)->busy = busy;
    button->setEnabled(true);
    spinner->setVisible(busy);
}
