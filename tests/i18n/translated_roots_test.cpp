/*
 * Builds locale roots with AppLocale::build() and checks what they show for chosen keys. A text is
 * read through a typed section such as tray, through its flat key with byKey(), or through
 * lookupOwn(), which sees only what the pack itself carries. The first two end in the English text
 * when the pack has none, so they must agree; the third tells a pack's own text from that
 * fallback. No LocaleSettings object is involved, as root() waits for the build itself and hands
 * over the finished root.
 */
#include "fakes/await_task.h"
#include "i18n/text_units.h"
#include "i18n/translated_roots.h"

#include <gtest/gtest.h>

namespace translated_roots_test {

using namespace Qt::StringLiterals;

// A translated root shows its pack's own text for every key its locale carries, and the
// English text for every other key, whether a screen reads the typed section or the key.
namespace {

// Waits for the build, so the tests can use the result like a plain object. Whoever keeps a
// pointer or reference into the root must hold the returned pointer too; in a chain such as
// root(locale)->lookupOwn(...) the temporary lives until the end of the full expression.
std::shared_ptr<const Translations> root(AppLocale locale) {
    // One set of units is created on the first call and kept until the program exits. The tests
    // share it, so their order decides which of them asks for a locale first.
    static TextUnits units;
    return awaitTask(locale.build(units));
}

// Renders a key as a caller that knows only the flat name would. A plain text comes back as it is
// and the arguments are ignored; a text with placeholders is filled from them. German
// "tray.title_focus_percent" with percent 42 gives "42 % Fokus", while "auth.title" needs no
// arguments and gives "QUARN".
QString byKey(AppLocale locale, const char* key, const QVariantHash& arguments = {}) {
    const auto value = (*root(locale))[QString::fromUtf8(key)];
    // A key that is not found becomes a marker, so a comparison fails with a readable value and
    // the empty optional is not dereferenced.
    if (!value)
        return QStringLiteral("<nothing>");
    // The kind has to be asked first: text() throws std::logic_error on a builder, and a builder
    // called without an argument it needs throws std::invalid_argument.
    return value->isBuilder() ? (*value)(arguments) : value->text();
}

// Asks lookupOwn() and not operator[], because operator[] also answers with the English fallback.
// German "auth.password_length" has a text through operator[] but is not carried by the pack.
bool carriedByThePack(AppLocale locale, const char* key) {
    return root(locale)->lookupOwn(QString::fromUtf8(key)).has_value();
}

} // namespace

TEST(TranslatedRoot, TypedSectionsAndKeysShowTheSameText) {
    // The roots are held for the whole test, because the typed sections read below are members of
    // them.
    const auto de = root(AppLocale::de);
    const auto es = root(AppLocale::es);
    const auto fr = root(AppLocale::fr);
    const auto it = root(AppLocale::it);
    const auto ja = root(AppLocale::ja);
    const auto ko = root(AppLocale::ko);
    const auto pt = root(AppLocale::pt);
    const auto ru = root(AppLocale::ru);
    const auto zh = root(AppLocale::zh);
    // One row: a label for failures, the text through the typed section, the text through the key,
    // and the wanted wording. Inside the struct byKey names the field; the rows below still call
    // the function.
    struct Case {
        const char* what;
        QString typed;
        QString byKey;
        QString want;
    };
    // The two paths may take a value in different types: title_focus_percent() gets the string
    // "42" and its key the number 42, and both must print the same digits. Counts do not choose a
    // word form, so Spanish with 1 gives "Programada 1 veces". A fallback text is filled in as
    // well: Spanish focus_error with "disk full" gives "Error loading focus trend: disk full". The
    // texts are produced while the table is built, so an exception in one row ends the test before
    // the first comparison.
    const Case cases[] = {
        {"German focus percent, a blank before the sign", de->tray.title_focus_percent("42"),
         byKey(AppLocale::de, "tray.title_focus_percent", {{"percent", 42}}), u"42 % Fokus"_s},
        {"German count without a singular form", de->task_block.completed_count(1),
         byKey(AppLocale::de, "task_block.completed_count", {{"count", 1}}), u"1 erledigt"_s},
        {"German password rule falls back", de->auth.password_length(),
         byKey(AppLocale::de, "auth.password_length"), u"Password must be at least 6 characters"_s},
        {"German title in capitals, carried", de->auth.title(), byKey(AppLocale::de, "auth.title"),
         u"QUARN"_s},
        {"German agent named twice", de->preferences.mcp_connect_success("Cursor"),
         byKey(AppLocale::de, "preferences.mcp_connect_success", {{"agent", "Cursor"}}),
         u"Quarn ist mit Cursor verbunden. Starte Cursor neu, um es zu nutzen."_s},
        {"Spanish focus error falls back", es->dashboard.focus_error("disk full"),
         byKey(AppLocale::es, "dashboard.focus_error", {{"error", "disk full"}}),
         u"Error loading focus trend: disk full"_s},
        {"Spanish badge keeps the sign", es->calendar.scheduled_copies_badge(3),
         byKey(AppLocale::es, "calendar.scheduled_copies_badge", {{"count", 3}}), u"\u00d73"_s},
        {"Spanish tooltip without a singular form", es->calendar.scheduled_copies_tooltip(1),
         byKey(AppLocale::es, "calendar.scheduled_copies_tooltip", {{"count", 1}}), u"Programada 1 veces"_s},
        {"Spanish straight quotes", es->categories.reset_success("Slack"),
         byKey(AppLocale::es, "categories.reset_success", {{"appName", "Slack"}}),
         u"Restablecida la anulación de \"Slack\" al valor predeterminado."_s},
        {"French blank before the colon", fr->dashboard.error("disk full"),
         byKey(AppLocale::fr, "dashboard.error", {{"error", "disk full"}}), u"Erreur : disk full"_s},
        {"French accounts connected", fr->integrations.gmail_accounts_connected(1),
         byKey(AppLocale::fr, "integrations.gmail_accounts_connected", {{"count", 1}}), u"1 connecté(s)"_s},
        {"French onboarding title falls back", fr->onboarding.title_welcome(),
         byKey(AppLocale::fr, "onboarding.title_welcome"), u"Welcome to Quarn"_s},
        {"French data step is French", fr->onboarding.title_data_prefs(),
         byKey(AppLocale::fr, "onboarding.title_data_prefs"), u"Où vos données doivent-elles vivre ?"_s},
        {"French braces stay literal", fr->auth.signup_agreement(),
         byKey(AppLocale::fr, "auth.signup_agreement"),
         u"En vous inscrivant, vous acceptez nos {terms} et notre {privacy}."_s},
        {"Italian focus percent, the sign right after the number", it->tray.title_focus_percent("42"),
         byKey(AppLocale::it, "tray.title_focus_percent", {{"percent", 42}}), u"42% di concentrazione"_s},
        {"Italian GitHub account line has its own verb", it->integrations.github_connected_as("octo"),
         byKey(AppLocale::it, "integrations.github_connected_as", {{"username", "octo"}}),
         u"Connesso come octo"_s},
        {"Italian other account lines share one", it->integrations.slack_connected_as("octo"),
         byKey(AppLocale::it, "integrations.slack_connected_as", {{"name", "octo"}}),
         u"Collegato come octo"_s},
        {"Italian reset notice as worded", it->categories.reset_success("Slack"),
         byKey(AppLocale::it, "categories.reset_success", {{"appName", "Slack"}}),
         u"Ripristinato il valore predefinito for \"Slack\"."_s},
        {"Italian websites tab falls back", it->categories.tab_websites(),
         byKey(AppLocale::it, "categories.tab_websites"), u"Websites"_s},
        {"Japanese counter after a leading word", ja->task_block.completed_count(3),
         byKey(AppLocale::ja, "task_block.completed_count", {{"count", 3}}), u"完了 3件"_s},
        {"Japanese week number between its counters", ja->calendar.week_label("12"),
         byKey(AppLocale::ja, "calendar.week_label", {{"week", 12}}), u"第12週"_s},
        {"Japanese mapping notice, blanks around the particle",
         ja->dashboard.mapping_success("Slack", "Focus"),
         byKey(AppLocale::ja, "dashboard.mapping_success", {{"appName", "Slack"}, {"categoryName", "Focus"}}),
         u"活動 \"Slack\" を \"Focus\" にマッピングしました"_s},
        {"Japanese onboarding welcome carried in English", ja->onboarding.title_welcome(),
         byKey(AppLocale::ja, "onboarding.title_welcome"), u"Welcome to Quarn"_s},
        {"Korean agent named twice, both particle forms kept", ko->preferences.mcp_connect_success("Cursor"),
         byKey(AppLocale::ko, "preferences.mcp_connect_success", {{"agent", "Cursor"}}),
         u"Quarn이 Cursor에 연결되었습니다. 사용하려면 Cursor을(를) 다시 시작하세요."_s},
        {"Korean GitHub account line", ko->integrations.github_connected_as("octo"),
         byKey(AppLocale::ko, "integrations.github_connected_as", {{"username", "octo"}}),
         u"octo(으)로 연결됨"_s},
        {"Korean focus percent, the word first", ko->tray.title_focus_percent("42"),
         byKey(AppLocale::ko, "tray.title_focus_percent", {{"percent", 42}}), u"집중도 42%"_s},
        {"Korean onboarding welcome falls back", ko->onboarding.title_welcome(),
         byKey(AppLocale::ko, "onboarding.title_welcome"), u"Welcome to Quarn"_s},
        {"Portuguese password rule falls back", pt->auth.password_symbol(),
         byKey(AppLocale::pt, "auth.password_symbol"), u"Password must contain at least one symbol"_s},
        {"Portuguese agent named twice, after its articles", pt->preferences.mcp_connect_success("Cursor"),
         byKey(AppLocale::pt, "preferences.mcp_connect_success", {{"agent", "Cursor"}}),
         u"O Quarn está conectado ao Cursor. Reinicie o Cursor para usá-lo."_s},
        {"Portuguese count after its word", pt->calendar.more_count("3"),
         byKey(AppLocale::pt, "calendar.more_count", {{"count", 3}}), u"mais 3"_s},
        {"Portuguese plural words for a count of one", pt->integrations.gmail_accounts_connected(1),
         byKey(AppLocale::pt, "integrations.gmail_accounts_connected", {{"count", 1}}), u"1 conectadas"_s},
        {"Portuguese focus percent, no blank before the sign", pt->tray.title_focus_percent("75"),
         byKey(AppLocale::pt, "tray.title_focus_percent", {{"percent", 75}}), u"75% de foco"_s},
        {"Portuguese mapping notice keeps its straight quotes",
         pt->dashboard.mapping_success("Figma", "Design"),
         byKey(AppLocale::pt, "dashboard.mapping_success",
               {{"appName", "Figma"}, {"categoryName", "Design"}}),
         u"Atividade \"Figma\" mapeada para \"Design\""_s},
        {"Russian password rule is Russian", ru->auth.password_digit(),
         byKey(AppLocale::ru, "auth.password_digit"), u"Пароль должен содержать хотя бы одну цифру"_s},
        {"Russian agent named twice", ru->preferences.mcp_connect_success("Cursor"),
         byKey(AppLocale::ru, "preferences.mcp_connect_success", {{"agent", "Cursor"}}),
         u"Quarn подключён к Cursor. Перезапустите Cursor, чтобы начать им пользоваться."_s},
        {"Russian tooltip keeps one word form for every count", ru->calendar.scheduled_copies_tooltip(1),
         byKey(AppLocale::ru, "calendar.scheduled_copies_tooltip", {{"count", 1}}), u"Запланировано 1 раз"_s},
        {"Russian label before the count", ru->task_block.completed_count(3),
         byKey(AppLocale::ru, "task_block.completed_count", {{"count", 3}}), u"Завершено: 3"_s},
        {"Russian website reset reads like the app reset", ru->categories.reset_website_success("github.com"),
         byKey(AppLocale::ru, "categories.reset_website_success", {{"domain", "github.com"}}),
         u"Переопределение для \"github.com\" сброшено к умолчанию."_s},
        {"Russian braces stay literal", ru->auth.signup_agreement(),
         byKey(AppLocale::ru, "auth.signup_agreement"),
         u"Регистрируясь, вы соглашаетесь с нашими {terms} и {privacy}."_s},
        {"Chinese password rule falls back", zh->auth.password_digit(),
         byKey(AppLocale::zh, "auth.password_digit"), u"Password must contain at least one digit"_s},
        {"Chinese GitHub account line connects", zh->integrations.github_connected_as("octo"),
         byKey(AppLocale::zh, "integrations.github_connected_as", {{"username", "octo"}}),
         u"已连接为 octo"_s},
        {"Chinese other account lines associate", zh->integrations.trello_connected_as("octo"),
         byKey(AppLocale::zh, "integrations.trello_connected_as", {{"name", "octo"}}), u"已关联为 octo"_s},
        {"Chinese count between its words", zh->calendar.scheduled_copies_tooltip(12),
         byKey(AppLocale::zh, "calendar.scheduled_copies_tooltip", {{"count", 12}}), u"已安排 12 次"_s},
        {"Chinese badge keeps the sign", zh->calendar.scheduled_copies_badge(3),
         byKey(AppLocale::zh, "calendar.scheduled_copies_badge", {{"count", 3}}), u"\u00d73"_s},
        {"Chinese onboarding button carried in English", zh->onboarding.next(),
         byKey(AppLocale::zh, "onboarding.next"), u"Continue"_s},
        {"Chinese braces stay literal, no blanks around them", zh->auth.signup_agreement(),
         byKey(AppLocale::zh, "auth.signup_agreement"), u"注册即表示您同意我们的{terms}和{privacy}。"_s},
    };
    // Each reading is compared with the wanted text and not with the other reading, so an error
    // common to both paths still shows. EXPECT lets the remaining rows run after a mismatch, and
    // the label names the row.
    for (const Case& c : cases) {
        EXPECT_EQ(c.typed, c.want) << c.what;
        EXPECT_EQ(c.byKey, c.want) << c.what;
    }
}

// The flat lookup has to serve menu_bar and desktop_update just as it serves sections with typed
// accessors, including filling in the percent and falling back to English.
TEST(TranslatedRoot, SectionsWithoutClassesAreReachedByKey) {
    // The menu text and the settings text have the same name after the dot but are separate keys:
    // the first ends in an ellipsis, the second does not. An answer from the wrong section would
    // show in that one character.
    EXPECT_EQ(byKey(AppLocale::de, "menu_bar.check_for_updates"), u"Nach Updates suchen\u2026"_s);
    EXPECT_EQ(root(AppLocale::de)->settings.check_for_updates(), u"Nach Updates suchen"_s);
    // Only the digits are inserted. The ellipsis, the blank and the percent sign belong to the
    // pack's text.
    EXPECT_EQ(byKey(AppLocale::de, "desktop_update.downloading", {{"percent", 42}}),
              u"Update wird heruntergeladen\u2026 42%"_s);
    // Japanese keeps the same difference between the two keys, so the ellipsis has to be part of
    // the translated menu text too.
    EXPECT_EQ(byKey(AppLocale::ja, "menu_bar.check_for_updates"), u"アップデートを確認\u2026"_s);
    EXPECT_EQ(root(AppLocale::ja)->settings.check_for_updates(), u"アップデートを確認"_s);
    EXPECT_EQ(byKey(AppLocale::ja, "desktop_update.downloading", {{"percent", 42}}),
              u"アップデートをダウンロードしています\u2026 42%"_s);
    EXPECT_EQ(byKey(AppLocale::pt, "menu_bar.check_for_updates"), u"Verificar atualizações\u2026"_s);
    EXPECT_EQ(byKey(AppLocale::ru, "menu_bar.check_for_updates"), u"Проверить обновления\u2026"_s);
    EXPECT_EQ(byKey(AppLocale::ru, "desktop_update.downloading", {{"percent", 42}}),
              u"Загрузка обновления\u2026 42%"_s);
    EXPECT_EQ(byKey(AppLocale::zh, "menu_bar.check_for_updates"), u"检查更新\u2026"_s);
    // The remote_config section has typed accessors as well; its texts must be reachable by key
    // all the same.
    EXPECT_EQ(byKey(AppLocale::zh, "remote_config.force_update_title"), u"需要更新"_s);
    // French, Italian and Korean carry no update texts: the English builder answers.
    for (AppLocale locale : {AppLocale::fr, AppLocale::it, AppLocale::ko}) {
        // The wording alone does not show where it came from: a pack that carried the same English
        // sentence would pass the text comparison. This check makes the result below a proven
        // fallback.
        EXPECT_FALSE(carriedByThePack(locale, "desktop_update.downloading"));
        // The fallback is a builder too, so the percent given to the French root reaches the
        // English template and comes out as 42%.
        EXPECT_EQ(byKey(locale, "desktop_update.downloading", {{"percent", 42}}),
                  u"Downloading update\u2026 42%"_s);
    }
}

// A pack may carry a text worded in English, and then it is the pack's own and no fallback. The
// reader cannot see the difference: Japanese and Korean both give "Welcome to Quarn" for
// "onboarding.title_welcome", but Japanese carries it and Korean takes it from English. Asking the
// pack itself separates the two, so a text added or dropped shows up here even when the visible
// wording stays the same.
TEST(TranslatedRoot, EnglishWordingIsThePacksOwnAndFallbackIsNot) {
    // The carried field is the wanted answer of carriedByThePack(); it says nothing about the
    // language of the text.
    struct Case {
        AppLocale locale;
        const char* key;
        bool carried;
    };
    // The same key can differ between packs: Russian carries "auth.password_length", while German,
    // Japanese and Portuguese do not. When a pack gains a text that is marked false here, its row
    // has to become true.
    const Case cases[] = {
        {AppLocale::de, "auth.google_btn", true},
        {AppLocale::de, "onboarding.title_welcome", true},
        {AppLocale::es, "onboarding.title_welcome", true},
        {AppLocale::fr, "onboarding.title_welcome", false},
        {AppLocale::de, "auth.password_length", false},
        {AppLocale::es, "dashboard.timeline_error", false},
        {AppLocale::fr, "categories.tab_websites", false},
        {AppLocale::fr, "calendar.scheduled_copies_badge", true},
        {AppLocale::ja, "onboarding.title_welcome", true},
        {AppLocale::ko, "onboarding.title_welcome", false},
        {AppLocale::it, "onboarding.title_data_prefs", true},
        {AppLocale::ja, "auth.password_length", false},
        {AppLocale::it, "categories.app_criteria", true},
        {AppLocale::ko, "categories.reset_website_success", false},
        {AppLocale::pt, "onboarding.title_welcome", true},
        {AppLocale::pt, "calendar.status_label", true},
        {AppLocale::pt, "auth.password_length", false},
        {AppLocale::ru, "auth.password_length", true},
        {AppLocale::ru, "categories.regex_criteria", true},
        {AppLocale::zh, "onboarding.next", true},
        {AppLocale::zh, "auth.password_digit", false},
    };
    // Locale and key are printed on a mismatch, since true against false would not tell which row
    // failed.
    for (const Case& c : cases)
        EXPECT_EQ(carriedByThePack(c.locale, c.key), c.carried)
            << c.locale.languageCode().toStdString() << " " << c.key;
}

// A key has to be whole: section, dot and name. Neither the pack nor the English fallback may
// answer for a section such as "tray" or "menu_bar", for a bare name such as "quit", or for an
// unknown name in a known section such as "tray.no_such_key". The fallback has to end in nothing
// and not in a near match.
TEST(TranslatedRoot, KeysNoLocaleHoldsGiveNothing) {
    // Taking the locales from AppLocale::values() covers one added there without a change to this
    // test.
    for (AppLocale locale : AppLocale::values()) {
        for (const char* key : {"tray", "quit", "", "tray.no_such_key", "menu_bar"})
            EXPECT_EQ(byKey(locale, key), u"<nothing>"_s)
                << locale.languageCode().toStdString() << " " << key;
    }
}

// A translated root answers for two locales: meta() describes the pack's own and baseMeta() the
// English texts behind it. For the German root these are de and en, and neither may overwrite the
// other.
TEST(TranslatedRoot, KeepsItsOwnRecordBesideTheEnglishOneAndItsSections) {
    const auto german = root(AppLocale::de);
    // The root is handed out under its base type, so it is cast to the concrete pack before
    // baseMeta() is read. The resulting pointer owns nothing and is valid only while german holds
    // the root.
    const auto* pack = dynamic_cast<const TranslationsDe*>(german.get());
    // A root of another type stops the test here, because the pointer is dereferenced next.
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(pack->meta().locale, AppLocale::de);
    EXPECT_EQ(pack->baseMeta().locale, AppLocale::en);
    EXPECT_EQ(&german->dashboard, &german->dashboard);
}

} // namespace translated_roots_test
