#pragma once

#include "controllers/categories/categories_screen_context.h"
#include "platform/providers/async_value.h"
#include "platform/providers/future_provider.h"
#include "platform/providers/provider_container.h"

#include <functional>

// Folds one read model into a tab's load state, in the tab's order: the first failure wins, then a
// missing value.
template <class T>
TabLoadState& addReadModel(TabLoadState& state, const AsyncValue<T>& value, const QString& failurePrefix) {
    if (state.kind == TabLoadState::Kind::failed)
        return state;
    const bool failed = value.hasError() && (!value.isLoading() || !value.hasValue());
    if (failed) {
        state.kind = TabLoadState::Kind::failed;
        state.errorText = failurePrefix + value.errorText();
    } else if (!value.hasValue()) {
        state.kind = TabLoadState::Kind::loading;
    }
    return state;
}

// Keeps `into` equal to the read model's state and calls `changed` when what a tab shows may change: not
// when a refresh starts recomputing a value that is kept meanwhile, nor when it ends with the value that
// was known (a rule change refreshes every read model; most come back as they were).
template <class T>
ProviderSubscription followReadModel(ProviderContainer& container, const FutureProvider<T>& provider,
                                     AsyncValue<T>& into, std::function<void()> changed) {
    into = container.read(provider);
    return container.listen(
        provider, [&into, changed = std::move(changed)](const auto&, const AsyncValue<T>& next) {
            const bool keptWhileReloading = next.isLoading() && next.hasValue() && !next.hasError();
            const bool sameAgain = !next.isLoading() && holdSameValue(next, into);
            into = next;
            if (!keptWhileReloading && !sameAgain)
                changed();
        });
}
