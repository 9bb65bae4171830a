#pragma once

#include "platform/providers/async_element.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>

// A future provider: the result of an asynchronous computation as an AsyncValue. While it recomputes
// it is loading with the previous value kept; a computation that ends after a newer one started, or
// after the provider was disposed, is dropped.
//
//     FutureProvider<QList<Task>> backlogProvider{[](Ref& ref) -> QCoro::Task<QList<Task>> {
//         ref.watch(dashboardRefreshProvider);
//         co_return co_await ref.read(taskServiceProvider)->getBacklog();
//     }, {.name = "backlogTasksProvider"}};
template <class T>
class FutureProvider : public BuildingProvider<AsyncValue<T>, QCoro::Task<T>> {
public:
    using Build = typename BuildingProvider<AsyncValue<T>, QCoro::Task<T>>::Build;

    FutureProvider(Build build, ProviderOptions options = {})
        : BuildingProvider<AsyncValue<T>, QCoro::Task<T>>(std::move(build), std::move(options)) {}

    std::shared_ptr<ElementBase> createElement(ProviderContainer& container) const override {
        return std::make_shared<Element>(container, *this, this->resolveBuild(container));
    }

private:
    class Element : public AsyncElement<T, QCoro::Task<T>> {
    public:
        using AsyncElement<T, QCoro::Task<T>>::AsyncElement;

        bool coalescesRebuilds() const override { return true; }

    protected:
        void performBuild(Ref& ref) override {
            this->startLoading();
            run(this->weak_from_this(), this->generation(), ref, this->m_build);
        }

    private:
        // Owns the ref and the builder for as long as the computation runs, so the builder's coroutine
        // may keep using both across its waits.
        static QCoro::Task<void> run(std::weak_ptr<ElementBase> weak, std::uint64_t generation, Ref ref, Build build) {
            std::optional<T> value;
            std::exception_ptr error;
            try {
                value.emplace(co_await build(ref));
            } catch (...) {
                error = std::current_exception();
            }
            publish(weak, generation, std::move(value), error);
        }
        // Kept out of the coroutine body: no owning locals live across its suspension points.
        static void publish(const std::weak_ptr<ElementBase>& weak, std::uint64_t generation, std::optional<T> value,
                            std::exception_ptr error) {
            auto element = weak.lock();
            if (!element || !element->accepts(generation))
                return; // superseded or disposed meanwhile
            auto& self = static_cast<Element&>(*element);
            self.setState(value ? AsyncValue<T>::data(std::move(*value)) : self.failed(error));
        }
    };
};

namespace provider_detail {

// Suspends until the element's state changes or it is disposed; resumes from the event loop so the
// graph is never re-entered from inside a state change. Not an aggregate on purpose: g++ 12 destroys
// the members of a brace-initialised aggregate awaiter twice.
class SettleAwaiter {
public:
    explicit SettleAwaiter(std::weak_ptr<ElementBase> element) : element(std::move(element)) {}
    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> handle) {
        auto e = element.lock();
        if (!e || e->isDisposed())
            return false;
        e->addSettleWaiter([handle] {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        });
        return true;
    }
    void await_resume() const noexcept {}

private:
    std::weak_ptr<ElementBase> element;
};

// The settled state of the element, or nothing while it is still loading.
template <class T>
std::optional<AsyncValue<T>> settledState(const std::weak_ptr<ElementBase>& weak) {
    auto element = weak.lock();
    if (!element || element->isDisposed())
        throw ProviderDisposedError(QStringLiteral("An awaited provider was disposed"));
    auto& typed = static_cast<ElementOf<AsyncValue<T>>&>(*element);
    typed.requestFresh(); // one invalidated meanwhile recomputes, at the latest in the next pass
    if (typed.isDirty())
        return std::nullopt; // its value is out of date until then
    AsyncValue<T> state = typed.readState();
    if (state.isLoading())
        return std::nullopt;
    return state;
}

template <class T>
QCoro::Task<T> awaitSettled(std::weak_ptr<ElementBase> weak) {
    std::optional<AsyncValue<T>> state;
    SettleAwaiter settled(weak); // holds no strong reference across the wait
    while (!(state = settledState<T>(weak)))
        co_await settled;
    co_return std::move(*state).takeValue(); // a copy of the element's value already
}

} // namespace provider_detail

template <class T>
QCoro::Task<T> Ref::watchFuture(const FutureProvider<T>& provider) {
    ElementBase& me = self();
    std::shared_ptr<ElementOf<AsyncValue<T>>> element;
    {
        ProviderContainer::Batch batch(me.container());
        element = me.container().elementFor(provider);
        element->requestFresh();
        element->addDependent(self(), false); // rebuilt with it, not on its settling
    }
    return provider_detail::awaitSettled<T>(element);
}

template <class T>
QCoro::Task<T> ProviderContainer::readFuture(const FutureProvider<T>& provider) {
    std::shared_ptr<ElementOf<AsyncValue<T>>> element;
    {
        Batch batch(*this);
        element = elementFor(provider);
        element->requestFresh();
    }
    return provider_detail::awaitSettled<T>(element);
}

template <class T>
QCoro::Task<T> Ref::readFuture(const FutureProvider<T>& provider) {
    return self().container().readFuture(provider);
}
