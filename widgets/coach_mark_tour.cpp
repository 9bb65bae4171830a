#include "widgets/coach_mark_tour.h"

#include "services/tour/tour_controller.h"
#include "widgets/tour_callout.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>

#include <algorithm>

namespace {
constexpr int kEdgeMargin = 12;
constexpr int kSkipMargin = 16;
} // namespace

CoachMarkTour::CoachMarkTour(std::vector<TourTarget> targets, std::function<void()> onFinish,
                             std::function<void()> onSkip, QWidget* host)
    : QWidget(host), m_host(host),
      m_controller(new TourController(std::move(targets), std::move(onFinish), std::move(onSkip), this)),
      m_skip(new QPushButton(QStringLiteral("Skip"), this)) {
    setObjectName(QStringLiteral("coach-mark-tour"));
    hide();
    m_skip->setObjectName(QStringLiteral("coach-mark-skip"));
    m_skip->setCursor(Qt::PointingHandCursor);
    m_skip->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; color: #ffffff; border: none;"
                       " padding: 8px 12px; font-size: 14px; font-weight: 600; }"
                       "QPushButton:hover { background: rgba(255, 255, 255, 30); border-radius: 8px; }"));
    connect(m_skip, &QPushButton::clicked, m_controller, &TourController::skip);
    connect(m_controller, &TourController::stepChanged, this, [this] {
        if (settleOnVisibleTarget())
            showStep(true);
    });
    connect(m_controller, &TourController::ended, this, [this] {
        hide();
        deleteLater();
    });

    m_move.setDuration(kMoveMs);
    m_move.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&m_move, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_shownRect = value.toRectF();
        update();
    });
    // The pulse breathes from rest to full and back in kPulseMs, at 20 frames a second: a frame
    // repaints only the ring's band.
    m_pulseTimer.setInterval(kPulseFrameMs);
    connect(&m_pulseTimer, &QTimer::timeout, this, [this] {
        const double phase = double(m_pulseClock.elapsed() % kPulseMs) / kPulseMs;
        m_pulse = phase < 0.5 ? 2 * phase : 2 * (1 - phase);
        if (m_move.state() != QAbstractAnimation::Running)
            update(pulseRegion());
    });
    host->installEventFilter(this);
}

QWidget* CoachMarkTour::targetWidget(const TourTarget& target) const {
    if (target.key.isEmpty())
        return nullptr;
    const auto candidates = m_host->findChildren<QWidget*>(target.key);
    for (QWidget* widget : candidates)
        if (widget != this && widget->isVisibleTo(m_host) && !widget->size().isEmpty())
            return widget;
    return nullptr;
}

bool CoachMarkTour::settleOnVisibleTarget() {
    while (const TourTarget* target = m_controller->current()) {
        if (targetWidget(*target))
            return true;
        // Passing over the last step ends the tour unfinished: this overlay goes.
        const int before = m_controller->currentIndex();
        m_controller->blockSignals(true);
        m_controller->passOver();
        m_controller->blockSignals(false);
        if (!m_controller->isRunning()) {
            hide();
            deleteLater();
            return false;
        }
        if (m_controller->currentIndex() == before)
            return false;
    }
    return false;
}

bool CoachMarkTour::start() {
    const auto& targets = m_controller->targets();
    const bool anyShown = std::any_of(targets.begin(), targets.end(), [this](const TourTarget& target) {
        return targetWidget(target) != nullptr;
    });
    if (!anyShown || !settleOnVisibleTarget())
        return false;
    setGeometry(m_host->rect());
    show();
    raise();
    showStep(false);
    m_pulseClock.start();
    m_pulseTimer.start();
    return true;
}

bool CoachMarkTour::highlightTarget(bool animate) {
    const TourTarget* target = m_controller->current();
    QWidget* widget = target ? targetWidget(*target) : nullptr;
    if (!widget)
        return false;
    // A step lower on a scrolling page is brought into view first, its highlight margin included.
    for (QWidget* up = widget->parentWidget(); up && up != m_host; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up))
            area->ensureWidgetVisible(widget, 0, kHighlightPadding + 8);
    m_targetRect =
        QRect(widget->mapTo(m_host, QPoint(0, 0)), widget->size())
            .adjusted(-kHighlightPadding, -kHighlightPadding, kHighlightPadding, kHighlightPadding);
    m_move.stop();
    if (animate && !m_shownRect.isEmpty()) {
        m_move.setStartValue(m_shownRect);
        m_move.setEndValue(QRectF(m_targetRect));
        m_move.start();
    } else {
        m_shownRect = m_targetRect;
    }
    return true;
}

void CoachMarkTour::showStep(bool animate) {
    if (!highlightTarget(animate))
        return;
    const TourTarget* target = m_controller->current();
    // The callout is built anew for each step.
    if (m_callout)
        m_callout->deleteLater();
    m_callout = new TourCallout(
        target->title, target->body, target->isDark, [this] { m_controller->next(); }, this);
    m_callout->setFixedWidth(TourCallout::kMaxWidth);
    m_callout->adjustSize();
    placeControls();
    m_callout->show();
}

