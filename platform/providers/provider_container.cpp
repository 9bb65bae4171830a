/*
 * Builds, caches, invalidates and disposes the elements behind the providers. A read reaches
 * `ensureFresh`, which builds with a new `Ref`; `markDirty` carries an invalidation to the
 * dependents. Rebuilds of eager or listened-to elements wait until the outermost `Batch` closes
 * and `flush` runs, and coalescing ones can move on to a queued event-loop pass, `runDeferred`.
 * `m_dependents` and `m_dependencies` hold the same edges as raw pointers from both ends, so every
 * change has to update both.
 */
#include "platform/providers/provider_container.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QStringList>

#include <algorithm>
#include <functional>

// --- ElementBase ----------------------------------------------------------------------------------

void ElementBase::ensureFresh() {
    if (m_disposed)
        throw ProviderDisposedError(m_provider.name() + QStringLiteral(" was read after its container ended"));
    // Must come before the clean check: during a rebuild `m_built` is true and `m_dirty` already
    // false, so a cycle would otherwise return the old value unnoticed.
    if (m_building)
        throw ProviderCycleError(m_container.cycleText(*this));
    if (m_built && !m_dirty)
        return;
    if (m_container.isEnding())
        throw ProviderDisposedError(m_provider.name() + QStringLiteral(" was read while its container ended"));

    // Closes after the build state below is settled, so the flush it may start never sees this
    // element half built.
    ProviderContainer::Batch batch(m_container);
    m_building = true;
    m_dirty = false;
    m_container.pushBuilding(this);
    clearDependencies();
    if (m_ref)
        m_ref->alive = false;
    // Raised before `performBuild`, which hands the number to its asynchronous work: a result
    // started in generation 1 is dropped once generation 2 has begun.
    ++m_generation;
    m_ref = std::make_shared<RefState>(RefState{weak_from_this(), true});
    beforeBuild();
    Ref ref(m_ref);
    try {
        performBuild(ref);
    } catch (...) {
        // The failure is handed over as the element's result, so the steps below also run and the
        // next read does not build again.
        buildFailed(std::current_exception());
    }
    m_container.popBuilding();
    m_building = false;
    m_built = true;
    afterBuild();
    // Needs `m_building` false and `m_built` true first; otherwise `markDirty` would only set the
    // flag again or return early.
    if (m_invalidatedWhileBuilding) {
        m_invalidatedWhileBuilding = false;
        markDirty();
    }
}

// A first build always runs at once; only a rebuild may be put off. The caller must therefore
// check `isDirty` afterwards, as `settledState` does.
void ElementBase::requestFresh() {
    if (m_built && m_dirty && !m_disposed && coalescesRebuilds() && m_container.defersRebuilds()) {
        m_container.deferRebuild(weak_from_this());
        return;
    }
    ensureFresh();
}

void ElementBase::markDirty() {
    if (m_disposed)
        return;
    if (m_building) {
        m_invalidatedWhileBuilding = true;
        return;
    }
    if (!m_built || m_dirty)
        return;
    // Set before the callbacks and the walk, so that coming back here through another path ends at
    // the check above.
    m_dirty = true;
    // Clean-up belongs to the invalidation, not the rebuild: the old value's resources go even if
    // nobody reads the provider again.
    runDisposeCallbacks();
    std::vector<ElementBase*> dependents;
    for (const auto& [dependent, onState] : m_dependents)
        dependents.push_back(dependent);
    for (ElementBase* dependent : dependents)
        dependent->markDirty();
    if (m_provider.isEager() || hasListeners())
        m_container.scheduleRebuild(weak_from_this());
}

// Skips dependents added with `false`, such as those of `watchFuture`: they rebuild when this
// element is invalidated, not when its state changes.
void ElementBase::markStateDependentsDirty() {
    std::vector<ElementBase*> dependents;
    for (const auto& [dependent, onState] : m_dependents)
        if (onState)
            dependents.push_back(dependent);
    for (ElementBase* dependent : dependents)
        dependent->markDirty();
}

