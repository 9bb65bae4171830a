#pragma once

#include "platform/async/clock.h"
#include "services/toast/toast_service.h"

#include <QObject>

#include <memory>
#include <optional>

// Which toast a window shows and for how long. One toast at a time: a new one replaces the shown one at
// once. A toast without an action goes when its duration has passed; one with an action stays until its
// action is pressed or another toast replaces it. The toast overlay draws what this holds.
class ToastController : public QObject, public ToastService {
    Q_OBJECT
  public:
    explicit ToastController(std::shared_ptr<TimerFactory> timers, QObject* parent = nullptr);
    ~ToastController() override;

    void present(ToastRequest request) override;

    const std::optional<ToastRequest>& current() const { return m_current; }
    // Runs the shown toast's action, then removes the toast.
    void pressAction();
    void dismiss();

  signals:
    // The shown toast changed: a new one, or none.
    void changed();

  private:
    std::shared_ptr<TimerFactory> m_timers;
    std::optional<ToastRequest> m_current;
    std::unique_ptr<TimerHandle> m_expiry;
};
