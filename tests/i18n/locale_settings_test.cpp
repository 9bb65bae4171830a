/*
 * Runs real LocaleSettings and TranslationProvider objects on a store in memory and a fake device
 * locale. Requests go in through setLocale(), selectLocale(), applyStartupLocale() or a device
 * change; the fixture records the signals that come out and counts the builds. Tests wait for a
 * task with awaitTask(), or call processEvents() where there is no task to wait for. The store and
 * the device are kept across restart(), so a value written before it is there for the next
 * settings object.
 */
#include "fake_device_locale.h"
#include "fakes/await_task.h"
#include "i18n/locale_settings.h"
#include "i18n/text_units.h"
#include "i18n/translation_provider.h"
#include "i18n/translations.h"
#include "platform/prefs/preferences_store.h"
#include "storage/preference_keys.h"

#include <qcorosignal.h>

#include <gtest/gtest.h>

namespace locale_settings_test {

namespace {

// A store whose writes cannot be saved.
class UnwritablePreferencesStore final : public PreferencesStore {
  protected:
    // Makes selectLocale() throw std::runtime_error after the locale has already changed.
    bool persist() override { return false; }
};

class LocaleSettingsTest : public ::testing::Test {
  protected:
    // Each test starts with settings that have not had applyStartupLocale() called.
    LocaleSettingsTest() { restart(); }

    // A fresh process: nothing built, no pack loaded.
    void restart() {
        // The provider was built on the settings, so it goes first. The units go last, because the
        // build callback of the settings reads them through this.
        provider.reset();
        settings.reset();
        units = std::make_unique<TextUnits>();
        builds.fill(0);
        events.clear();
        // Counts a build when it starts, so a build still waiting for its pack is already
        // included.
        settings = std::make_unique<LocaleSettings>(prefs, device, [this](AppLocale locale) {
            ++builds[locale];
            return locale.build(*units);
        });
        shownAtChange.clear();
        // No context object is given, so the connection ends when this settings object is
        // destroyed.
        QObject::connect(settings.get(), &LocaleSettings::localeChanged, [this](AppLocale locale) {
            events << locale.languageCode();
            // What a screen that rebuilds on the change reads.
            shownAtChange << settings->currentTranslations()->meta().locale.languageCode();
        });
        provider = std::make_unique<TranslationProvider>(*settings);
        QObject::connect(provider.get(), &TranslationProvider::translationsChanged,
                         [this] { ++providerUpdates; });
        // Updates counted before a restart must not leak into the new run.
        providerUpdates = 0;
    }

    // Reads the locale of the texts on show, which can lag behind currentLocale() while a pack is
    // being built.
    AppLocale shownLocale() const { return settings->currentTranslations()->meta().locale; }

