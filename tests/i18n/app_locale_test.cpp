#include "fakes/await_task.h"
#include "i18n/app_locale.h"
#include "i18n/app_locale_utils.h"
#include "i18n/text_units.h"
#include "i18n/translated_roots.h"

#include <gtest/gtest.h>

namespace app_locale_test {

TEST(AppLocale, TenLocalesInTheirFixedOrder) {
    QStringList codes;
    for (AppLocale locale : AppLocale::values()) {
        EXPECT_EQ(locale.index(), codes.size());
        codes << locale.languageCode();
    }
    EXPECT_EQ(codes, QString("en de es fr it ja ko pt ru zh").split(' '));
    EXPECT_EQ(AppLocale(AppLocale::ko).toString(), QStringLiteral("AppLocale.ko"));
    EXPECT_EQ(AppLocaleUtils::instance().baseLocale(), AppLocale::en);
    const QList<QLocale> toolkit = AppLocaleUtils::instance().supportedLocales();
    ASSERT_EQ(toolkit.size(), 10);
    EXPECT_EQ(toolkit[9].language(), QLocale::Chinese);
}

TEST(AppLocale, StoredLanguageTextsMatchByLanguage) {
    const std::vector<std::pair<QString, AppLocale>> cases = {
        {"de", AppLocale::de},          {"de-DE", AppLocale::de},   {"de_AT", AppLocale::de},
        {"pt-BR", AppLocale::pt},       {"zh-Hant", AppLocale::zh}, {"zh_Hant_TW", AppLocale::zh},
        {"es-419", AppLocale::es},      {"ja", AppLocale::ja},      {"ru", AppLocale::ru},
        {"DE", AppLocale::en},          {"xx", AppLocale::en},      {"", AppLocale::en},
        {" de", AppLocale::en},         {"de ", AppLocale::en},     {"de-de", AppLocale::en},
        {"de-DE-extra", AppLocale::en}, {"deu", AppLocale::en},     {"d", AppLocale::en},
        {"fr-FR-", AppLocale::en},
    };
    for (const auto& [tag, locale] : cases)
        EXPECT_EQ(AppLocaleUtils::instance().parseLocaleRaw(tag), locale) << tag.toStdString();
}

TEST(AppLocale, DeviceLocaleMatchesByLanguage) {
    const AppLocaleUtils& utils = AppLocaleUtils::instance();
    EXPECT_EQ(utils.matchDeviceLocale("fr", "Latn", "CA"), AppLocale::fr);
    EXPECT_EQ(utils.matchDeviceLocale("zh", "Hant", "TW"), AppLocale::zh);
    EXPECT_EQ(utils.matchDeviceLocale("ko", "", ""), AppLocale::ko);
    EXPECT_EQ(utils.matchDeviceLocale("iw", "", "IL"), AppLocale::en); // read as "he", not supported
    EXPECT_EQ(utils.matchDeviceLocale("nl", "", "DE"), AppLocale::en); // the region never picks a locale
    EXPECT_EQ(utils.matchDeviceLocale("", "", ""), AppLocale::en);
}

TEST(AppLocale, TranslatedRootNeedsItsPackLoaded) {
    TextUnits units;
    EXPECT_EQ(AppLocale(AppLocale::en).buildSync(units)->meta().locale, AppLocale::en);
    EXPECT_THROW(AppLocale(AppLocale::de).buildSync(units), TextUnitNotLoaded);

    // The first build of a translated locale loads its pack asynchronously.
    auto building = AppLocale(AppLocale::de).build(units);
    EXPECT_FALSE(units.isLoaded(AppLocale::de));
    const auto german = awaitTask(std::move(building));
    EXPECT_TRUE(units.isLoaded(AppLocale::de));
    EXPECT_NE(dynamic_cast<const TranslationsDe*>(german.get()), nullptr);
    EXPECT_EQ(german->meta().locale, AppLocale::de);
    EXPECT_EQ(AppLocale(AppLocale::de).buildSync(units)->meta().locale, AppLocale::de);
    EXPECT_FALSE(units.isLoaded(AppLocale::fr));
}

TEST(TranslatedRoot, KeysItLacksShowTheEnglishText) {
    // Every translated locale lacks the password rules of the sign-up form.
    TextUnits units;
    const Translations english;
    for (AppLocale locale : {AppLocale::de, AppLocale::ja, AppLocale::zh}) {
        const auto root = awaitTask(locale.build(units));
        EXPECT_FALSE(root->lookupOwn(QStringLiteral("auth.password_length")).has_value());
        EXPECT_EQ(root->auth.password_length(), QStringLiteral("Password must be at least 6 characters"));
        EXPECT_EQ((*root)[QStringLiteral("auth.password_length")]->text(), english.auth.password_length());
        EXPECT_FALSE((*root)[QStringLiteral("tray")].has_value());
        EXPECT_FALSE((*root)[QString()].has_value());
    }
}

} // namespace app_locale_test