void ElementBase::disposeForGood() {
    if (m_disposed)
        return;
    // A dirty element already ran its callbacks when it was invalidated.
    if (m_built && !m_dirty)
        runDisposeCallbacks();
    else if (m_ref)
        m_ref->alive = false;
    m_disposed = true;
    clearDependencies();
    for (const auto& [dependent, onState] : m_dependents)
        std::erase(dependent->m_dependencies, this);
    m_dependents.clear();
    clearListeners();
    // No value will come, but waiting coroutines must still resume; `settledState` then throws to
    // them instead of leaving them suspended.
    wakeSettleWaiters();
}

void ElementBase::disposeWithDependents() {
    if (m_disposed)
        return;
    // A copy, because each dependent erases itself from `m_dependents` as it is disposed.
    // Dependents go first, while what they use still exists.
    std::vector<ElementBase*> dependents;
    for (const auto& [dependent, onState] : m_dependents)
        dependents.push_back(dependent);
    for (ElementBase* dependent : dependents)
        dependent->disposeWithDependents();
    disposeForGood();
}

void ElementBase::addDependent(ElementBase& dependent, bool onStateChange) {
    auto [it, inserted] = m_dependents.emplace(&dependent, onStateChange);
    // One edge per pair, and the stronger wish wins: adding with `false` and then `true` leaves
    // `true`, in either order.
    if (inserted)
        dependent.m_dependencies.push_back(this);
    else
        it->second = it->second || onStateChange;
}

void ElementBase::addDisposeCallback(std::function<void()> callback) { m_onDispose.push_back(std::move(callback)); }

void ElementBase::addSettleWaiter(std::function<void()> waiter) { m_settleWaiters.push_back(std::move(waiter)); }

void ElementBase::wakeSettleWaiters() {
    // Emptied first, so a waiter added during the loop waits for the next change.
    auto waiters = std::exchange(m_settleWaiters, {});
    for (auto& waiter : waiters)
        waiter();
}

void ElementBase::clearDependencies() {
    for (ElementBase* dependency : m_dependencies)
        dependency->m_dependents.erase(this);
    m_dependencies.clear();
}

void ElementBase::runDisposeCallbacks() {
    // The ref ends before the callbacks run, so a callback that uses it gets
    // `ProviderDisposedError`. One failing callback does not stop the rest.
    if (m_ref)
        m_ref->alive = false;
    auto callbacks = std::exchange(m_onDispose, {});
    for (auto& callback : callbacks) {
        try {
            callback();
        } catch (...) {
            m_container.reportError(std::current_exception());
        }
    }
}

// --- Ref ------------------------------------------------------------------------------------------

ElementBase& Ref::self() const {
    auto element = m_state->element.lock();
    if (!m_state->alive || !element)
        throw ProviderDisposedError(QStringLiteral("A ref was used after its provider was disposed or rebuilt"));
    // The container owns the element for as long as it is alive.
    return *element;
}

// Lets a coroutine ask after a wait whether its ref still works. It turns false at invalidation,
// before any rebuild.
bool Ref::mounted() const { return m_state->alive && !m_state->element.expired(); }

void Ref::invalidate(const ProviderBase& provider) { self().container().invalidate(provider); }

void Ref::onDispose(std::function<void()> callback) { self().addDisposeCallback(std::move(callback)); }

// --- ProviderContainer ----------------------------------------------------------------------------

ProviderContainer::ProviderContainer(std::vector<Override> overrides) {
    for (auto& o : overrides)
        m_overrides[o.target()] = o.build();
}

ProviderContainer::~ProviderContainer() {
    // From here on a callback that reads a provider without an element gets an error rather than
    // adding one. Resetting `m_alive` disarms a `runDeferred` call still in the event queue.
    m_disposing = true;
    m_alive.reset();
    std::vector<std::shared_ptr<ElementBase>> elements;
    for (auto& [provider, element] : m_elements)
        elements.push_back(element);
    for (auto& element : elements)
        element->disposeWithDependents();
    m_pending.clear();
    m_elements.clear();
}

std::shared_ptr<ElementBase> ProviderContainer::elementFor(const ProviderBase& provider) {
    // Keyed by address, so a provider must outlive the container. The element is only created
    // here; its first read builds it.
    if (auto it = m_elements.find(&provider); it != m_elements.end())
        return it->second;
    if (m_disposing)
        throw ProviderDisposedError(provider.name() + QStringLiteral(" was read while its container ended"));
    auto element = provider.createElement(*this);
    m_elements.emplace(&provider, element);
    return element;
}