    std::shared_ptr<PreferencesStore> prefs = std::make_shared<InMemoryPreferencesStore>();
    std::shared_ptr<FakeDeviceLocale> device = std::make_shared<FakeDeviceLocale>();
    // Declared before settings and provider, so it is destroyed after them.
    std::unique_ptr<TextUnits> units;
    std::unique_ptr<LocaleSettings> settings;
    std::unique_ptr<TranslationProvider> provider;
    std::array<int, AppLocale::count> builds{};
    QStringList events;
    QStringList shownAtChange;
    int providerUpdates = 0;
};

// Completes at the next localeChanged after the call. An earlier announcement is missed, so one
// must still be due, and the settings have to outlive the wait because only a raw pointer is kept.
QCoro::Task<void> nextLocaleChange(LocaleSettings* settings) {
    co_await qCoro(settings, &LocaleSettings::localeChanged);
}

} // namespace

TEST_F(LocaleSettingsTest, BeforeAnySelectionEnglishIsCurrent) {
    EXPECT_EQ(settings->currentLocale(), AppLocale::en);
    EXPECT_EQ(shownLocale(), AppLocale::en);
    EXPECT_EQ(provider->translations()->tray.quit(), QStringLiteral("Quit Quarn"));
    EXPECT_FALSE(settings->followsDeviceLocale());
    // Without installed settings the global accessor gives English.
    EXPECT_EQ(t()->meta().locale, AppLocale::en);
}

TEST_F(LocaleSettingsTest, TwoOverlappingRequestsBuildOnceAndAnnounceTheChangeOnceTheTextsAreReady) {
    // The task is kept unfinished so that the state during the build can be examined.
    auto first = settings->setLocale(AppLocale::de);
    EXPECT_FALSE(first.isReady()); // waiting for the German pack

    // The second request neither builds nor waits: German is current, English is shown, and the
    // change is not announced yet.
    EXPECT_EQ(awaitTask(settings->setLocale(AppLocale::de)), AppLocale::de);
    EXPECT_EQ(settings->currentLocale(), AppLocale::de);
    EXPECT_EQ(shownLocale(), AppLocale::en);
    EXPECT_EQ(provider->locale(), AppLocale::de);
    EXPECT_EQ(provider->translations()->meta().locale, AppLocale::en);
    EXPECT_TRUE(events.isEmpty());

    // When the build ends the first request shows the German root everywhere and announces it, so a
    // screen that listens only to the announcement reads German.
    EXPECT_EQ(awaitTask(std::move(first)), AppLocale::de);
    EXPECT_EQ(builds[AppLocale::de], 1);
    EXPECT_EQ(shownLocale(), AppLocale::de);
    EXPECT_EQ(provider->translations()->meta().locale, AppLocale::de);
    EXPECT_EQ(events, QStringList{"de"});
    EXPECT_EQ(shownAtChange, QStringList{"de"});
    // Two requests give two provider updates but one localeChanged, so a provider update does not
    // prove that the locale changed.
    EXPECT_EQ(providerUpdates, 2);

    // Switching away and back reuses the root built earlier.
    const auto german = settings->currentTranslations();
    awaitTask(settings->setLocale(AppLocale::en));
    awaitTask(settings->setLocale(AppLocale::de));
    EXPECT_EQ(builds[AppLocale::de], 1);
    EXPECT_EQ(settings->currentTranslations(), german);
    EXPECT_EQ(events, (QStringList{"de", "en", "de"}));
}

TEST_F(LocaleSettingsTest, SelectingTheCurrentLocaleRefreshesProvidersWithoutAChange) {
    awaitTask(settings->setLocale(AppLocale::fr));
    // Taken after the first selection, so the test does not depend on how many updates a real
    // change causes.
    const int updates = providerUpdates;
    awaitTask(settings->setLocale(AppLocale::fr));
    EXPECT_EQ(events, QStringList{"fr"});
    EXPECT_EQ(providerUpdates, updates + 1);
}

TEST_F(LocaleSettingsTest, StartupUsesTheStoredChoice) {
    const std::vector<std::pair<QString, AppLocale>> cases = {
        {"ja", AppLocale::ja}, {"pt-BR", AppLocale::pt}, {"xx", AppLocale::en},
        {"", AppLocale::en},   {"DE", AppLocale::en},
    };
    // The device is not English, so taking "xx" for a missing choice would give the device's
    // language and not the expected en.
    device->set("fr", "FR");
    for (const auto& [stored, expected] : cases) {
        prefs->setString(PreferenceKeys::selectedLanguage, stored);
        // The same store is handed to new settings, as after a real restart. "pt-BR" is reduced to
        // pt, while "DE" does not match because case counts.
        restart();
        EXPECT_EQ(awaitTask(settings->applyStartupLocale()), expected) << stored.toStdString();
        EXPECT_EQ(settings->currentLocale(), expected);
        EXPECT_FALSE(settings->followsDeviceLocale());
        // The operating system's language is not followed after an explicit choice.
        device->change({"de-DE"});
        processEvents();
        EXPECT_EQ(settings->currentLocale(), expected);
    }
}

TEST_F(LocaleSettingsTest, StartupTakesAStoredValueThatIsNotTextForEnglish) {
    device->set("fr", "FR");
    // The settings already exist at this point, so the test also relies on the store being read
    // when applyStartupLocale() runs.
    prefs->setBool(PreferenceKeys::selectedLanguage, true);
    // The key is there, so the choice is made and malformed: English, and the system is not followed.
    EXPECT_EQ(awaitTask(settings->applyStartupLocale()), AppLocale::en);
    EXPECT_FALSE(settings->followsDeviceLocale());
}

TEST_F(LocaleSettingsTest, StartupWithoutAChoiceFollowsTheOperatingSystem) {
    device->set("fr", "FR");
    EXPECT_EQ(awaitTask(settings->applyStartupLocale()), AppLocale::fr);
    EXPECT_TRUE(settings->followsDeviceLocale());
    EXPECT_EQ(shownLocale(), AppLocale::fr);

    // The first entry wins: de-DE before fr-FR gives German.
    device->change({"de-DE", "fr-FR"});
    awaitTask(nextLocaleChange(settings.get())); // German is built first
    EXPECT_EQ(settings->currentLocale(), AppLocale::de);
    EXPECT_EQ(shownLocale(), AppLocale::de);
    EXPECT_TRUE(settings->followsDeviceLocale());
    EXPECT_TRUE(prefs->getKeys().isEmpty()); // following the system stores nothing

    // With no device language left the result is English, which needs no pack to be waited for.
    device->change({});
    processEvents();
    EXPECT_EQ(settings->currentLocale(), AppLocale::en);

    // An explicit choice ends the following.
    awaitTask(settings->setLocale(AppLocale::it));
    device->change({"ru-RU"});
    processEvents();
    EXPECT_EQ(settings->currentLocale(), AppLocale::it);
    // The locale applied at startup is announced too, and ru is absent because the device was no
    // longer followed.
    EXPECT_EQ(events, (QStringList{"fr", "de", "en", "it"}));
}

TEST_F(LocaleSettingsTest, PickerChoiceIsStoredAfterItIsCurrent) {
    EXPECT_EQ(awaitTask(settings->selectLocale(AppLocale::ko)), AppLocale::ko);
    EXPECT_EQ(prefs->getString(PreferenceKeys::selectedLanguage), QStringLiteral("ko"));
    EXPECT_EQ(shownLocale(), AppLocale::ko);

    // The old settings hold the old store, so a new store takes effect only after restart().
    prefs = std::make_shared<UnwritablePreferencesStore>();
    restart();
    // A failed save is reported but does not undo the switch: Spanish stays current.
    EXPECT_THROW(awaitTask(settings->selectLocale(AppLocale::es)), std::runtime_error);
    EXPECT_EQ(settings->currentLocale(), AppLocale::es);
}

TEST_F(LocaleSettingsTest, GlobalAccessorReadsTheInstalledSettings) {
    LocaleSettings::setInstance(settings.get());
    awaitTask(settings->setLocale(AppLocale::ru));
    EXPECT_EQ(t()->meta().locale, AppLocale::ru);
    EXPECT_EQ(LocaleSettings::instance(), settings.get());
    // Destroying the installed settings must clear the global pointer, or t() would read a dead
    // object.
    settings.reset();
    EXPECT_EQ(LocaleSettings::instance(), nullptr);
    EXPECT_EQ(t()->meta().locale, AppLocale::en);
}

TEST_F(LocaleSettingsTest, SettingsDestroyedDuringABuildAreLeftAlone) {
    auto pending = settings->setLocale(AppLocale::zh);
    provider.reset();
    settings.reset();
    // The build finishes only here, after the settings are gone. The task must still return the
    // requested locale without touching them; the units it builds from belong to the fixture and
    // are still alive.
    EXPECT_EQ(awaitTask(std::move(pending)), AppLocale::zh);
}

} // namespace locale_settings_test
