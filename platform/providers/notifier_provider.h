#pragma once

#include "platform/providers/provider.h"
#include "platform/providers/state_notifier.h"

#include <stdexcept>

// A notifier provider: builds a StateNotifier; watching it gives the notifier's current state and
// rebuilds on every change, `notifier()` reaches the notifier itself. The notifier is disposed with
// its build.
//
//     NotifierProvider<CounterNotifier> counterProvider{
//         [](Ref&) { return std::make_shared<CounterNotifier>(); }, {.name = "counterProvider"}};
template <class N>
class NotifierProvider : public ProviderOf<typename N::State> {
public:
    using State = typename N::State;
    using Build = std::function<std::shared_ptr<N>(Ref&)>;

    NotifierProvider(Build build, ProviderOptions options = {})
        : ProviderOf<State>(options),
          m_notifier(disposingWith(std::move(build)), {options.name + QStringLiteral(".notifier"), false}) {}

    const Provider<std::shared_ptr<N>>& notifier() const { return m_notifier; }

    Override overrideWith(Build build) const { return m_notifier.overrideWith(disposingWith(std::move(build))); }
    // An existing notifier: it belongs to the caller and is not disposed by the container.
    Override overrideWithValue(std::shared_ptr<N> notifier) const { return m_notifier.overrideWithValue(std::move(notifier)); }

    const ProviderBase& invalidationTarget() const override { return m_notifier; }

    std::shared_ptr<ElementBase> createElement(ProviderContainer& container) const override {
        return std::make_shared<Element>(container, *this);
    }

private:
    static Build disposingWith(Build build) {
        return [build = std::move(build)](Ref& ref) {
            std::shared_ptr<N> notifier = build(ref);
            if (notifier)
                ref.onDispose([weak = std::weak_ptr<N>(notifier)] {
                    if (auto n = weak.lock())
                        n->dispose();
                });
            return notifier;
        };
    }

    // Mirrors the notifier's state; rebuilt when the notifier is replaced.
    class Element : public ElementOf<State> {
    public:
        Element(ProviderContainer& container, const NotifierProvider& provider)
            : ElementOf<State>(container, provider), m_provider(provider) {}

    protected:
        void performBuild(Ref& ref) override {
            std::shared_ptr<N> notifier = ref.watch(m_provider.m_notifier);
            if (!notifier)
                throw std::logic_error(m_provider.name().toStdString() + " built no notifier");
            auto handle = std::make_shared<Subscription>(
                notifier->addListener([weak = this->weak_from_this(), generation = this->generation()](const State& s) {
                    ElementOf<State>::deliver(weak, generation, s);
                }));
            ref.onDispose([handle] { handle->cancel(); });
            this->setBuiltState(notifier->state());
        }

    private:
        const NotifierProvider& m_provider;
    };

    Provider<std::shared_ptr<N>> m_notifier;
};
