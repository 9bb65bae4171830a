#include "widgets/coach_mark_tour.h"

#include "services/tour/tour_controller.h"
#include "widgets/focus_spot.h"
#include "widgets/tour_callout.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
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
    // The overlay holds the keyboard while it is up, so that Escape reaches it.
    setFocusPolicy(Qt::StrongFocus);
    hide();
    m_skip->setObjectName(QStringLiteral("coach-mark-skip"));
    m_skip->setCursor(Qt::PointingHandCursor);
    m_skip->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; color: #ffffff; border: none;"
                       " padding: 8px 12px; font-size: 14px; font-weight: 600; }"
                       "QPushButton:hover { background: rgba(255, 255, 255, 30); border-radius: 8px; }"
                       "QPushButton:focus { border: 2px solid #ffffff; border-radius: 8px; padding: 6px 10px; }"));
    connect(m_skip, &QPushButton::clicked, m_controller, &TourController::skip);
    connect(m_controller, &TourController::stepChanged, this, [this] {
        if (settleOnVisibleTarget())
            showStep(true);
    });
    connect(m_controller, &TourController::ended, this, [this] {
        const bool hadFocus = isAncestorOf(QApplication::focusWidget()) || hasFocus();
        // Back before the overlay hides: hiding first hands the focus to its "Skip" on the way, heard.
        if (hadFocus || !QApplication::focusWidget())
            returnFocus();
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
    if (QWidget* focus = QApplication::focusWidget(); focus && m_host->isAncestorOf(focus))
        m_focusBefore = focus;
    setGeometry(m_host->rect());
    show();
    raise();
    // Straight to the step's title, inside the step's dialog: the first thing heard is the step.
    showStep(false);
    m_callout->title()->setFocus(Qt::TabFocusReason);
    m_pulseClock.start();
    m_pulseTimer.start();
    return true;
}

bool CoachMarkTour::highlightTarget(bool animate) {
    const TourTarget* target = m_controller->current();
    QWidget* widget = target ? targetWidget(*target) : nullptr;
    if (!widget)
        return false;
    // A control further down a scrolling page is brought into view before it is highlighted.
    for (QWidget* parent = widget->parentWidget(); parent && parent != m_host;
         parent = parent->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(parent)) {
            area->ensureWidgetVisible(widget, 0, kHighlightPadding * 2);
            break;
        }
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
    // The callout is built anew for each step; the keyboard goes to the new step's title when it was
    // on the old step (or on the overlay), and stays on "Skip" when it was there. It goes there
    // straight from the old step, so a screen reader hears the new step's dialog and its title, and
    // nothing of the old one on the way.
    const QPointer<TourCallout> old = m_callout;
    const bool keyboardOnStep = hasFocus() || (old && old->isAncestorOf(QApplication::focusWidget()));
    setAccessibleName(target->title);
    setAccessibleDescription(target->body);
    m_callout = new TourCallout(
        target->title, target->body, target->isDark, [this] { m_controller->next(); }, this);
    m_callout->setFixedWidth(TourCallout::kMaxWidth);
    m_callout->adjustSize();
    placeControls();
    m_callout->show();
    if (keyboardOnStep)
        m_callout->title()->setFocus(Qt::TabFocusReason);
    if (old) {
        old->hide();
        old->deleteLater();
    }
}

void CoachMarkTour::returnFocus() {
    // (The host itself, focused while nothing in it was, is no control to go back to.)
    if (m_focusBefore && m_focusBefore != m_host && m_focusBefore->isVisible() && m_focusBefore->isEnabled()) {
        m_focusBefore->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The screen's first control in the keyboard's order; of a group of which one is chosen (the
    // window's sections), the chosen one: where the user is.
    for (QWidget* w = m_host->nextInFocusChain(); w && w != m_host; w = w->nextInFocusChain())
        if (m_host->isAncestorOf(w) && !isAncestorOf(w) && w != this && w->isVisible() && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus)) {
            (chosenBeside(w) ? chosenBeside(w) : w)->setFocus(Qt::TabFocusReason);
            return;
        }
}

void CoachMarkTour::placeControls() {
    placeCallout();
    m_skip->adjustSize();
    // Top right, unless a control highlighted there would lie under it: then bottom right.
    QRect skip(QPoint(width() - m_skip->width() - kSkipMargin, kSkipMargin), m_skip->size());
    if (skip.intersects(m_targetRect) || (m_callout && skip.intersects(m_callout->geometry())))
        skip.moveBottom(height() - 1 - kSkipMargin);
    m_skip->move(skip.topLeft());
    m_skip->raise();
    update();
}

QRect placeTourCallout(const QRect& target, const QSize& size, const QRect& area, TourAlign align, int gap,
                       int margin) {
    const QRect inside = area.adjusted(margin, margin, -margin, -margin);
    const auto clampInto = [&](int value, int low, int length) {
        return std::clamp(value, low, std::max(low, low + length - 1));
    };
    // The callout on one side: across that side it follows the target, kept inside the area.
    const auto onSide = [&](TourAlign side) {
        QPoint at;
        switch (side) {
        case TourAlign::right:
            at = QPoint(target.right() + 1 + gap, target.top());
            break;
        case TourAlign::left:
            at = QPoint(target.left() - gap - size.width(), target.top());
            break;
        case TourAlign::top:
            at = QPoint(target.center().x() - size.width() / 2, target.top() - gap - size.height());
            break;
        case TourAlign::bottom:
            at = QPoint(target.center().x() - size.width() / 2, target.bottom() + 1 + gap);
            break;
        }
        if (side == TourAlign::top || side == TourAlign::bottom)
            at.setX(clampInto(at.x(), inside.left(), inside.width() - size.width() + 1));
        else
            at.setY(clampInto(at.y(), inside.top(), inside.height() - size.height() + 1));
        return QRect(at, size);
    };
    const auto opposite = [](TourAlign side) {
        switch (side) {
        case TourAlign::top:
            return TourAlign::bottom;
        case TourAlign::bottom:
            return TourAlign::top;
        case TourAlign::left:
            return TourAlign::right;
        case TourAlign::right:
            break;
        }
        return TourAlign::left;
    };
    const bool vertical = align == TourAlign::top || align == TourAlign::bottom;
    const TourAlign order[] = {align, opposite(align), vertical ? TourAlign::right : TourAlign::bottom,
                               vertical ? TourAlign::left : TourAlign::top};
    for (TourAlign side : order) {
        const QRect placed = onSide(side);
        if (inside.contains(placed))
            return placed;
    }
    // No side has room (a control as large as the window): inside the window, covering as little of
    // the control as can be.
    QRect best;
    qint64 leastCovered = -1;
    for (TourAlign side : order) {
        QRect placed = onSide(side);
        placed.moveLeft(clampInto(placed.left(), inside.left(), inside.width() - size.width() + 1));
        placed.moveTop(clampInto(placed.top(), inside.top(), inside.height() - size.height() + 1));
        const QRect covered = placed.intersected(target);
        const qint64 coveredArea = qint64(covered.width()) * covered.height();
        if (leastCovered < 0 || coveredArea < leastCovered) {
            leastCovered = coveredArea;
            best = placed;
        }
    }
    return best;
}

void CoachMarkTour::placeCallout() {
    const TourTarget* target = m_controller->current();
    if (!m_callout || !target)
        return;
    m_callout->setGeometry(placeTourCallout(m_targetRect, m_callout->size(), rect(), target->align,
                                            int(TourTarget::kCalloutPadding), kEdgeMargin));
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
    const QRect shadowArea =
        m_callout && m_callout->isVisible()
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

void CoachMarkTour::keyPressEvent(QKeyEvent* event) {
    // Escape leaves the tour as "Skip" does; the keys of the screen underneath wait until it is over.
    if (event->key() == Qt::Key_Escape)
        m_controller->skip();
    event->accept();
}

bool CoachMarkTour::focusNextPrevChild(bool next) {
    // Tab goes round the step's title, "Next →" and "Skip", never to the screen underneath.
    QList<QWidget*> stops;
    if (m_callout)
        stops << m_callout->title() << m_callout->nextButton();
    stops << m_skip;
    const qsizetype at = stops.indexOf(QApplication::focusWidget());
    const qsizetype count = stops.size();
    const qsizetype to = at < 0 ? 0 : (at + (next ? 1 : count - 1)) % count;
    stops[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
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
