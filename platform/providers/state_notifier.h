#pragma once

#include "platform/providers/value_equality.h"

#include "platform/async/subscription.h"

#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

// The part of a state notifier that does not depend on its state type. Notifiers are held by
// shared_ptr so that their asynchronous operations can keep them alive across a wait.
class StateNotifierBase : public std::enable_shared_from_this<StateNotifierBase> {
public:
    virtual ~StateNotifierBase() = default;
    bool mounted() const { return !m_disposed; }
    // After this the state no longer changes and no listener is called.
    void dispose() {
        if (m_disposed)
            return;
        m_disposed = true;
        onDisposed();
    }

protected:
    virtual void onDisposed() {}
    // A strong reference for the length of an asynchronous operation (empty for a notifier not held
    // by shared_ptr).
    std::shared_ptr<StateNotifierBase> keepAlive() { return weak_from_this().lock(); }

private:
    bool m_disposed = false;
};

// Holds one immutable state value and tells its listeners when a different value is set.
template <class S>
class StateNotifier : public StateNotifierBase {
public:
    using State = S;

    explicit StateNotifier(S initial) : m_state(std::move(initial)) {}

    const S& state() const { return m_state; }

    [[nodiscard]] Subscription addListener(std::function<void(const S&)> listener) {
        const std::uint64_t id = m_listeners->nextId++;
        m_listeners->callbacks.emplace(id, std::move(listener));
        std::weak_ptr<Listeners> weak = m_listeners;
        return Subscription([weak, id] {
            if (auto listeners = weak.lock())
                listeners->callbacks.erase(id);
        });
    }

protected:
    void setState(S next) {
        if (!mounted())
            return;
        if constexpr (ComparableProviderValue<S>)
            if (next == m_state)
                return;
        m_state = std::move(next);
        std::vector<std::uint64_t> ids;
        for (const auto& [id, callback] : m_listeners->callbacks)
            ids.push_back(id);
        const auto self = keepAlive(); // a listener may drop the last owner
        const S current = m_state;
        for (std::uint64_t id : ids) {
            auto it = m_listeners->callbacks.find(id);
            if (it == m_listeners->callbacks.end())
                continue;
            auto callback = it->second;
            callback(current);
            if (!mounted())
                return;
        }
    }

private:
    struct Listeners {
        std::map<std::uint64_t, std::function<void(const S&)>> callbacks;
        std::uint64_t nextId = 1;
    };
    S m_state;
    std::shared_ptr<Listeners> m_listeners = std::make_shared<Listeners>();
};
