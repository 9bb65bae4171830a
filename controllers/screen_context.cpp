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

void ScreenContext::showToast(AppToastVariant variant, const QString& text) const {
    if (toast)
        toast(variant, text, std::nullopt);
}
