#pragma once

#include "platform/providers/value_equality.h"

#include "platform/providers/provider_base.h"
#include "platform/providers/provider_errors.h"

#include <QCoroTask>

#include <concepts>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

template <class T> class FutureProvider;

// The liveness of one build of one element: a Ref is valid while its build is the current one.
struct RefState {
    std::weak_ptr<ElementBase> element;
    bool alive = true;
};

// The live state of one provider inside one container: its value, what it watches, who watches it,
// its disposal callbacks. Elements live as long as their container; nothing is disposed for lack of
// listeners.
class ElementBase : public std::enable_shared_from_this<ElementBase> {
  public:
    ElementBase(ProviderContainer& container, const ProviderBase& provider)
        : m_container(container), m_provider(provider) {}
    virtual ~ElementBase() = default;
    ElementBase(const ElementBase&) = delete;
    ElementBase& operator=(const ElementBase&) = delete;

    const ProviderBase& provider() const { return m_provider; }
    ProviderContainer& container() const { return m_container; }
    std::uint64_t generation() const { return m_generation; }
    bool isBuilt() const { return m_built; }
    bool isDirty() const { return m_dirty; }
    bool isBuilding() const { return m_building; }
    bool isDisposed() const { return m_disposed; }
    // Whether a result of build `generation` may still be published: later builds and disposal drop it.
    bool accepts(std::uint64_t generation) const {
        return !m_disposed && !m_dirty && m_generation == generation;
    }

    // Builds when never built or dirty. Throws ProviderCycleError when it is already being built.
    void ensureFresh();
    // What a waiting reader asks for: like ensureFresh, except that a dirty element that coalesces its
    // rebuilds is rebuilt in the container's next pass rather than now.
    void requestFresh();
    // Whether its rebuilds wait for the end of the event loop's turn, so that several invalidations in one
    // turn (a burst of refresh-counter increments) cost one rebuild. Asynchronous read models do.
    virtual bool coalescesRebuilds() const { return false; }
    // The value no longer holds: disposal callbacks run now, every dependent follows, and the element
    // is rebuilt on its next read (at once when eager or listened to).
    void markDirty();
    // End of the container: this element after everything that depends on it.
    void disposeWithDependents();

    // `dependent` is rebuilt when this element is invalidated, and also on every change of its value
    // when `onStateChange` (a watch of the value rather than of its future).
    void addDependent(ElementBase& dependent, bool onStateChange);
    void addDisposeCallback(std::function<void()> callback);
    // Called once at the next change of state or at disposal.
    void addSettleWaiter(std::function<void()> waiter);
    bool hasSettleWaiters() const { return !m_settleWaiters.empty(); }

    virtual bool hasListeners() const = 0;
    virtual void removeListener(std::uint64_t id) = 0;

  protected:
    virtual void performBuild(Ref& ref) = 0;
    virtual void beforeBuild() = 0;
    virtual void afterBuild() = 0;
    virtual void buildFailed(std::exception_ptr error) = 0;
    virtual void clearListeners() = 0;

    void markStateDependentsDirty();
    void wakeSettleWaiters();

  private:
    void disposeForGood();
    void clearDependencies();
    void runDisposeCallbacks();

    ProviderContainer& m_container;
    const ProviderBase& m_provider;
    std::uint64_t m_generation = 0;
    bool m_built = false;
    bool m_dirty = false;
    bool m_building = false;
    bool m_disposed = false;
    bool m_invalidatedWhileBuilding = false;
    std::shared_ptr<RefState> m_ref;
    std::map<ElementBase*, bool> m_dependents; // dependent -> also on state changes
    std::vector<ElementBase*> m_dependencies;
    std::vector<std::function<void()>> m_onDispose;
    std::vector<std::function<void()>> m_settleWaiters;
};

// An element holding a value of type S.
template <class S> class ElementOf : public ElementBase {
  public:
    using Listener = std::function<void(const std::optional<S>& previous, const S& next)>;
    using ElementBase::ElementBase;

    // The value; a failed build rethrows its error.
    S readState() const {
        if (m_error)
            std::rethrow_exception(m_error);
        return *m_state;
    }
    const std::optional<S>& stateIfAny() const { return m_state; }
    bool hasError() const { return m_error != nullptr; }

    std::uint64_t addListener(Listener listener) {
        const std::uint64_t id = m_nextListenerId++;
        m_listeners.emplace(id, std::move(listener));
        return id;
    }
    void removeListener(std::uint64_t id) override { m_listeners.erase(id); }
    bool hasListeners() const override { return !m_listeners.empty(); }

    // A new value outside a build (an async result, a notifier's change): dependents and listeners follow.
    void setState(S next);
    // Publishes `next` only while build `generation` is still the current one.
    static void deliver(const std::weak_ptr<ElementBase>& element, std::uint64_t generation, S next) {
        if (auto e = element.lock(); e && e->accepts(generation))
            static_cast<ElementOf<S>&>(*e).setState(std::move(next));
    }

  protected:
    void setBuiltState(S state) {
        m_state = std::move(state);
        m_error = nullptr;
    }
    void beforeBuild() override {
        m_previous = m_state;
        m_error = nullptr;
    }
    void afterBuild() override;
    void buildFailed(std::exception_ptr error) override { m_error = std::move(error); }
    void clearListeners() override { m_listeners.clear(); }

    static bool changed(const std::optional<S>& previous, const S& next) {
        if constexpr (ComparableProviderValue<S>)
            return !previous || !(*previous == next);
        else
            return true;
    }
    void notifyListeners(const std::optional<S>& previous, const S& next);

    std::optional<S> m_state;
    std::exception_ptr m_error;

  private:
    std::optional<S> m_previous;
    std::map<std::uint64_t, Listener> m_listeners;
    std::uint64_t m_nextListenerId = 1;
};

