#include "providers/theme_state_notifier.h"

#include "platform/log/app_logger.h"
#include "storage/preference_keys.h"

namespace {

const QString kThemeStateNotifierTag = QStringLiteral("ThemeStateNotifier");

DesktopThemeState stored(const PreferencesStore& store) {
    return {
        parseDesktopThemePlatform(
            store.getString(PreferenceKeys::desktopThemePlatform).value_or(QStringLiteral("system"))),
        parseThemeMode(store.getString(PreferenceKeys::desktopThemeMode).value_or(QStringLiteral("system")))};
}

void warnUnsaved(const QString& message, const QString& key) {
    AppLogger::warning(
        kThemeStateNotifierTag, message,
        ErrorInfo(QStringLiteral("PreferencesWriteError"), QStringLiteral("could not save ") + key));
}

} // namespace

ThemeStateNotifier::ThemeStateNotifier(std::shared_ptr<PreferencesStore> store)
    : StateNotifier<DesktopThemeState>(stored(*store)), m_store(std::move(store)) {}

void ThemeStateNotifier::setThemeMode(ThemeMode mode) {
    setState(state().copyWith({.mode = mode}));
    if (!m_store->setString(PreferenceKeys::desktopThemeMode, themeModeName(mode)))
        warnUnsaved(QStringLiteral("Error saving theme mode setting"), PreferenceKeys::desktopThemeMode);
}

void ThemeStateNotifier::setPlatform(DesktopThemePlatform platform) {
    setState(state().copyWith({.platform = platform}));
    if (!m_store->setString(PreferenceKeys::desktopThemePlatform, desktopThemePlatformName(platform)))
        warnUnsaved(QStringLiteral("Error saving platform theme setting"),
                    PreferenceKeys::desktopThemePlatform);
}
