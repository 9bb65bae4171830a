#pragma once

#include "platform/providers/state_notifier.h"

#include <memory>

// A provider-graph notifier over a notifier of the services layer that tells one listener of its
// changes: the graph's listeners follow every change, and `inner()` is what the services hold.
template <class Inner, class S>
class MirroredNotifier : public StateNotifier<S> {
  public:
    explicit MirroredNotifier(std::shared_ptr<Inner> inner) : StateNotifier<S>(S(inner->state())), m_inner(std::move(inner)) {
        m_inner->setOnChanged([this](const auto& value) { this->setState(S(value)); });
    }
    ~MirroredNotifier() override { m_inner->setOnChanged({}); }

    const std::shared_ptr<Inner>& inner() const { return m_inner; }

  protected:
    void onDisposed() override { m_inner->setOnChanged({}); }

  private:
    std::shared_ptr<Inner> m_inner;
};
