#pragma once

#include "platform/providers/provider_container.h"

// A value provider: one object built on first read and cached until something it watches changes or
// it is invalidated.
//
//     Provider<std::shared_ptr<Clock>> clockProvider{[](Ref&) { return SystemClock::shared(); },
//                                                    {.name = "clockProvider"}};
template <class T>
class Provider : public BuildingProvider<T, T> {
public:
    using Build = typename BuildingProvider<T, T>::Build;

    Provider(Build build, ProviderOptions options = {}) : BuildingProvider<T, T>(std::move(build), std::move(options)) {}

    Override overrideWithValue(T value) const {
        return this->overrideWith([value](Ref&) { return value; });
    }

    std::shared_ptr<ElementBase> createElement(ProviderContainer& container) const override {
        return std::make_shared<Element>(container, *this, this->resolveBuild(container));
    }

private:
    class Element : public ElementOf<T> {
    public:
        Element(ProviderContainer& container, const ProviderBase& provider, Build build)
            : ElementOf<T>(container, provider), m_build(std::move(build)) {}

    protected:
        void performBuild(Ref& ref) override { this->setBuiltState(m_build(ref)); }

    private:
        Build m_build;
    };
};