// Stops a listen when closed or destroyed. Safe to outlive its container.
class ProviderSubscription {
  public:
    ProviderSubscription() = default;
    ProviderSubscription(std::weak_ptr<ElementBase> element, std::uint64_t id)
        : m_element(std::move(element)), m_id(id) {}
    ProviderSubscription(ProviderSubscription&& other) noexcept { *this = std::move(other); }
    ProviderSubscription& operator=(ProviderSubscription&& other) noexcept {
        if (this != &other) {
            close();
            m_element = std::move(other.m_element);
            m_id = other.m_id;
            other.m_element.reset();
        }
        return *this;
    }
    ~ProviderSubscription() { close(); }
    void close() {
        if (auto e = m_element.lock())
            e->removeListener(m_id);
        m_element.reset();
    }

  private:
    std::weak_ptr<ElementBase> m_element;
    std::uint64_t m_id = 0;
};

// What a builder receives: the way to reach other providers while it builds, and afterwards from the
// work it started. Copy it (never keep a reference) into callbacks that run later; once its build is
// replaced or disposed every use throws ProviderDisposedError.
class Ref {
  public:
    explicit Ref(std::shared_ptr<RefState> state) : m_state(std::move(state)) {}

    // Reads `provider` and rebuilds this one whenever it changes.
    template <class S> S watch(const ProviderOf<S>& provider);
    // Reads `provider` once, without depending on it.
    template <class S> S read(const ProviderOf<S>& provider);
    // Waits for the value of an asynchronous provider; this one is rebuilt when that one is rebuilt.
    template <class T> QCoro::Task<T> watchFuture(const FutureProvider<T>& provider);
    // Waits for the value of an asynchronous provider once, without depending on it.
    template <class T> QCoro::Task<T> readFuture(const FutureProvider<T>& provider);
    // Calls `listener` on every change of `provider` for as long as this build lasts.
    template <class S>
    void listen(const ProviderOf<S>& provider, typename ElementOf<S>::Listener listener,
                bool fireImmediately = false);

    void invalidate(const ProviderBase& provider);
    void onDispose(std::function<void()> callback);
    bool mounted() const;

  private:
    ElementBase& self() const;
    std::shared_ptr<RefState> m_state;
};

// Holds the elements of every provider used in one scope (the whole run in the application; one test
// in the tests) and the overrides in force there.
class ProviderContainer {
  public:
    explicit ProviderContainer(std::vector<Override> overrides = {});
    ~ProviderContainer();
    ProviderContainer(const ProviderContainer&) = delete;
    ProviderContainer& operator=(const ProviderContainer&) = delete;

    template <class S> S read(const ProviderOf<S>& provider);
    template <class T> QCoro::Task<T> readFuture(const FutureProvider<T>& provider);
    // Builds `provider` when needed and calls `listener` on each later change of its value.
    template <class S>
    [[nodiscard]] ProviderSubscription listen(const ProviderOf<S>& provider,
                                              typename ElementOf<S>::Listener listener,
                                              bool fireImmediately = false);
    void invalidate(const ProviderBase& provider);
    bool isBuilt(const ProviderBase& provider) const;
    // Expires with the container: a coroutine that uses it after a wait checks this first.
    std::weak_ptr<const void> aliveToken() const { return m_alive; }

    // --- used by elements and refs ---------------------------------------------------------------

    // Groups graph changes: eager rebuilds run when the outermost batch ends.
    class Batch {
      public:
        explicit Batch(ProviderContainer& container);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

      private:
        ProviderContainer& m_container;
    };

