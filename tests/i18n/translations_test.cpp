/*
 * Checks the English texts from the static catalog up to the accessors that screens call. The
 * first tests walk the catalog by index and compare its sections, counts and placeholders with
 * what Translations returns for the same keys. The later ones pin exact wordings, compare typed
 * accessors with the flat lookup, and fix how builders treat their arguments and which keys are
 * refused. English needs no build to be awaited, so a Translations object is simply constructed
 * where it is needed.
 */
#include "i18n/translation_catalog.h"
#include "i18n/translations.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>

namespace translations_test {

namespace {

// The root is created on the first call and shared by the tests that use this helper. An unknown
// key gives an empty optional.
std::optional<TranslationValue> lookup(const QString& key) {
    static const Translations english;
    return english[key];
}

// For plain texts only, since text() throws on a builder. A missing key turns into a marker that
// contains the key, such as "<missing tray.x>", so the failure names it.
QString plain(const QString& key) {
    const auto value = lookup(key);
    return value ? value->text() : QStringLiteral("<missing %1>").arg(key);
}

} // namespace

TEST(EnglishTexts, KeyCountsPerSectionAndInTotal) {
    // The numbers add up to the total of 639 checked below. A new text changes the number of its
    // section and the total, and also the count of parameterized texts if it takes arguments.
    const std::map<QString, int> expected = {
        {"menu_bar", 1},       {"tray", 17},          {"sidebar", 11},       {"dashboard", 54},
        {"categories", 64},    {"calendar", 78},      {"task_block", 6},     {"settings", 42},
        {"feedback", 18},      {"preferences", 127},  {"integrations", 143}, {"auth", 21},
        {"remote_config", 10}, {"desktop_update", 5}, {"onboarding", 40},    {"startup", 2}};
    // The map above sorts by name, so the order of the sections in the catalog needs a list of its
    // own.
    const QStringList order = {"menu_bar",     "tray",       "sidebar",       "dashboard",      "categories",
                               "calendar",     "task_block", "settings",      "feedback",       "preferences",
                               "integrations", "auth",       "remote_config", "desktop_update", "onboarding",
                               "startup"};
    // Stops on a difference, because the last loop uses positions from this list to index
    // sectionNames.
    ASSERT_EQ(TranslationCatalog::sectionCount, order.size());
    std::map<QString, int> counted;
    int parameterized = 0;
    int previousSection = 0;
    for (int key = 0; key < TranslationCatalog::keyCount; ++key) {
        const CatalogKey& info = TranslationCatalog::keys[key];
        const QString section = TranslationCatalog::sectionNames[info.section].toString();
        // The section number may stay or grow from one key to the next, which keeps the keys of a
        // section together: 0, 1, 1, 2 passes, while 1, 2, 1 fails at the last step.
        EXPECT_GE(info.section, previousSection) << "sections must not interleave";
        previousSection = info.section;
        // The dot is part of the check; without it a section "tray" would also accept a key that
        // starts with "trays.".
        EXPECT_TRUE(info.flatKey.startsWith(section + u'.'));
        ++counted[section];
        parameterized += info.isParameterized() ? 1 : 0;
    }
    for (int s = 0; s < order.size(); ++s)
        EXPECT_EQ(TranslationCatalog::sectionNames[s].toString(), order[s]);
    // Compares names as well as numbers. A section without keys never enters counted, so it would
    // fail here too.
    EXPECT_EQ(counted, expected);
    EXPECT_EQ(TranslationCatalog::keyCount, 639);
    EXPECT_EQ(parameterized, 87);
}

TEST(EnglishTexts, EveryParameterizedTextKeepsItsPlaceholders) {
    const Translations english;
    for (int key = 0; key < TranslationCatalog::keyCount; ++key) {
        const CatalogKey& info = TranslationCatalog::keys[key];
        // The key text from the catalog is sent through the public lookup, so a catalog entry that
        // cannot be found by its own name fails here.
        const auto value = english[info.flatKey.toString()];
        ASSERT_TRUE(value) << info.flatKey.toString().toStdString();
        EXPECT_EQ(value->isBuilder(), info.isParameterized());
        // Plain texts are skipped because they may contain literal braces, as
        // "auth.signup_agreement" does with {terms}; the search for leftover placeholders below
        // would reject them.
        if (!info.isParameterized())
            continue;
        // Texts are indexed by locale and then by the same key number as the catalog entry, which
        // gives the template before anything is inserted.
        const QString raw = TranslationCatalog::texts[AppLocale::en][key].toString();
        QVariantHash arguments;
        for (const QString& name : value->parameters()) {
            EXPECT_TRUE(raw.contains(u'{' + name + u'}')) << info.flatKey.toString().toStdString();
            // Each parameter receives its own name in angle brackets, so "{percent}% focus"
            // becomes "<percent>% focus". The marker shows that the value arrived, and having no
            // braces it cannot be mistaken for a leftover placeholder.
            arguments.insert(name, QStringLiteral("<%1>").arg(name));
        }
        const QString built = (*value)(arguments);
        for (const QString& name : value->parameters())
            EXPECT_TRUE(built.contains(QStringLiteral("<%1>").arg(name)));
        EXPECT_FALSE(built.contains(QRegularExpression(QStringLiteral("\\{[A-Za-z]+\\}"))))
            << built.toStdString();
    }
}

// The order of the names is checked too, as the string lists are compared element by element.
TEST(EnglishTexts, NamedParametersOfTheKeysThatTakeThem) {
    const std::map<QString, QStringList> expected = {
        {"dashboard.mapping_success", {"appName", "categoryName"}},
        {"preferences.mcp_connect_failed", {"agent", "error"}},
        {"preferences.mcp_connect_success", {"agent"}},
        {"integrations.github_connected_as", {"username"}},
        {"integrations.gmail_connected_as", {"name"}},
        {"desktop_update.downloading", {"percent"}},
        {"preferences.unsaved_at_quit_kept", {"amount", "problem", "file"}},
        {"preferences.uploads_carried_over", {"count"}},
        {"auth.link_signed_in", {"email"}},
        {"auth.signup_agreement", {}}, // its braces are literal characters
    };
    for (const auto& [key, parameters] : expected)
        EXPECT_EQ(lookup(key)->parameters(), parameters) << key.toStdString();
}

TEST(EnglishTexts, TextsComeBackCharacterForCharacter) {
    // Small differences in characters count: the menu text ends in the single character U+2026,
    // while the search hint ends in three full stops.
    const std::map<QString, QString> expected = {
        {"menu_bar.check_for_updates", QStringLiteral("Check for Updates\u2026")},
        {"tray.tooltip", QStringLiteral("Quarn \u2014 time tracker")},
        {"tray.todays_tasks", QStringLiteral("Today's tasks")},
        {"categories.search_hint", QStringLiteral("Search tracked apps...")},
        {"categories.url_domain_label", QStringLiteral("URL Domain (e.g. github.com)")},
        {"calendar.import_dialog_title_monday", QStringLiteral("Import monday.com Items")},
        {"feedback.message_hint", QStringLiteral("Tell us what happened, or what you'd like to see\u2026")},
        {"auth.signup_agreement", QStringLiteral("By signing up, you agree to our {terms} and {privacy}.")},
        {"integrations.notion_connect_dialog_help",
         QStringLiteral(
             "Open the link above, create an internal integration, paste its secret here, then share "
             "the databases you want to import from with it from each database's \"Connections\" menu "
             "in Notion.")},
        {"integrations.slack_connect_dialog_help",
         QStringLiteral(
             "Open the link above, create an app, install it to your workspace with the stars:read and "
             "channels:read scopes, then paste its User OAuth Token here.")},
        {"integrations.apple_calendar_connected", QStringLiteral("Connected")},
        {"integrations.jira_connect_dialog_email_hint", QStringLiteral("Account email")},
        {"onboarding.subtitle_data_prefs",
         QStringLiteral(
             "Choose how Quarn stores your tracked activity. You can change this anytime in Preferences.")},
    };
    for (const auto& [key, text] : expected)
        EXPECT_EQ(plain(key), text) << key.toStdString();
}

TEST(EnglishTexts, SectionAccessorsAndFlatLookupAgree) {
    const Translations english;
    EXPECT_EQ(english.tray.open_app(), plain("tray.open_app"));
    // Agreement of the two paths would not reveal a wrong text common to both, so the wording
    // itself is pinned as well.
    EXPECT_EQ(english.tray.open_app(), QStringLiteral("Open Quarn"));
    EXPECT_EQ(english.sidebar.preferences(), plain("sidebar.preferences"));
    EXPECT_EQ(english.remote_config.remind_later_button(), plain("remote_config.remind_later_button"));
    EXPECT_EQ(english.onboarding.next(), QStringLiteral("Continue"));
    EXPECT_EQ(english.integrations.more_integrations_subtitle(), QStringLiteral("Coming soon"));
    // The typed accessor takes the number as text and the builder takes it as a number; both must
    // print 42.
    EXPECT_EQ(english.tray.title_focus_percent(QStringLiteral("42")),
              (*lookup("tray.title_focus_percent"))({{"percent", 42}}));
    EXPECT_EQ(english.dashboard.subtitle(), plain("dashboard.subtitle"));
    EXPECT_EQ(english.sidebar.free_account(), QStringLiteral("Free Account"));
    EXPECT_EQ(english.preferences.storage_cloud_desc(),
              QStringLiteral(
                  "Your activity is securely saved to the cloud and unlocks server-side features like AI "
                  "summaries."));
    EXPECT_EQ(english.meta().locale, AppLocale::en);
}

TEST(EnglishTexts, ParametersAreInsertedPlainly) {
    const Translations en;
    struct Case {
        QString got;
        QString want;
    };
    // Values go in unchanged: "07" keeps its zero, and a count of 1 still gives "Scheduled 1
    // times". An argument the text does not name, such as unused, is ignored. Insertion is a
    // single pass: with agent "{error}" and error "x" the result is "Couldn't connect to {error}:
    // x", whereas replacing one name after the other could give "Couldn't connect to x: x".
    const Case cases[] = {
        {en.tray.title_focus_percent(QStringLiteral("42")), QStringLiteral("42% focus")},
        {en.calendar.scheduled_copies_tooltip(1), QStringLiteral("Scheduled 1 times")},
        {en.calendar.scheduled_copies_badge(12000), QStringLiteral("\u00d712000")}, // no grouping
        {en.task_block.completed_count(1), QStringLiteral("1 completed")},
        {en.calendar.more_count(QStringLiteral("+3")), QStringLiteral("+3 more")},
        {en.calendar.week_label(QStringLiteral("07")), QStringLiteral("Week 07")},
        {en.calendar.external_event_tooltip(QStringLiteral("Standup")),
         QStringLiteral("Standup \u00b7 Google Calendar")},
        {en.dashboard.mapping_success(QStringLiteral("Code"), QStringLiteral("Deep Work")),
         QStringLiteral("Activity \"Code\" mapped to \"Deep Work\"")},
        {en.preferences.mcp_connect_success(QStringLiteral("Claude")),
         QStringLiteral("Quarn is connected to Claude. Restart Claude to use it.")},
        {en.preferences.mcp_connect_failed(QStringLiteral("Codex"), QStringLiteral("denied")),
         QStringLiteral("Couldn't connect to Codex: denied")},
        {en.integrations.gmail_accounts_connected(2), QStringLiteral("2 connected")},
        {en.preferences.uploads_carried_over(2),
         QStringLiteral("2 of its uploads were carried over and will be sent.")},
        {(*en["desktop_update.downloading"])({{"percent", 7}}),
         QStringLiteral("Downloading update\u2026 7%")},
        {(*en["categories.system_taxonomy_section"])({{"count", 3}, {"unused", 1}}),
         QStringLiteral("Default System Taxonomy (3)")},
        // An inserted value is never searched for placeholders again.
        {en.preferences.mcp_connect_failed(QStringLiteral("{error}"), QStringLiteral("x")),
         QStringLiteral("Couldn't connect to {error}: x")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want);
    // Two separate keys with the same English wording; changing one text alone breaks this
    // equality.
    EXPECT_EQ(en.dashboard.error(QStringLiteral("boom")),
              en.dashboard.timeline_error(QStringLiteral("boom")));
}

TEST(EnglishTexts, ConnectedAsTextsDifferOnlyByKey) {
    const QStringList services = {
        "google_calendar", "outlook_calendar", "trello", "github", "asana", "monday", "jira",
        "linear",          "todoist",          "notion", "slack",  "teams", "gmail"};
    for (const QString& service : services) {
        const auto value = lookup(QStringLiteral("integrations.%1_connected_as").arg(service));
        ASSERT_TRUE(value) << service.toStdString();
        // value(0) gives an empty string when there are no parameters, so such a text fails the
        // name check and does not index past the end.
        const QString name = value->parameters().value(0);
        EXPECT_EQ(name, service == "github" ? "username" : "name");
        // The argument is passed under the name the text itself reports, which lets the github
        // text, with its username, share this check with the others.
        EXPECT_EQ((*value)({{name, "Ada"}}), QStringLiteral("Connected as Ada"));
    }
}

TEST(FlatLookup, OnlyAnExactKeyIsFound) {
    // The lookup neither trims blanks nor ignores case, and it does not complete a section name or
    // a bare text name.
    for (const QString& key :
         {QStringLiteral("tray"), QStringLiteral("Tray.open_app"), QStringLiteral("tray.Open_app"), QString(),
          QStringLiteral(" tray.open_app"), QStringLiteral("tray.open_app "), QStringLiteral("quit"),
          QStringLiteral("nosuch.open_app"), QStringLiteral("tray.")})
        EXPECT_FALSE(lookup(key).has_value()) << key.toStdString();
    EXPECT_TRUE(lookup("onboarding.subtitle_data_prefs").has_value()); // the last key
    EXPECT_TRUE(lookup("menu_bar.check_for_updates").has_value());     // the first key
}

TEST(FlatLookup, BuildersAreUsedAsBuilders) {
    const auto builder = lookup("tray.title_focus_percent");
    ASSERT_TRUE(builder);
    EXPECT_TRUE(builder->isBuilder());
    // A builder refuses to be read as plain text, so a raw "{percent}" cannot reach the screen
    // this way.
    EXPECT_THROW(builder->text(), std::logic_error);
    // A misspelled name counts as a missing argument: percentage does not stand in for percent.
    EXPECT_THROW((*builder)({{"percentage", 42}}), std::invalid_argument);
    // A fraction is printed as given, without rounding to a whole percent.
    EXPECT_EQ((*builder)({{"percent", 42.5}}), QStringLiteral("42.5% focus"));
    EXPECT_FALSE(lookup("tray.quit")->isBuilder());
}

} // namespace translations_test
