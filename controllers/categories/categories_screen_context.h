#pragma once

#include "platform/providers/async_value.h"
#include "platform/providers/future_provider.h"
#include "platform/providers/provider_container.h"
#include "services/toast/toast_sink.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ProviderContainer;
class Translations;

// What every controller of the categories screen reaches: the state graph (read models and services,
// each read at the moment it is needed) and the toast entry.
struct CategoriesScreenContext {
    ProviderContainer* container = nullptr;
    ToastSink toast; // none: no toasts
    // The current texts; the app's current locale when unset.
    std::function<std::shared_ptr<const Translations>()> translations;

    // The signed-in user's id at this moment; none while signed out.
    std::optional<QString> currentUserId() const;
    std::shared_ptr<const Translations> texts() const;
    void showToast(AppToastVariant variant, const QString& text) const;
};

// What a tab shows while its read models load: a spinner until each has a value, then its content,
// kept while they recompute; the first failure (in the tab's order) instead of the content.
struct TabLoadState {
    enum class Kind { loading, failed, ready };
    Kind kind = Kind::ready;
    QString errorText; // "Error loading apps: " and the error

    template <class T> TabLoadState& add(const AsyncValue<T>& value, const QString& failurePrefix) {
        if (kind == Kind::failed)
            return *this;
        const bool failed = value.hasError() && (!value.isLoading() || !value.hasValue());
        if (failed) {
            kind = Kind::failed;
            errorText = failurePrefix + value.errorText();
        } else if (!value.hasValue()) {
            kind = Kind::loading;
        }
        return *this;
    }
    bool operator==(const TabLoadState&) const = default;
};

// Keeps `into` equal to the read model's state and calls `changed` when what a tab shows may change: not
// when a refresh starts recomputing a value that is kept meanwhile.
template <class T>
ProviderSubscription followReadModel(ProviderContainer& container, const FutureProvider<T>& provider,
                                     AsyncValue<T>& into, std::function<void()> changed) {
    into = container.read(provider);
    return container.listen(
        provider, [&into, changed = std::move(changed)](const auto&, const AsyncValue<T>& next) {
            const bool keptWhileReloading = next.isLoading() && next.hasValue() && !next.hasError();
            into = next;
            if (!keptWhileReloading)
                changed();
        });
}
