#pragma once

#include "platform/providers/async_value.h"
#include "platform/providers/provider_container.h"

// The element of an asynchronous provider: a build starts as loading (keeping what was known), and a
// failure becomes the value's error rather than an exception on read.
template <class T, class Result>
class AsyncElement : public ElementOf<AsyncValue<T>> {
public:
    using Build = std::function<Result(Ref&)>;

    AsyncElement(ProviderContainer& container, const ProviderBase& provider, Build build)
        : ElementOf<AsyncValue<T>>(container, provider), m_build(std::move(build)) {}

protected:
    void startLoading() {
        this->setBuiltState(this->m_state ? AsyncValue<T>::reloading(*this->m_state) : AsyncValue<T>::loading());
    }
    void buildFailed(std::exception_ptr error) override { this->setBuiltState(failed(error)); }
    AsyncValue<T> failed(std::exception_ptr error) const {
        if (this->m_state && this->m_state->hasValue())
            return AsyncValue<T>::error(error, *this->m_state->valueOrNull());
        return AsyncValue<T>::error(error);
    }

    Build m_build;
};