void CoachMarkTour::placeControls() {
    placeCallout();
    m_skip->adjustSize();
    m_skip->move(width() - m_skip->width() - kSkipMargin, kSkipMargin);
    m_skip->raise();
    update();
}

void CoachMarkTour::placeCallout() {
    const TourTarget* target = m_controller->current();
    if (!m_callout || !target)
        return;
    const QSize size = m_callout->size();
    const QRect& r = m_targetRect;
    const int gap = int(TourTarget::kCalloutPadding);
    QPoint at;
    switch (target->align) {
    case TourAlign::right:
        at = QPoint(r.right() + gap, r.top());
        break;
    case TourAlign::left:
        at = QPoint(r.left() - gap - size.width(), r.top());
        break;
    case TourAlign::top:
        at = QPoint(r.center().x() - size.width() / 2, r.top() - gap - size.height());
        break;
    case TourAlign::bottom:
        at = QPoint(r.center().x() - size.width() / 2, r.bottom() + gap);
        break;
    }
    // Kept inside the window, even where the requested side has no room.
    at.setX(std::clamp(at.x(), kEdgeMargin, std::max(kEdgeMargin, width() - size.width() - kEdgeMargin)));
    at.setY(std::clamp(at.y(), kEdgeMargin, std::max(kEdgeMargin, height() - size.height() - kEdgeMargin)));
    m_callout->move(at);
}

bool CoachMarkTour::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_host && event->type() == QEvent::Resize && isVisible()) {
        setGeometry(m_host->rect());
        // The same step: its callout only moves.
        if (highlightTarget(false))
            placeControls();
    }
    return QWidget::eventFilter(watched, event);
}

QRegion CoachMarkTour::pulseRegion() const {
    // The ring reaches at most 6 + its pen beyond the highlight; inside, the hole's rounded corners
    // dip a few pixels into its rectangle.
    const QRect outer = m_shownRect.adjusted(-9, -9, 9, 9).toAlignedRect();
    const QRect inner = m_shownRect.adjusted(6, 6, -6, -6).toAlignedRect();
    return QRegion(outer).subtracted(QRegion(inner));
}

void CoachMarkTour::paintEvent(QPaintEvent* event) {
    // The darkened window with its hole and the callout's shadow change only when the highlight, the
    // window or the callout move: drawn once into a layer, a frame of the pulse only copies its band.
    const qreal dpr = devicePixelRatioF();
    const QRect shadowArea = m_callout && m_callout->isVisible()
                                 ? QRect(m_callout->shadowOrigin(), m_callout->shadow().deviceIndependentSize().toSize())
                                 : QRect();
    if (m_layerHole != m_shownRect || m_layer.size() != size() * dpr || m_layerShadow != shadowArea) {
        m_layer = QPixmap(size() * dpr);
        m_layer.setDevicePixelRatio(dpr);
        m_layer.fill(Qt::transparent);
        QPainter layer(&m_layer);
        layer.setRenderHint(QPainter::Antialiasing);
        QPainterPath shade;
        shade.addRect(QRectF(rect()));
        QPainterPath hole;
        hole.addRoundedRect(m_shownRect, TourTarget::kHighlightRadius, TourTarget::kHighlightRadius);
        layer.fillPath(shade.subtracted(hole), QColor(0, 0, 0, int(255 * kShadowOpacity)));
        if (shadowArea.isValid())
            layer.drawImage(shadowArea.topLeft(), m_callout->shadow());
        m_layerHole = m_shownRect;
        m_layerShadow = shadowArea;
    }
    QPainter painter(this);
    for (const QRect& area : event->region())
        painter.drawPixmap(area, m_layer, QRectF(QPointF(area.topLeft()) * dpr, QSizeF(area.size()) * dpr));
    // The pulse: a soft ring that breathes around the highlight.
    painter.setRenderHint(QPainter::Antialiasing);
    const double grow = 2 + 4 * m_pulse;
    painter.setPen(QPen(QColor(255, 255, 255, int(40 + 80 * (1 - m_pulse))), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(m_shownRect.adjusted(-grow, -grow, grow, grow),
                            TourTarget::kHighlightRadius + grow, TourTarget::kHighlightRadius + grow);
}

void CoachMarkTour::mousePressEvent(QMouseEvent* event) {
    event->accept(); // the darkened area swallows the click
    if (m_targetRect.contains(event->position().toPoint()))
        m_controller->next();
}

CoachMarkTour* buildCoachMarkTour(std::function<void()> onFinish, std::function<void()> onSkip,
                                  std::vector<TourTarget> targets, QWidget* host) {
    return new CoachMarkTour(std::move(targets), std::move(onFinish), std::move(onSkip), host);
}

CoachMarkTour* showTourUnlessCompleted(const TourFlag& flag, std::vector<TourTarget> targets, QWidget* host) {
    if (flag.isCompleted && flag.isCompleted())
        return nullptr;
    CoachMarkTour* tour = buildCoachMarkTour(flag.complete, flag.complete, std::move(targets), host);
    if (!tour->start()) {
        delete tour;
        return nullptr;
    }
    return tour;
}
