/*
 * Times CategorizationEngine::resolve against a plain matcher over one shared set of rules and
 * windows, so that the two per_window_us figures can be compared. fixture() builds the data and
 * hands both benchmarks the same const object. The engine is constructed once, ahead of its timed
 * loop; the plain side finds the domain, sorts the rules and compiles patterns inside the loop,
 * trying the user's list before the default one.
 */
#include "bench/bench_scale.h"
#include "services/tracking/categorization_engine.h"
#include "services/tracking/url_domain.h"

#include <QRegularExpression>

#include <benchmark/benchmark.h>

#include <random>

// The tracker classifies every probe several times: 10,000 windows against 500 rules.
namespace categorization_bench { // named apart: the test build compiles the benchmarks in batches

struct Window {
    QString app, title;
    std::optional<QString> url;
};

struct Fixture {
    std::vector<TrackingRule> userRules, defaultRules;
    // Rules use category ids 1 to 8 (1 + i % 8), so id 9 stands for the fallback alone.
    Category fallback{.id = 9, .displayName = QStringLiteral("Miscellaneous")};
    std::vector<Window> windows;

    Fixture() {
        // The fixed seed gives the same sequence at each run, so runs with the same count cover
        // the same windows.
        std::mt19937 random(7);
        const auto category = [](qint64 id) {
            return std::make_shared<const Category>(Category{.id = id, .displayName = QString::number(id)});
        };
        // 500 rules: 250 application, 150 domain, 60 application + title, 40 title-only; a fifth are the
        // user's.
        for (int i = 0; i < 500; ++i) {
            TrackingRule::Params p{.id = QString::number(i), .category = category(1 + i % 8)};
            if (i < 250) {
                p.appName = QStringLiteral("App %1").arg(i);
            } else if (i < 400) {
                p.urlDomain = QStringLiteral("site%1.example.com").arg(i);
            } else if (i < 460) {
                // i - 400 gives App 0 to App 59, names that also have an application-only rule:
                // App 5 is named by rule 5 and by rule 405, which asks for a title as well.
                p.appName = QStringLiteral("App %1").arg(i - 400);
                p.windowTitleRegex = QStringLiteral("(ticket|issue)-\\d+ .*%1").arg(i);
            } else {
                p.windowTitleRegex = QStringLiteral("^Meeting .* room %1$").arg(i);
            }
            // Set before the rule is built, since userId also picks the list: i = 0, 5, 10 and so
            // on give 100 user rules and leave 400 default ones.
            if (i % 5 == 0)
                p.userId = QStringLiteral("u1");
            (p.userId ? userRules : defaultRules).emplace_back(std::move(p));
        }
        // Half match an application rule, a quarter are browsers on ruled or unknown sites, the rest nothing.
        for (int i = 0, count = benchCount(10000, 500); i < count; ++i) {
            const int n = int(random() % 600);
            switch (i % 4) {
            case 0:
            case 1:
                // n % 300 reaches 299 while application rules end at App 249, so n = 270 or 570
                // gives a window that no application rule names.
                windows.push_back({QStringLiteral("App %1").arg(n % 300),
                                   QStringLiteral("issue-%1 fix %2").arg(i).arg(n),
                                   {}});
                break;
            case 2:
                // Domain rules cover site250 to site399, so 150 of the 600 values of n hit one:
                // 300 does, 100 does not.
                windows.push_back({QStringLiteral("Google Chrome"), QStringLiteral("Page %1").arg(i),
                                   QStringLiteral("https://site%1.example.com/path?q=%2").arg(n).arg(i)});
                break;
            default:
                // Title-only rules name rooms 460 to 499, so n = 470 meets rule 470, while n = 100
                // makes the plain matcher try all 500 rules in vain.
                windows.push_back(
                    {QStringLiteral("Tool %1").arg(n), QStringLiteral("Meeting weekly room %1").arg(n), {}});
            }
        }
    }
};

const Fixture& fixture() {
    // Built at the first call, which both benchmarks make before their timed loop, so the set-up
    // stays out of the figures.
    static const Fixture f;
    return f;
}

void BM_ClassifyWindows(benchmark::State& state) {
    const Fixture& f = fixture();
    const CategorizationEngine engine(f.userRules, f.defaultRules, f.fallback);
    for (auto _ : state)
        for (const Window& w : f.windows)
            benchmark::DoNotOptimize(engine.resolve(w.app, w.title, w.url));
    state.SetItemsProcessed(state.iterations() * qint64(f.windows.size()));
    // The rate flag divides the windows by the time and the invert flag turns that into time per
    // window: 10,000 windows in 20 ms come out as 2 microseconds.
    state.counters["per_window_us"] = benchmark::Counter(
        double(state.iterations() * f.windows.size()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_ClassifyWindows)->Unit(benchmark::kMillisecond);

// The plain algorithm beside it: sort copies of both lists, build the host pattern and every title
// pattern anew at each call.
std::optional<QString> plainDomain(const Window& w) {
    if (!isBrowserApp(w.app))
        return std::nullopt;
    const QRegularExpression host(
        QStringLiteral(
            R"((?:https?://)?(?:www\.)?([a-zA-Z0-9][-a-zA-Z0-9]*\.[a-zA-Z0-9.-]+|localhost)(?::\d+)?)"),
        QRegularExpression::CaseInsensitiveOption);
    // The title is read only when the URL yields no host. A missing URL becomes an empty string,
    // which cannot match, as the pattern needs at least one character.
    for (const QString& text : {w.url.value_or(QString()), w.title}) {
        const auto match = host.match(text);
        if (match.hasMatch())
            return match.captured(1).toLower();
    }
    return std::nullopt;
}

bool plainMatch(const TrackingRule& rule, const Window& w, const std::optional<QString>& domain) {
    // The checks below reject only on a condition that is set and fails, so a rule with none set
    // would reach the final return; priority 0 is turned away first.
    if (CategorizationEngine::rulePriority(rule) == 0)
        return false;
    if (CategorizationEngine::isSet(rule.appName) && rule.appName->toLower() != w.app.toLower())
        return false;
    // The domain arrives in lower case from plainDomain, so only the rule's side is lowered here.
    if (CategorizationEngine::isSet(rule.urlDomain) && (!domain || rule.urlDomain->toLower() != *domain))
        return false;
    if (CategorizationEngine::isSet(rule.windowTitleRegex)) {
        const QRegularExpression title(*rule.windowTitleRegex, QRegularExpression::CaseInsensitiveOption);
        if (!title.isValid() || !title.match(w.title).hasMatch())
            return false;
    }
    return true;
}

void BM_ClassifyWindowsPlain(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state)
        for (const Window& w : f.windows) {
            const auto domain = plainDomain(w);
            // Stays null when neither list matches; the fixture's fallback is not applied here. It
            // shares ownership of the category, so the result outlasts the sorted rules it was
            // found in.
            std::shared_ptr<const Category> found;
            for (const auto* rules : {&f.userRules, &f.defaultRules}) {
                for (const TrackingRule& rule : CategorizationEngine::sortRules(*rules))
                    if (plainMatch(rule, w, domain)) {
                        found = rule.category;
                        break;
                    }
                if (found)
                    break;
            }
            benchmark::DoNotOptimize(found);
        }
    state.SetItemsProcessed(state.iterations() * qint64(f.windows.size()));
    state.counters["per_window_us"] = benchmark::Counter(
        double(state.iterations() * f.windows.size()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
// One fixed pass over the windows, instead of a count that the library picks by running time.
BENCHMARK(BM_ClassifyWindowsPlain)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
