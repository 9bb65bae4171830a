/*
 * Times a list model that filters application names and answers the roles of its cards, beside
 * plain loops that do similar work without the model. One fixture, built on first use and const
 * afterwards, supplies the sorted names, categories, rules and engine. The filter benchmarks send
 * the same queries to the model and to a full scan. The card benchmarks give the model its names,
 * then a classification, then ask for the listed roles row by row. Whether the classification is
 * set inside or before the timed loop decides if a pass starts afresh.
 */
#include "controllers/categories/quick_classify_model.h"

#include <benchmark/benchmark.h>

// The apps tab with 5,000 applications and 500 rules: filtering as the user types, and the model's
// data calls for the cards the list paints.
namespace quick_classify_bench { // named apart: the test build compiles the benchmarks in batches

constexpr int kApps = 5000;

struct Fixture {
    QStringList apps;
    std::vector<Category> categories;
    std::vector<TrackingRule> userRules, defaultRules, allRules;
    std::shared_ptr<const CategorizationEngine> engine;

    // The names are sorted before the rules are made because a rule picks its name by position.
    // Rule i takes row i * 7, so the 500 rules name 500 different apps, in rows 0 to 3493, and the
    // later rows have no rule.
    Fixture() {
        // Every seventh name starts with "Code", from 0 to 4998: 715 of the 5,000. Sorting then
        // puts them all ahead of the "Tool" names.
        for (int i = 0; i < kApps; ++i)
            apps << QStringLiteral("%1 App %2")
                        .arg(i % 7 == 0 ? QStringLiteral("Code") : QStringLiteral("Tool"))
                        .arg(i);
        apps.sort();
        for (qint64 id = 1; id <= 12; ++id)
            categories.push_back(Category{.id = id,
                                          .displayName = QStringLiteral("Category %1").arg(id),
                                          .colorHex = QStringLiteral("#3498db")});
        for (int i = 0; i < 500; ++i) {
            // The twelve categories are dealt out in turn, so rule 12 has the first one again.
            auto category = std::make_shared<const Category>(categories[i % categories.size()]);
            TrackingRule::Params p{
                .id = QString::number(i), .appName = apps[(i * 7) % kApps], .category = category};
            // Rules 0, 5, 10 and so on belong to the user, which makes 100 user rules and 400
            // default ones. Whether the id is set also picks the vector below.
            if (i % 5 == 0)
                p.userId = QStringLiteral("me");
            (p.userId ? userRules : defaultRules).emplace_back(std::move(p));
        }
        allRules = userRules;
        allRules.insert(allRules.end(), defaultRules.begin(), defaultRules.end());
        engine = std::make_shared<const CategorizationEngine>(
            userRules, defaultRules, Category{.id = 9, .displayName = QStringLiteral("Misc")});
    }

