#include "i18n/locale_settings.h"

#include "i18n/app_locale_utils.h"
#include "i18n/device_locale.h"
#include "i18n/translation_provider.h"
#include "i18n/translations.h"
#include "platform/async/fire_and_forget.h"
#include "platform/prefs/preferences_store.h"
#include "storage/preference_keys.h"

#include <stdexcept>

namespace {

QPointer<LocaleSettings>& installed() {
    static QPointer<LocaleSettings> settings;
    return settings;
}

} // namespace

LocaleSettings::LocaleSettings(std::shared_ptr<PreferencesStore> preferences,
                               std::shared_ptr<DeviceLocale> deviceLocale, Builder builder, QObject* parent)
    : QObject(parent), m_preferences(std::move(preferences)), m_deviceLocale(std::move(deviceLocale)),
      m_builder(builder ? std::move(builder) : [](AppLocale locale) { return locale.build(); }) {
    m_built[AppLocale::en] = AppLocale(AppLocale::en).buildSync();
    if (m_deviceLocale)
        connect(m_deviceLocale.get(), &DeviceLocale::preferredLocalesChanged, this,
                &LocaleSettings::onDeviceLocalesChanged);
}

LocaleSettings::~LocaleSettings() = default;

LocaleSettings* LocaleSettings::instance() {
    return installed().data();
}

void LocaleSettings::setInstance(LocaleSettings* settings) {
    installed() = settings;
}

QCoro::Task<AppLocale> LocaleSettings::applyStartupLocale() {
    const QString& key = PreferenceKeys::selectedLanguage;
    if (!m_preferences->containsKey(key))
        co_return co_await useDeviceLocale();
    // A stored value that is not a text is malformed and, like any unknown text, gives English.
    co_return co_await setLocaleRaw(m_preferences->getString(key).value_or(QString()));
}

QCoro::Task<AppLocale> LocaleSettings::selectLocale(AppLocale locale) {
    const std::shared_ptr<PreferencesStore> preferences = m_preferences;
    const AppLocale selected = co_await setLocale(locale);
    if (!preferences->setString(PreferenceKeys::selectedLanguage, selected.languageCode()))
        throw std::runtime_error("the language choice could not be saved");
    co_return selected;
}

QCoro::Task<AppLocale> LocaleSettings::setLocale(AppLocale locale) {
    return makeCurrent(locale, false);
}

QCoro::Task<AppLocale> LocaleSettings::setLocaleRaw(QString tag) {
    return makeCurrent(AppLocaleUtils::instance().parseLocaleRaw(tag), false);
}

QCoro::Task<AppLocale> LocaleSettings::useDeviceLocale() {
    DeviceLocale::Parts parts;
    if (m_deviceLocale)
        parts = m_deviceLocale->current();
    return makeCurrent(
        AppLocaleUtils::instance().matchDeviceLocale(parts.language, parts.script, parts.country), true);
}

AppLocale LocaleSettings::currentLocale() const {
    return m_current.value_or(AppLocale::en);
}

std::shared_ptr<const Translations> LocaleSettings::currentTranslations() const {
    const auto& current = m_built[currentLocale()];
    return current ? current : m_built[AppLocale::en];
}

void LocaleSettings::registerProvider(TranslationProvider* provider) {
    m_providers.append(provider);
}

QCoro::Task<AppLocale> LocaleSettings::makeCurrent(AppLocale locale, bool followDevice) {
    QPointer<LocaleSettings> self(this);
    co_await ensureTranslations(locale);
    if (!self)
        co_return locale;
    m_current = locale;
    // Announced once its texts are ready: a request that meets a build in progress makes the locale
    // current at once, and the build's own request announces it when it ends. A screen that reads
    // its texts on the announcement then reads the new ones.
    if (m_announced != locale && m_built[locale]) {
        m_announced = locale;
        emit localeChanged(locale);
        if (!self)
            co_return locale;
    }
    updateProviders(locale);
    if (self)
        m_followsDeviceLocale = followDevice;
    co_return locale;
}

QCoro::Task<void> LocaleSettings::ensureTranslations(AppLocale locale) {
    // A build already running for this locale is not waited for: the caller goes on with
    // the English texts, and the running build makes the locale current again when done.
    if (m_built[locale] || m_inBuild.test(locale.index()))
        co_return;
    m_inBuild.set(locale.index());
    QPointer<LocaleSettings> self(this);
    std::shared_ptr<const Translations> root;
    try {
        root = co_await m_builder(locale);
    } catch (...) {
        if (self)
            m_inBuild.reset(locale.index());
        throw;
    }
    if (!self)
        co_return;
    m_built[locale] = std::move(root);
    m_inBuild.reset(locale.index());
}

void LocaleSettings::updateProviders(AppLocale locale) {
    const auto& built = m_built[locale];
    const std::shared_ptr<const Translations> shown = built ? built : currentTranslations();
    m_providers.removeAll(nullptr);
    for (const QPointer<TranslationProvider>& provider : QList(m_providers)) {
        if (provider)
            provider->update(locale, shown);
    }
}

void LocaleSettings::onDeviceLocalesChanged() {
    if (!m_followsDeviceLocale)
        return;
    const QStringList tags = m_deviceLocale->preferredLanguageTags();
    const AppLocale locale =
        tags.isEmpty() ? AppLocale(AppLocale::en) : AppLocaleUtils::instance().parseLocaleRaw(tags.first());
    fireAndForget(followDevice(locale), QStringLiteral("LocaleSettings"),
                  QStringLiteral("Following the device language failed"));
}

QCoro::Task<void> LocaleSettings::followDevice(AppLocale locale) {
    co_await makeCurrent(locale, true);
}

std::shared_ptr<const Translations> t() {
    if (LocaleSettings* settings = LocaleSettings::instance())
        return settings->currentTranslations();
    static const std::shared_ptr<const Translations> english = AppLocale(AppLocale::en).buildSync();
    return english;
}
