/*
 * Gives the controllers the signed-in user, the texts and the toasts, reading each afresh on every
 * call; without a translations callback t() is used, and without a toast callback the message is
 * dropped.
 */
#include "controllers/categories/categories_screen_context.h"

#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "platform/providers/provider_container.h"
#include "providers/current_user.h"
#include "providers/service_providers.h"

std::optional<QString> CategoriesScreenContext::currentUserId() const {
    return signedInUserId(*container->read(supabaseServiceProvider));
}

std::shared_ptr<const Translations> CategoriesScreenContext::texts() const {
    return translations ? translations() : t();
}

void CategoriesScreenContext::showToast(AppToastVariant variant, const QString& text) const {
    if (toast)
        toast(variant, text, std::nullopt);
}
