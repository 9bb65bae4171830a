#include "controllers/screen_context.h"

#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "platform/providers/provider_container.h"
#include "providers/current_user.h"
#include "providers/service_providers.h"

std::optional<QString> ScreenContext::currentUserId() const {
    return signedInUserId(*container->read(supabaseServiceProvider));
}

std::shared_ptr<const Translations> ScreenContext::texts() const {
    return translations ? translations() : t();
}

std::function<void(const QString&)>
ScreenContext::failureSayer(std::function<QString(const Translations&, const QString&)> say) const {
    return [context = *this, say = std::move(say)](const QString& reason) {
        context.showToast(AppToastVariant::error, say(*context.texts(), reason));
    };
}

void ScreenContext::showToast(AppToastVariant variant, const QString& text) const {
    if (toast)
        toast(variant, text, std::nullopt);
}