std::shared_ptr<const void> ProviderContainer::findOverride(const void* target) const {
    auto it = m_overrides.find(target);
    return it == m_overrides.end() ? nullptr : it->second;
}

void ProviderContainer::invalidate(const ProviderBase& provider) {
    auto it = m_elements.find(&provider.invalidationTarget());
    if (it == m_elements.end())
        return; // never built: its first read builds it anyway
    // Holds rebuilds back until the whole chain is marked; one run midway could read a dependency
    // that is stale but not yet dirty.
    Batch batch(*this);
    it->second->markDirty();
}

bool ProviderContainer::isBuilt(const ProviderBase& provider) const {
    auto it = m_elements.find(&provider);
    return it != m_elements.end() && it->second->isBuilt() && !it->second->isDirty();
}

QString ProviderContainer::cycleText(const ElementBase& element) const {
    QStringList names;
    // With X, A, B being built and B reading A, the text starts at A: "A -> B -> A".
    auto start = std::find(m_building.begin(), m_building.end(), &element);
    for (auto it = start; it != m_building.end(); ++it)
        names << (*it)->provider().name();
    names << element.provider().name();
    return QStringLiteral("Provider cycle: ") + names.join(QStringLiteral(" -> "));
}

void ProviderContainer::reportError(std::exception_ptr error) const {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        qWarning("Provider callback failed: %s", e.what());
    } catch (...) {
        qWarning("Provider callback failed");
    }
}

void ProviderContainer::flush() {
    // A batch closing inside a rebuild ends up here again; the running loop picks up what it
    // queued.
    if (m_flushing || m_disposing)
        return;
    m_flushing = true;
    while (!m_pending.empty()) {
        auto element = m_pending.front().lock();
        m_pending.pop_front();
        if (!element || element->isDisposed() || !element->isDirty())
            continue;
        if (!element->provider().isEager() && !element->hasListeners())
            continue;
        if (element->coalescesRebuilds() && defersRebuilds()) {
            deferRebuild(element);
            continue;
        }
        // Runs from the destructor of `Batch`, which no exception may leave.
        try {
            element->ensureFresh(); // a failed build keeps its error as its value
        } catch (...) {
            reportError(std::current_exception());
        }
    }
    m_flushing = false;
}

bool ProviderContainer::defersRebuilds() const {
    // Within the deferred pass rebuilds run at once, or they would be posted again without end.
    // Without an application there is no event loop to post to.
    return !m_runningDeferred && !m_disposing && QCoreApplication::instance() != nullptr;
}

void ProviderContainer::deferRebuild(std::weak_ptr<ElementBase> element) {
    m_deferred.push_back(std::move(element));
    // One posted call serves the whole queue. An element queued twice is rebuilt once, as the
    // second entry finds it clean.
    if (m_deferredPosted)
        return;
    m_deferredPosted = true;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, alive = std::weak_ptr<int>(m_alive)] {
            if (!alive.expired())
                runDeferred();
        },
        Qt::QueuedConnection);
}

void ProviderContainer::runDeferred() {
    m_deferredPosted = false;
    if (m_disposing)
        return;
    m_runningDeferred = true;
    {
        // The inner scope closes the batch while `m_runningDeferred` is still true, so its flush
        // rebuilds coalescing elements now instead of posting another pass.
        Batch batch(*this);
        const auto elements = std::exchange(m_deferred, {});
        for (const auto& weak : elements) {
            auto element = weak.lock();
            if (!element || element->isDisposed() || !element->isDirty())
                continue; // gone, or rebuilt meanwhile (earlier in this pass, or by a synchronous read)
            // Settle waiters count as readers here: skipping the rebuild would leave their
            // coroutines suspended.
            if (!element->provider().isEager() && !element->hasListeners() && !element->hasSettleWaiters())
                continue; // nobody watches it any more: its next read builds it
            try {
                element->ensureFresh();
            } catch (...) {
                reportError(std::current_exception());
            }
        }
    }
    m_runningDeferred = false;
}

ProviderContainer::Batch::Batch(ProviderContainer& container) : m_container(container) { ++m_container.m_depth; }

ProviderContainer::Batch::~Batch() {
    // Only the outermost batch flushes: closing from depth 2 to 1 does nothing, from 1 to 0 starts
    // the rebuilds.
    if (--m_container.m_depth == 0)
        m_container.flush();
}
