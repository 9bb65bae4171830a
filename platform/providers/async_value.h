#pragma once

#include "platform/providers/value_equality.h"
#include "utils/user_facing_error.h"

#include <QString>

#include <concepts>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

// The state of an asynchronous read model: loading, data or error. While it recomputes it stays
// "loading" but keeps the previous value (and error), so screens can keep showing what they had.
// Copies of a state share its value: a read model of thousands of records is not copied each time the
// container keeps, compares or hands on its state; only a reader that takes the value gets its own.
template <class T>
class AsyncValue {
public:
    AsyncValue() = default; // loading, nothing known yet

    static AsyncValue loading() { return AsyncValue(); }
    static AsyncValue data(T value) {
        AsyncValue v;
        v.m_loading = false;
        v.m_value = std::make_shared<T>(std::move(value));
        return v;
    }
    static AsyncValue error(std::exception_ptr error, std::optional<T> previous = std::nullopt) {
        AsyncValue v;
        v.m_loading = false;
        v.m_error = std::move(error);
        if (previous)
            v.m_value = std::make_shared<T>(std::move(*previous));
        return v;
    }
    // Loading again, keeping what `previous` knew.
    static AsyncValue reloading(const AsyncValue& previous) {
        AsyncValue v = previous;
        v.m_loading = true;
        return v;
    }

    bool isLoading() const { return m_loading; }
    bool hasValue() const { return m_value != nullptr; }
    bool hasError() const { return m_error != nullptr; }
    const T* valueOrNull() const { return m_value.get(); }
    std::exception_ptr error() const { return m_error; }

    // The value; the error is rethrown; a value that is not there yet is a logic error.
    const T& requireValue() const {
        if (m_error && !m_loading)
            std::rethrow_exception(m_error);
        if (!m_value)
            throw std::logic_error("AsyncValue has no value yet");
        return *m_value;
    }

    // As requireValue, moving the value out of a value that is no longer needed (copied while another
    // state still shares it).
    T takeValue() && {
        requireValue();
        if (m_value.use_count() == 1)
            return std::move(*m_value);
        return *m_value;
    }

    // The error's text for the user, for "Error: …" lines: a user-facing error's message, never its
    // class and kind.
    QString errorText() const { return userErrorText(m_error); }

    // Loading only while nothing is known; an error wins over a kept value; otherwise the value.
    template <class OnData, class OnLoading, class OnError>
    auto when(OnData&& onData, OnLoading&& onLoading, OnError&& onError) const {
        if (m_error && !m_loading)
            return onError(m_error);
        if (m_value)
            return onData(*m_value);
        if (m_error)
            return onError(m_error);
        return onLoading();
    }

    friend bool operator==(const AsyncValue& a, const AsyncValue& b)
        requires ComparableProviderValue<T>
    {
        if (a.m_loading != b.m_loading || a.m_error != b.m_error)
            return false;
        if (a.m_value == b.m_value)
            return true; // the same shared value, or none
        return a.m_value && b.m_value && *a.m_value == *b.m_value;
    }

private:
    bool m_loading = true;
    // Never changed in place once shared: only takeValue moves out of it, when nothing else shares it.
    std::shared_ptr<T> m_value;
    std::exception_ptr m_error;
};

// Whether both hold a value and no error, and the values are equal (the same one, or equal where the type
// compares): a reload that ended with what was known.
template <class T>
bool holdSameValue(const AsyncValue<T>& a, const AsyncValue<T>& b) {
    if (a.hasError() || b.hasError() || !a.hasValue() || !b.hasValue())
        return false;
    if (a.valueOrNull() == b.valueOrNull())
        return true;
    if constexpr (ComparableProviderValue<T>)
        return *a.valueOrNull() == *b.valueOrNull();
    return false;
}
