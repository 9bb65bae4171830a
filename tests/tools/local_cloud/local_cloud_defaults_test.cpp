/*
 * Checks the shared categories and tracking rules that a local backend starts with, and the rules
 * it adds when a window is filed for categorization. Backend installs the built-in data into the
 * store's tables and then registers the responder, which runs on writes to
 * categorization_requests. The tests file a window with file() and look the rule up with
 * rulesFor(), as two separate requests. Some also count rows directly in the tables, which shows
 * the rows of all users and not just the caller's.
 */
#include "tools/local_cloud/local_cloud_defaults.h"

#include "fakes/manual_clock.h"
#include "platform/probe/active_window.h"
#include "tools/local_cloud/categorization_responder.h"
#include "tools/local_cloud/local_cloud_backend.h"
#include "tools/local_cloud/local_cloud_store.h"

#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <set>

namespace local_cloud_defaults_test {

namespace {

using Json = nlohmann::ordered_json;

const QString kKey = QStringLiteral("sb_publishable_local-test");

// The local backend as the program starts it: the shared data installed, requests answered.
struct Backend {
    // Initialised before the constructor body runs, which hands the same clock to the backend and
    // to the responder.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<LocalCloudBackend> backend;
    // How many categories and rules this start had to add. It is 0 for both when the file already
    // holds them.
    LocalCloudDefaults::Added added;

    // The data is installed before the responder is registered, so the shared rules are in place
    // when the first request comes in. The responder gets the same defaults object, which is
    // shared and so lives on after this constructor.
    explicit Backend(const QString& file) {
        backend = std::make_unique<LocalCloudBackend>(clock, kKey, std::make_shared<LocalCloudStore>(file));
        backend->tables().enforceRowOwnership(true);
        const auto defaults = LocalCloudDefaults::builtIn();
        added = defaults->installInto(backend->tables());
        backend->onTableWrite(QStringLiteral("categorization_requests"),
                              categorizationResponder(backend->tables(), defaults, clock));
    }

