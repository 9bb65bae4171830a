#include "services/tour/tour_controller.h"

#include <QPointer>

TourController::TourController(std::vector<TourTarget> targets, std::function<void()> onFinish,
                               std::function<void()> onSkip, QObject* parent)
    : QObject(parent), m_targets(std::move(targets)), m_onFinish(std::move(onFinish)),
      m_onSkip(std::move(onSkip)) {}

const TourTarget* TourController::current() const {
    if (m_ended || m_index >= int(m_targets.size()))
        return nullptr;
    return &m_targets[size_t(m_index)];
}

void TourController::next() {
    if (m_ended)
        return;
    if (m_index + 1 >= int(m_targets.size())) {
        // Not every step was seen: the tour is due again when the screen shows all its controls.
        end(m_passedOver ? std::function<void()>() : m_onFinish);
        return;
    }
    ++m_index;
    emit stepChanged(m_index);
}

void TourController::passOver() {
    if (m_ended)
        return;
    m_passedOver = true;
    next();
}

void TourController::skip() {
    if (!m_ended)
        end(m_onSkip);
}

void TourController::end(std::function<void()> callback) {
    m_ended = true;
    QPointer<TourController> self(this); // the callback may close the overlay that owns this
    if (callback)
        callback();
    if (self)
        emit ended();
}