    template <class S> std::shared_ptr<ElementOf<S>> elementFor(const ProviderOf<S>& provider) {
        return std::static_pointer_cast<ElementOf<S>>(elementFor(static_cast<const ProviderBase&>(provider)));
    }
    std::shared_ptr<ElementBase> elementFor(const ProviderBase& provider);
    std::shared_ptr<const void> findOverride(const void* target) const;
    void pushBuilding(ElementBase* element) { m_building.push_back(element); }
    void popBuilding() { m_building.pop_back(); }
    QString cycleText(const ElementBase& element) const;
    void scheduleRebuild(std::weak_ptr<ElementBase> element) { m_pending.push_back(std::move(element)); }
    // Whether a coalescing rebuild asked for now waits for the next pass: not while that pass runs (what it
    // rebuilds is built at once, each once), nor without an event loop to run the pass.
    bool defersRebuilds() const;
    // Rebuilds the element in the next pass, which runs once the event loop has finished its present turn.
    void deferRebuild(std::weak_ptr<ElementBase> element);
    // Failures of disposal callbacks and listeners: a warning on the console.
    void reportError(std::exception_ptr error) const;
    bool isEnding() const { return m_disposing; }

  private:
    void flush();
    // The pass of the coalesced rebuilds: each element still dirty and still watched (listened to, eager,
    // or awaited by a reader) is rebuilt once.
    void runDeferred();

    std::map<const void*, std::shared_ptr<const void>> m_overrides;
    std::unordered_map<const ProviderBase*, std::shared_ptr<ElementBase>> m_elements;
    std::vector<ElementBase*> m_building;
    std::deque<std::weak_ptr<ElementBase>> m_pending;
    std::vector<std::weak_ptr<ElementBase>> m_deferred;
    bool m_deferredPosted = false;
    bool m_runningDeferred = false;
    // Expires with the container; the posted pass checks it.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    int m_depth = 0;
    bool m_flushing = false;
    bool m_disposing = false;
};

// --- template definitions -------------------------------------------------------------------------

template <class S, class Result>
typename BuildingProvider<S, Result>::Build
BuildingProvider<S, Result>::resolveBuild(const ProviderContainer& container) const {
    if (auto own = container.findOverride(this))
        return *static_cast<const Build*>(own.get());
    if (m_familyKey)
        if (auto family = container.findOverride(m_familyKey))
            return m_bindFamilyBuild(family);
    return m_build;
}

template <class S> void ElementOf<S>::afterBuild() {
    std::optional<S> previous = std::move(m_previous);
    m_previous.reset();
    wakeSettleWaiters();
    if (!m_error && m_state && changed(previous, *m_state))
        notifyListeners(previous, *m_state);
}

template <class S> void ElementOf<S>::setState(S next) {
    if (isDisposed())
        return;
    if (isBuilding()) { // a result that came back before its build ended is simply the built value
        setBuiltState(std::move(next));
        return;
    }
    ProviderContainer::Batch batch(container());
    std::optional<S> previous = std::move(m_state);
    m_state = std::move(next);
    m_error = nullptr;
    wakeSettleWaiters();
    if (!changed(previous, *m_state))
        return;
    markStateDependentsDirty();
    const S current = *m_state;
    notifyListeners(previous, current);
}

template <class S> void ElementOf<S>::notifyListeners(const std::optional<S>& previous, const S& next) {
    std::vector<std::uint64_t> ids;
    for (const auto& [id, listener] : m_listeners)
        ids.push_back(id);
    for (std::uint64_t id : ids) {
        auto it = m_listeners.find(id);
        if (it == m_listeners.end())
            continue;
        Listener listener = it->second; // a listener may close itself
        try {
            listener(previous, next);
        } catch (...) {
            container().reportError(std::current_exception());
        }
    }
}

template <class S> S Ref::watch(const ProviderOf<S>& provider) {
    ElementBase& me = self();
    ProviderContainer::Batch batch(me.container());
    auto element = me.container().elementFor(provider);
    element->ensureFresh();
    element->addDependent(self(), true);
    return element->readState();
}

template <class S> S Ref::read(const ProviderOf<S>& provider) {
    return self().container().read(provider);
}

template <class S>
void Ref::listen(const ProviderOf<S>& provider, typename ElementOf<S>::Listener listener,
                 bool fireImmediately) {
    ElementBase& me = self();
    auto subscription = std::make_shared<ProviderSubscription>(
        me.container().listen(provider, std::move(listener), fireImmediately));
    me.addDisposeCallback([subscription] { subscription->close(); });
}

template <class S> S ProviderContainer::read(const ProviderOf<S>& provider) {
    Batch batch(*this);
    auto element = elementFor(provider);
    element->ensureFresh();
    return element->readState();
}

template <class S>
ProviderSubscription ProviderContainer::listen(const ProviderOf<S>& provider,
                                               typename ElementOf<S>::Listener listener,
                                               bool fireImmediately) {
    Batch batch(*this);
    auto element = elementFor(provider);
    element->ensureFresh();
    if (fireImmediately && element->stateIfAny() && !element->hasError()) {
        try {
            const S current = element->readState();
            listener(std::nullopt, current);
        } catch (...) {
            reportError(std::current_exception());
        }
    }
    return ProviderSubscription(element, element->addListener(std::move(listener)));
}
