#pragma once

#include "services/toast/toast_sink.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ProviderContainer;
class Translations;

// What every controller of a section screen reaches: the state graph (read models and services, each
// read at the moment it is needed) and the toast entry.
struct ScreenContext {
    ProviderContainer* container = nullptr;
    ToastSink toast{}; // none: no toasts
    // The current texts; the app's current locale when unset.
    std::function<std::shared_ptr<const Translations>()> translations{};

    // The signed-in user's id at this moment; none while signed out.
    std::optional<QString> currentUserId() const;
    std::shared_ptr<const Translations> texts() const;
    void showToast(AppToastVariant variant, const QString& text) const;
    // What says on screen that a change could not be stored: an error toast of the text that `say`
    // makes of the reason from the current texts.
    std::function<void(const QString& reason)>
    failureSayer(std::function<QString(const Translations&, const QString& reason)> say) const;
};
