#pragma once

#include "services/tour/tour_target.h"

#include <QObject>

#include <functional>
#include <vector>

// Steps through a guided tour's targets in order. Passing the last step finishes the tour; skipping
// ends it at any step. A step passed over unseen (its control is missing) keeps the tour from
// finishing: it then ends without either callback and stays due. It ends once; afterwards nothing
// changes.
class TourController : public QObject {
    Q_OBJECT
  public:
    TourController(std::vector<TourTarget> targets, std::function<void()> onFinish,
                   std::function<void()> onSkip, QObject* parent = nullptr);

    const std::vector<TourTarget>& targets() const { return m_targets; }
    int currentIndex() const { return m_index; }
    const TourTarget* current() const;
    bool isRunning() const { return !m_ended; }

    // To the next step; past the last one the tour is finished, or ends unfinished when a step was passed
    // over.
    void next();
    // Past the current step without showing it.
    void passOver();
    void skip();

  signals:
    void stepChanged(int index);
    // Finished or skipped.
    void ended();

  private:
    void end(std::function<void()> callback);

    std::vector<TourTarget> m_targets;
    std::function<void()> m_onFinish;
    std::function<void()> m_onSkip;
    int m_index = 0;
    bool m_ended = false;
    bool m_passedOver = false;
};
