#pragma once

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
    ToastSink toast{}; // none: no toasts
    // The current texts; the app's current locale when unset.
    std::function<std::shared_ptr<const Translations>()> translations{};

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

    bool operator==(const TabLoadState&) const = default;
};
