#pragma once

#include "platform/async/subscription.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// Stops delivery to its listener when cancelled or destroyed.
using StreamSubscription = Subscription;

// A stream of states that remembers the latest one: a new listener receives it at once,
// then every later state in order.
template <typename T> class StateStream {
  public:
    using Listener = std::function<void(const T&)>;

    StateStream() : m_listeners(std::make_shared<Listeners>()) {}

    const std::optional<T>& latest() const { return m_latest; }

    [[nodiscard]] StreamSubscription listen(Listener listener) {
        const int id = ++m_listeners->nextId;
        auto shared = std::make_shared<Listener>(std::move(listener));
        m_listeners->byId.emplace(id, shared);
        if (m_latest)
            (*shared)(*m_latest);
        std::weak_ptr<Listeners> weak = m_listeners;
        return StreamSubscription([weak, id] {
            if (auto listeners = weak.lock())
                listeners->byId.erase(id);
        });
    }

    void add(T state) {
        m_latest = std::move(state);
        const T current = *m_latest; // a listener may add the next state while this one is delivered
        std::vector<std::pair<int, std::shared_ptr<Listener>>> snapshot(m_listeners->byId.begin(),
                                                                        m_listeners->byId.end());
        for (const auto& [id, listener] : snapshot)
            if (m_listeners->byId.count(id))
                (*listener)(current);
    }

  private:
    struct Listeners {
        int nextId = 0;
        std::map<int, std::shared_ptr<Listener>> byId;
    };
    std::optional<T> m_latest;
    std::shared_ptr<Listeners> m_listeners;
};