    // The user id must stay the one given to every fifth rule above, or those rules would belong
    // to somebody else.
    QuickClassifyModel::Classification classification() const {
        return {engine, categories, allRules, QStringLiteral("me")};
    }
};

const Fixture& fixture() {
    static const Fixture f;
    return f;
}

// In the plain scan the first six queries each keep the 715 "Code" names, and the last, an empty
// one, keeps all 5,000.
const QStringList kKeystrokes = {QStringLiteral("c"),
                                 QStringLiteral("co"),
                                 QStringLiteral("cod"),
                                 QStringLiteral("code"),
                                 QStringLiteral("code "),
                                 QStringLiteral("code a"),
                                 QString()};

void BM_FilterAsYouType(benchmark::State& state) {
    QuickClassifyModel model(RuleField::appName);
    model.setItems(fixture().apps);
    for (auto _ : state)
        for (const QString& query : kKeystrokes) {
            model.setQuery(query);
            benchmark::DoNotOptimize(model.rowCount());
        }
    state.SetItemsProcessed(state.iterations() * kKeystrokes.size());
    // The rate is keystrokes per second and kInvert turns it into time per keystroke: 7,000
    // keystrokes in 0.07 s come to 10 microseconds.
    state.counters["per_keystroke_us"] = benchmark::Counter(
        double(state.iterations() * kKeystrokes.size()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_FilterAsYouType)->Unit(benchmark::kMicrosecond);

// The plain way: every keystroke lower-cases and scans the whole list again.
void BM_FilterAsYouTypePlain(benchmark::State& state) {
    const QStringList& apps = fixture().apps;
    for (auto _ : state)
        for (const QString& typed : kKeystrokes) {
            // Trimming makes "code " the same query as "code"; without it the space would have to
            // match too.
            const QString query = typed.trimmed().toLower();
            QStringList listed;
            for (const QString& app : apps)
                if (app.toLower().contains(query))
                    listed << app;
            benchmark::DoNotOptimize(listed.size());
        }
    state.SetItemsProcessed(state.iterations() * kKeystrokes.size());
    state.counters["per_keystroke_us"] = benchmark::Counter(
        double(state.iterations() * kKeystrokes.size()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_FilterAsYouTypePlain)->Unit(benchmark::kMicrosecond);

// Seven roles a card make 84 data calls for a screen of 12 and 35,000 for the whole list.
const std::vector<int> kCardRoles = {
    QuickClassifyModel::NameRole,          QuickClassifyModel::AvatarLetterRole,
    QuickClassifyModel::HasCategoryRole,   QuickClassifyModel::CategoryNameRole,
    QuickClassifyModel::CategoryColorRole, QuickClassifyModel::OverriddenRole,
    QuickClassifyModel::MappedCategoryRole};

// One screenful (12 cards) painted right after a refresh brought new rules: nothing is cached yet.
void BM_DataOfOneScreenAfterRefresh(benchmark::State& state) {
    QuickClassifyModel model(RuleField::appName);
    model.setItems(fixture().apps);
    for (auto _ : state) {
        model.setClassification(fixture().classification());
        // These rows lie past the "Code" names. Two of the twelve, 2002 and 2009, have a rule,
        // both of them default ones (286 and 287).
        for (int row = 2000; row < 2012; ++row)
            for (int role : kCardRoles)
                benchmark::DoNotOptimize(model.data(model.index(row), role));
    }
}
BENCHMARK(BM_DataOfOneScreenAfterRefresh)->Unit(benchmark::kMicrosecond);

// Scrolling through all 5,000 cards once, then painting them again from the cache.
void BM_DataOfEveryRow(benchmark::State& state) {
    QuickClassifyModel model(RuleField::appName);
    model.setItems(fixture().apps);
    // With 0 the classification is set again in each timed pass; with 1 it is set once before the
    // loop, so later passes find what the first one left in the model.
    const bool cached = state.range(0) != 0;
    if (cached)
        model.setClassification(fixture().classification());
    for (auto _ : state) {
        if (!cached)
            model.setClassification(fixture().classification());
        for (int row = 0; row < model.rowCount(); ++row)
            for (int role : kCardRoles)
                benchmark::DoNotOptimize(model.data(model.index(row), role));
    }
    state.SetItemsProcessed(state.iterations() * kApps);
}
BENCHMARK(BM_DataOfEveryRow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The plain way for each card: a fresh engine answer and a scan of every rule for the user's mapping.
void BM_DataOfEveryRowPlain(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state)
        for (const QString& app : f.apps) {
            benchmark::DoNotOptimize(f.engine->resolve(app, QString()));
            benchmark::DoNotOptimize(
                isSingleCriterionOverridden(RuleField::appName, f.allRules, QStringLiteral("me"), app));
        }
    // Counted in apps, as in BM_DataOfEveryRow, so the items per second can be compared.
    state.SetItemsProcessed(state.iterations() * kApps);
}
BENCHMARK(BM_DataOfEveryRowPlain)->Unit(benchmark::kMillisecond);

} // namespace