    // Each call asks for merge-duplicates, so a row whose id is already stored is updated and not
    // refused. Filing the same window twice depends on this. An empty bearer still sends the
    // header, just without a token, which is how signUp uses it.
    CloudReply call(const QByteArray& method, const QByteArray& target, const std::string& bearer,
                    const Json& body = nullptr) {
        CloudRequest request = CloudRequest::to(method, target);
        request.headers = {{"apikey", kKey.toUtf8()},
                           {"Content-Type", "application/json"},
                           {"Prefer", "resolution=merge-duplicates"},
                           {"Authorization", QByteArray("Bearer ") + bearer.c_str()}};
        if (!body.is_null())
            request.body = QByteArray::fromStdString(body.dump());
        return backend->handle(request);
    }
    // For reads that must succeed. A failed status is reported with the body but does not stop the
    // test.
    Json rows(const QByteArray& target, const std::string& bearer) {
        const CloudReply reply = call("GET", target, bearer);
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        return Json::parse(reply.body.toStdString());
    }
    // The address must be new to the file, since there is no fallback to signing in.
    std::string signUp(const std::string& email) {
        const CloudReply reply =
            call("POST", "/auth/v1/signup", {}, Json{{"email", email}, {"password", "Secret-123"}});
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        return Json::parse(reply.body.toStdString())["access_token"].get<std::string>();
    }
    // The look-up the tracker's rule poll makes, by application or by domain.
    Json rulesFor(const char* column, const QString& value, const std::string& bearer) {
        // The value is percent-encoded because names such as Tilda Terminal contain a space. The
        // eq filter compares exactly, so xterm does not find a rule for XTerm. The select also
        // embeds the rule's category, from which categoryName() takes its answer.
        return rows("/rest/v1/tracking_rules?select=*,category:categories(*)&" + QByteArray(column) +
                        "=eq." + QUrl::toPercentEncoding(value),
                    bearer);
    }
    // A categorization request as the tracker files it.
    void file(const std::string& bearer, const QString& appName, const QString& domain = {},
              const QString& title = {}) {
        // The id is made of name and domain, so the same window filed again has the same id, and a
        // browser with a page differs from the browser alone. The body names no user: whose rule
        // it becomes follows from the bearer.
        Json request{{"id", "req-" + appName.toStdString() + domain.toStdString()},
                     {"app_name", appName.toStdString()},
                     {"url_domain", domain.isEmpty() ? Json() : Json(domain.toStdString())},
                     {"window_title", title.isEmpty() ? Json() : Json(title.toStdString())},
                     {"created_at", "2026-12-15T09:00:00.000Z"}};
        const CloudReply reply = call("POST", "/rest/v1/categorization_requests", bearer, request);
        // ASSERT leaves only this function, so the calling test goes on after a failure here.
        ASSERT_EQ(reply.status, 201) << reply.body.toStdString();
    }
};

std::string categoryName(const Json& rule) { return rule["category"]["display_name"].get<std::string>(); }

// Looks at the built-in data itself, without a backend. A change to that data which breaks one of
// these rules fails here first.
TEST(LocalCloudDefaults, TheSharedDataIsWhatTheAppReliesOn) {
    const auto defaults = LocalCloudDefaults::builtIn();
    std::map<int, std::string> names;
    std::set<std::string> colours;
    for (const Json& category : defaults->categoryRows()) {
        EXPECT_TRUE(category["user_id"].is_null());
        names[category["id"].get<int>()] = category["display_name"].get<std::string>();
        // insert() reports false for a value that is already in the set, so two categories with
        // the same colour fail.
        EXPECT_TRUE(colours.insert(category["color_hex"].get<std::string>()).second) << category.dump();
    }
    // The ids are checked along with the names. A missing id gives an empty string from the map
    // and fails the comparison.
    EXPECT_EQ(names[9], "Miscellaneous");
    EXPECT_EQ(names[10], "Do Not Track");
    std::set<std::string> present;
    for (const auto& [id, name] : names)
        present.insert(name);
    for (const char* onboarding : {"Coding", "Design", "Writing", "Learning", "Meetings", "Communication", "Planning"})
        EXPECT_TRUE(present.contains(onboarding)) << onboarding;

    std::set<std::string> criteria;
    for (const Json& rule : defaults->ruleRows()) {
        EXPECT_TRUE(rule["user_id"].is_null());
        // A rule may leave either column null. Reading it as an empty text lets both go into one
        // key below.
        const std::string app = rule["app_name"].is_string() ? rule["app_name"].get<std::string>() : "";
        const std::string domain = rule["url_domain"].is_string() ? rule["url_domain"].get<std::string>() : "";
        // An application rule outranks every domain rule: one for a browser would hide all of them.
        EXPECT_FALSE(!app.empty() && looksLikeBrowser(app)) << app;
        // The key joins both columns in lower case: XTerm without a domain becomes "xterm|". Two
        // rules that differ only in letter case therefore count as the same one.
        EXPECT_TRUE(criteria.insert(QString::fromStdString(app + "|" + domain).toLower().toStdString()).second)
            << "twice: " << app << domain;
    }
    EXPECT_GT(defaults->ruleRows().size(), 300u);
}

TEST(LocalCloudDefaults, ASignedInUserReadsTheSharedCategoriesAndDefaultRules) {
    QTemporaryDir dir;
    Backend b(dir.filePath(QStringLiteral("cloud.sqlite")));
    const std::string token = b.signUp("ada@example.com");

    // The user has no categories of their own, so the number read must be exactly that of the
    // shared ones.
    EXPECT_EQ(b.rows("/rest/v1/categories?select=*", token).size(), LocalCloudDefaults::builtIn()->categoryRows().size());
    // Exactly one rule each, found by name in one case and by domain in the other.
    const Json xterm = b.rulesFor("app_name", QStringLiteral("XTerm"), token);
    ASSERT_EQ(xterm.size(), 1u);
    EXPECT_EQ(categoryName(xterm[0]), "Coding");
    const Json youtube = b.rulesFor("url_domain", QStringLiteral("youtube.com"), token);
    ASSERT_EQ(youtube.size(), 1u);
    EXPECT_EQ(categoryName(youtube[0]), "Entertainment");
}

TEST(LocalCloudDefaults, ACategorizationRequestAddsTheRuleThePollFinds) {
    QTemporaryDir dir;
    Backend b(dir.filePath(QStringLiteral("cloud.sqlite")));
    const std::string ada = b.signUp("ada@example.com");
    const std::string bob = b.signUp("bob@example.com");

    // The column tells which look-up should find the new rule. A window with a domain gets a rule
    // for the domain, so the three pages below are not looked up by their browser's name.
    const struct {
        QString app;
        QString domain;
        QString title;
        const char* column;
        QString lookedUp;
        const char* category; // nullptr: no rule
    } cases[] = {
        {QStringLiteral("Tilda Terminal"), {}, {}, "app_name", QStringLiteral("Tilda Terminal"), "Coding"},
        // Another letter case than the default rule's: the poll's exact look-up needs the user's own rule.
        {QStringLiteral("xterm"), {}, {}, "app_name", QStringLiteral("xterm"), "Coding"},
        {QStringLiteral("Sylpheed Mail"), {}, {}, "app_name", QStringLiteral("Sylpheed Mail"), "Communication"},
        {QStringLiteral("Firefox ESR"), QStringLiteral("acme.atlassian.net"), QStringLiteral("Board"), "url_domain",
         QStringLiteral("acme.atlassian.net"), "Planning"},
        {QStringLiteral("Firefox ESR"), QStringLiteral("git.example.org"), QStringLiteral("Merge requests"),
         "url_domain", QStringLiteral("git.example.org"), "Coding"},
        {QStringLiteral("Chromium"), QStringLiteral("cats.example.com"), QStringLiteral("Funny cats video"),
         "url_domain", QStringLiteral("cats.example.com"), "Entertainment"},
        // Nothing known of it: it stays Miscellaneous.
        {QStringLiteral("Zqxv"), {}, {}, "app_name", QStringLiteral("Zqxv"), nullptr},
        // A browser's own name would outrank its pages: never an application rule for it.
        {QStringLiteral("Firefox ESR"), {}, {}, "app_name", QStringLiteral("Firefox ESR"), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.app.toStdString() + " " + c.domain.toStdString());
        b.file(ada, c.app, c.domain, c.title);
        // Asked right after filing and without waiting: the rule must be there by the time the
        // request was answered.
        const Json found = b.rulesFor(c.column, c.lookedUp, ada);
        // For these windows the request itself still succeeds, as file() checks. It just leaves no
        // rule behind.
        if (!c.category) {
            EXPECT_TRUE(found.empty()) << found.dump();
            continue;
        }
        ASSERT_EQ(found.size(), 1u) << found.dump();
        EXPECT_EQ(categoryName(found[0]), c.category);
        // An owner in the rule shows that it was made for this user and is not one of the shared
        // ones, which matters for names that resemble a default.
        EXPECT_FALSE(found[0]["user_id"].is_null()) << found.dump();
        // The rule is Ada's: Bob does not see it.
        EXPECT_TRUE(b.rulesFor(c.column, c.lookedUp, bob).empty());
    }

    // Filed again: the same single rule, and an unknown window still adds nothing.
    const std::size_t before = b.backend->tables().rows(QStringLiteral("tracking_rules")).size();
    // Counted in the table itself, so a second rule would be noticed whoever it belonged to.
    b.file(ada, QStringLiteral("Tilda Terminal"));
    b.file(ada, QStringLiteral("Zqxv"));
    EXPECT_EQ(b.backend->tables().rows(QStringLiteral("tracking_rules")).size(), before);
    // A shared rule of exactly that name answers the poll: no rule of the user's own.
    b.file(bob, QStringLiteral("XTerm"));
    EXPECT_EQ(b.backend->tables().rows(QStringLiteral("tracking_rules")).size(), before);
}

TEST(LocalCloudDefaults, ARuleTheUserChoseIsNeverReplaced) {
    QTemporaryDir dir;
    Backend b(dir.filePath(QStringLiteral("cloud.sqlite")));
    const std::string ada = b.signUp("ada@example.com");
    // The token was just issued, so the look-up has a value to dereference.
    const QString adaId = *b.backend->userForAccessToken(QString::fromStdString(ada));
    // The rule is written in lower case and points to category 2, Design, while the same
    // application gets Coding when the user has no rule for it.
    const Json own{{"id", "own-rule"}, {"user_id", adaId.toStdString()}, {"app_name", "tilda terminal"},
                   {"url_domain", nullptr}, {"window_title_regex", nullptr}, {"category_id", 2}};
    ASSERT_EQ(b.call("POST", "/rest/v1/tracking_rules", ada, own).status, 201);

    // The window comes with capital letters, yet the user's lower-case rule counts as covering it.
    // The old rule keeps its category and no second one appears under the other spelling. A shared
    // rule in another letter case is treated differently: there the user does get a rule of their
    // own.
    b.file(ada, QStringLiteral("Tilda Terminal"));
    const Json found = b.rulesFor("app_name", QStringLiteral("tilda terminal"), ada);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(categoryName(found[0]), "Design");
    EXPECT_TRUE(b.rulesFor("app_name", QStringLiteral("Tilda Terminal"), ada).empty());
}

// Three backends open one file in turn: one without the shared data, one that adds what is
// missing, and one that finds nothing left to do.
TEST(LocalCloudDefaults, AnOlderDataFileIsCompletedOnceAndKeepsItsRows) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("cloud.sqlite"));
    Json userRule;
    {
        // A data file from before the shared data: a user, the user's rule, an own shared category.
        LocalCloudBackend old(std::make_shared<ManualClock>(), kKey, std::make_shared<LocalCloudStore>(file));
        const QString user = old.addUser(QStringLiteral("ada@example.com"), QStringLiteral("Secret-123"));
        auto& categories = old.tables().rows(QStringLiteral("categories"));
        // Takes id 1, which a built-in category also has. The stored row must win, with its own
        // name and colour.
        categories.push_back(Json{{"id", 1}, {"user_id", nullptr}, {"display_name", "Work"}, {"color_hex", "#000000"},
                                  {"is_focus_category", false}, {"is_work_category", true},
                                  {"enable_idle_detection", true}, {"is_distraction_category", false}});
        // The rows were changed through a reference, so the tables are told about it. The next
        // backend sees only what reached the file.
        old.tables().notifyChanged(QStringLiteral("categories"));
        auto& rules = old.tables().rows(QStringLiteral("tracking_rules"));
        // A rule of a user for an application that also has a shared rule. It must neither be
        // changed nor keep the shared one from being added.
        userRule = Json{{"id", "user-rule"}, {"user_id", user.toStdString()}, {"app_name", "XTerm"},
                        {"url_domain", nullptr}, {"window_title_regex", nullptr}, {"category_id", 1}};
        rules.push_back(userRule);
        // A shared rule that a default one repeats in another letter case.
        rules.push_back(Json{{"id", "shared-rule"}, {"user_id", nullptr}, {"app_name", nullptr},
                             {"url_domain", "GitHub.com"}, {"window_title_regex", nullptr}, {"category_id", 1}});
        old.tables().notifyChanged(QStringLiteral("tracking_rules"));
    }
    const auto defaults = LocalCloudDefaults::builtIn();
    std::size_t categories = 0;
    std::size_t rules = 0;
    {
        Backend first(file);
        // One less than the full set, because id 1 is taken by Work.
        EXPECT_EQ(first.added.categories, int(defaults->categoryRows().size()) - 1);
        // Also one less, and the missing one is the domain rule repeated in another letter case.
        // The user's XTerm rule makes no difference: if it counted too, this would be two less.
        EXPECT_EQ(first.added.rules, int(defaults->ruleRows().size()) - 1);
        auto& categoryRows = first.backend->tables().rows(QStringLiteral("categories"));
        EXPECT_EQ(categoryRows[0]["display_name"], "Work");
        categories = categoryRows.size();
        auto& ruleRows = first.backend->tables().rows(QStringLiteral("tracking_rules"));
        // Compared whole and in first place, so both its content and its position have survived.
        EXPECT_EQ(ruleRows[0], userRule);
        rules = ruleRows.size();
    }
    // The same file a third time. With nothing added and the row counts unchanged, starting again
    // and again does not pile up copies.
    Backend second(file);
    EXPECT_EQ(second.added.categories, 0);
    EXPECT_EQ(second.added.rules, 0);
    EXPECT_EQ(second.backend->tables().rows(QStringLiteral("categories")).size(), categories);
    EXPECT_EQ(second.backend->tables().rows(QStringLiteral("tracking_rules")).size(), rules);
}

} // namespace

} // namespace local_cloud_defaults_test
