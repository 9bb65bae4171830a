/*
 * Pins down how ProviderContainer builds, caches, invalidates and disposes providers, through
 * small provider graphs held in local variables. Builders capture test locals by reference, so a
 * test changes an input, calls invalidate, reads again, and compares the values and the logged
 * order of events. Those locals, gates and stream controllers are declared ahead of the container
 * because builders and disposal callbacks still use them while it lives and while it is destroyed.
 * Asynchronous cases hold a computation at a gate, or run it through awaitTask and processEvents,
 * to fix the moment it finishes.
 */
#include "platform/providers/future_provider.h"
#include "platform/providers/notifier_provider.h"
#include "platform/providers/provider.h"
#include "platform/providers/provider_family.h"
#include "platform/providers/stream_provider.h"

#include "fakes/await_task.h"
#include "fakes/manual_gate.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace provider_container_test {

namespace {

// Records what happened, in order, across builders, disposal callbacks and listeners.
struct Log {
    // Compared as a whole where the order matters. Where only the number of runs matters, count()
    // is used instead; it matches complete strings, so "left" does not count a longer line
    // containing it.
    QStringList lines;
    void operator()(const QString& line) { lines << line; }
    int count(const QString& line) const { return lines.count(line); }
};

// The builder uses the comma operator to count a run and still return 42. Two reads with builds at
// 1 show that the second was served from the cache, and the checks ahead of the first read show
// that neither declaring the provider nor asking isBuilt runs the builder.
TEST(ProviderContainer, BuildsLazilyOnceAndCaches) {
    int builds = 0;
    Provider<int> answer{[&](Ref&) { return ++builds, 42; }, {.name = "answer"}};
    ProviderContainer container;
    EXPECT_FALSE(container.isBuilt(answer));
    EXPECT_EQ(builds, 0);
    EXPECT_EQ(container.read(answer), 42);
    EXPECT_EQ(container.read(answer), 42);
    EXPECT_EQ(builds, 1);
    EXPECT_TRUE(container.isBuilt(answer));
}

// Both dependents take their input from the same provider, one through watch and one through read.
// Only watch records a dependency, so after the source goes from 1 to 2 the watcher gives 2 * 10 =
// 20, while the reader keeps its cached 1 * 100.
TEST(ProviderContainer, WatchRebuildsOnChangeButReadDoesNot) {
    int source = 1;
    Log log;
    Provider<int> a{[&](Ref&) { return source; }, {.name = "a"}};
    Provider<int> watcher{[&](Ref& ref) { return log("watcher"), ref.watch(a) * 10; }, {.name = "watcher"}};
    Provider<int> reader{[&](Ref& ref) { return log("reader"), ref.read(a) * 100; }, {.name = "reader"}};
    ProviderContainer container;
    EXPECT_EQ(container.read(watcher), 10);
    EXPECT_EQ(container.read(reader), 100);

    source = 2;
    container.invalidate(a);
    EXPECT_FALSE(container.isBuilt(watcher)); // dirty, waits for its next read
    EXPECT_EQ(container.read(watcher), 20);
    EXPECT_EQ(container.read(reader), 100);
    // The third entry is the watcher's rebuild on its read. A second "reader" here would mean that
    // ref.read had started to create dependencies.
    EXPECT_EQ(log.lines, (QStringList{"watcher", "reader", "watcher"}));
}

TEST(ProviderContainer, TransitiveInvalidationRebuildsEveryDependentOnce) {
    // root <- left <- bottom, root <- right <- bottom, root <- bottom
    int rootValue = 1;
    // The order in which left and right rebuild is left open: the checks below count runs per name
    // and do not compare the whole list.
    Log log;
    Provider<int> root{[&](Ref&) { return log("root"), rootValue; }, {.name = "root"}};
    Provider<int> left{[&](Ref& ref) { return log("left"), ref.watch(root) + 1; }, {.name = "left"}};
    Provider<int> right{[&](Ref& ref) { return log("right"), ref.watch(root) + 2; }, {.name = "right"}};
    Provider<int> bottom{[&](Ref& ref) { return log("bottom"), ref.watch(left) + ref.watch(right) + ref.watch(root); },
                         {.name = "bottom"}};
    ProviderContainer container;
    std::vector<std::pair<std::optional<int>, int>> seen;
    auto subscription = container.listen(bottom, [&](const std::optional<int>& prev, const int& next) {
        seen.emplace_back(prev, next);
    });
    // Drops the lines of the first build, which listen itself caused, so the counts below cover
    // the invalidation alone.
    log.lines.clear();

    rootValue = 10;
    container.invalidate(root); // bottom is listened to, so the whole chain rebuilds at once
    EXPECT_EQ(log.count("root"), 1);
    EXPECT_EQ(log.count("left"), 1);
    EXPECT_EQ(log.count("right"), 1);
    EXPECT_EQ(log.count("bottom"), 1);
    // Exactly one entry means that listening did not report the initial value and that bottom
    // never published a half-updated sum. The old value is 2 + 3 + 1 = 6 and the new one 11 + 12 +
    // 10 = 33; a mix such as a new left with an old right would show up as a further entry. The
    // assertion is fatal because the next lines index into the vector.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, 6);
    EXPECT_EQ(seen[0].second, 10 + 1 + 10 + 2 + 10);
}

TEST(ProviderContainer, DisposalCallbacksRunBeforeTheReplacementIsBuilt) {
    Log log;
    int generation = 0;
    Provider<int> service{[&](Ref& ref) {
                              // The generation is copied into a constant so that the disposal
                              // callback, which runs after this builder has returned, names the
                              // instance it belongs to and not the latest one.
                              const int mine = ++generation;
                              log(QStringLiteral("build service %1").arg(mine));
                              ref.onDispose([&log, mine] { log(QStringLiteral("dispose service %1").arg(mine)); });
                              return mine;
                          },
                          {.name = "service"}};
    Provider<int> user{[&](Ref& ref) {
                           const int s = ref.watch(service);
                           log(QStringLiteral("build user of %1").arg(s));
                           ref.onDispose([&log, s] { log(QStringLiteral("dispose user of %1").arg(s)); });
                           return s;
                       },
                       {.name = "user"}};
    ProviderContainer container;
    container.read(user);
    container.invalidate(service);
    container.read(user);
    // Both old instances are disposed before either new one is built, and the service goes ahead
    // of its user. That is the reverse of the order when a whole container ends, where dependents
    // go first, so a disposal callback here can't count on its dependency still being undisposed.
    EXPECT_EQ(log.lines, (QStringList{"build service 1", "build user of 1", "dispose service 1", "dispose user of 1",
                                      "build service 2", "build user of 2"}));
}

// Two dependents of one repository differ only in the eager flag, and neither has a listener.
// Invalidating the repository restarts the eager one without a read, its old run stopping before
// the new one starts, and leaves the other unbuilt.
TEST(ProviderContainer, EagerProvidersAndListenedProvidersRebuildAtOnceOthersWaitForARead) {
    int config = 1;
    Log log;
    Provider<int> repository{[&](Ref&) { return config; }, {.name = "repository"}};
    Provider<int> coordinator{[&](Ref& ref) {
                                  const int r = ref.watch(repository);
                                  log(QStringLiteral("start %1").arg(r));
                                  ref.onDispose([&log, r] { log(QStringLiteral("stop %1").arg(r)); });
                                  return r;
                              },
                              {.name = "coordinator", .eager = true}};
    Provider<int> lazy{[&](Ref& ref) { return log("lazy"), ref.watch(repository); }, {.name = "lazy"}};
    ProviderContainer container;
    container.read(coordinator);
    container.read(lazy);
    log.lines.clear();

    config = 2;
    container.invalidate(repository);
    EXPECT_EQ(log.lines, (QStringList{"stop 1", "start 2"}));
    EXPECT_TRUE(container.isBuilt(coordinator));
    EXPECT_FALSE(container.isBuilt(lazy));
}

TEST(ProviderContainer, OverridesReplaceBuildersInOneContainerOnly) {
    // Throwing from the default builder makes a missing override fail on first use. The explicit
    // return type is needed because the body has no return statement to deduce QString from.
    Provider<QString> store{[](Ref&) -> QString { throw UnimplementedError("store must be overridden in main"); },
                            {.name = "store"}};
    Provider<QString> greeting{[&](Ref& ref) { return QStringLiteral("hello ") + ref.watch(store); }, {.name = "greeting"}};
    ProviderFamily<Provider<int>, int> doubled{[](Ref&, const int& n) { return n * 2; }, {.name = "doubled"}};

    ProviderContainer plain;
    try {
        plain.read(greeting);
        FAIL() << "expected the missing override to surface";
    } catch (const UnimplementedError& e) {
        EXPECT_STREQ(e.what(), "store must be overridden in main"); // the dependent fails with the same error
    }
    EXPECT_EQ(plain.read(doubled(4)), 8);

    // A family is overridden as a whole: the replacement builder still gets the argument, so
    // doubled(4) gives 4 * 3 = 12 here and 4 * 2 = 8 in the plain container. The same provider
    // objects serve both containers, which shows that built values belong to the container and not
    // to the provider.
    ProviderContainer overridden({store.overrideWithValue(QStringLiteral("world")),
                                  doubled.overrideWith([](Ref&, const int& n) { return n * 3; })});
    EXPECT_EQ(overridden.read(greeting), QStringLiteral("hello world"));
    EXPECT_EQ(overridden.read(doubled(4)), 12);
}

TEST(ProviderContainer, ACycleIsReportedWithItsPath) {
    // The pointer lets the second provider refer to one declared after it. It is captured by
    // reference and dereferenced only when the builder runs, so it must be set before the first
    // read.
    const Provider<int>* first = nullptr;
    Provider<int> second{[&](Ref& ref) { return ref.watch(*first) + 1; }, {.name = "second"}};
    Provider<int> firstProvider{[&](Ref& ref) { return ref.watch(second) + 1; }, {.name = "first"}};
    first = &firstProvider;
    ProviderContainer container;
    try {
        container.read(firstProvider);
        FAIL() << "expected a cycle";
    } catch (const ProviderCycleError& e) {
        // The path starts at the provider that was read and ends with the one that closes the
        // loop, so the repeated name marks where the cycle begins.
        EXPECT_STREQ(e.what(), "Provider cycle: first -> second -> first");
    }
}

// Gives the tests a notifier with a predictable state: it starts at 0, increment publishes a state
// that differs from the last, and set can publish an equal one, which increment can't.
class Counter : public StateNotifier<int> {
public:
    Counter() : StateNotifier<int>(0) {}
    void increment() { setState(state() + 1); }
    void set(int value) { setState(value); }
};

TEST(ProviderContainer, NotifierStateChangesReachWatchersAndListenersButEqualStatesDoNot) {
    NotifierProvider<Counter> counter{[](Ref&) { return std::make_shared<Counter>(); }, {.name = "counter"}};
    Log log;
    Provider<QString> label{[&](Ref& ref) { return log("label"), QString::number(ref.watch(counter)); }, {.name = "label"}};
    // Watching counter.notifier() depends on the notifier object and not on its state. The state
    // is read once, during the build, so the result stays 0 until the notifier itself is replaced.
    Provider<int> identity{[&](Ref& ref) { return log("identity"), ref.watch(counter.notifier())->state(); },
                           {.name = "identity"}};
    ProviderContainer container;
    std::vector<int> heard;
    auto subscription = container.listen(counter, [&](const std::optional<int>&, const int& next) { heard.push_back(next); });
    EXPECT_EQ(container.read(label), "0");
    EXPECT_EQ(container.read(identity), 0);

    auto notifier = container.read(counter.notifier());
    notifier->increment();
    notifier->increment();
    notifier->set(2); // unchanged: nobody hears it
    EXPECT_EQ(heard, (std::vector<int>{1, 2}));
    EXPECT_EQ(container.read(label), "2");
    EXPECT_EQ(container.read(identity), 0); // watched the notifier, not its state
    // Two state changes cost the label one rebuild, because nobody listens to it and it was read
    // only after both. The listener on the counter still heard 1 and 2 separately.
    EXPECT_EQ(log.lines, (QStringList{"label", "identity", "label"}));
}

TEST(ProviderContainer, InvalidatingANotifierProviderDisposesTheOldNotifierAndBuildsANewOne) {
    NotifierProvider<Counter> counter{[](Ref&) { return std::make_shared<Counter>(); }, {.name = "counter"}};
    ProviderContainer container;
    // Held across the invalidation so that the replaced notifier can still be examined. Its state
    // stays at 1, while the new one starts again at 0.
    auto first = container.read(counter.notifier());
    first->increment();
    std::vector<int> heard;
    auto subscription = container.listen(counter, [&](const std::optional<int>&, const int& next) { heard.push_back(next); });

    container.invalidate(counter);
    EXPECT_FALSE(first->mounted());
    first->increment(); // a disposed notifier changes nothing any more
    EXPECT_EQ(first->state(), 1);
    auto second = container.read(counter.notifier());
    EXPECT_NE(first, second);
    EXPECT_EQ(container.read(counter), 0);
    EXPECT_EQ(heard, (std::vector<int>{0})); // the listened provider was rebuilt at once
}

// The fake is created outside the container and outlives the inner scope. It must still be mounted
// after the container ends, because a notifier passed in as a value stays the caller's to dispose.
TEST(ProviderContainer, NotifierOverrideWithValueIsUsedAndNotDisposedByTheContainer) {
    NotifierProvider<Counter> counter{[](Ref&) { return std::make_shared<Counter>(); }, {.name = "counter"}};
    auto fake = std::make_shared<Counter>();
    fake->set(7);
    {
        ProviderContainer container({counter.overrideWithValue(fake)});
        EXPECT_EQ(container.read(counter), 7);
        fake->increment();
        EXPECT_EQ(container.read(counter), 8);
    }
    EXPECT_TRUE(fake->mounted());
}

TEST(ProviderContainer, FutureKeepsItsPreviousValueWhileRecomputingAndDropsALateResult) {
    int source = 1;
    // One gate for each computation, so that they can finish in any order. The unique_ptr keeps
    // each gate at a fixed address when the vector grows while a coroutine waits at it.
    std::vector<std::unique_ptr<ManualGate>> gates;
    FutureProvider<int> slow{[&](Ref&) -> QCoro::Task<int> {
                                 // Copied before the wait, so each computation returns the source
                                 // as it was when it started. The second one still carries 2 after
                                 // the source has moved on to 3, which makes a late result
                                 // recognisable.
                                 const int value = source;
                                 gates.push_back(std::make_unique<ManualGate>());
                                 co_await gates.back()->wait();
                                 co_return value;
                             },
                             {.name = "slow"}};
    ProviderContainer container;
    EXPECT_TRUE(container.read(slow).isLoading());
    EXPECT_FALSE(container.read(slow).hasValue());
    gates[0]->open();
    EXPECT_EQ(container.read(slow), AsyncValue<int>::data(1));

    source = 2;
    container.invalidate(slow);
    // Reading starts the second computation, which stops at its gate. The state is then loading
    // and still carries 1 from the first.
    const AsyncValue<int> reloading = container.read(slow);
    EXPECT_TRUE(reloading.isLoading());
    ASSERT_TRUE(reloading.hasValue());
    EXPECT_EQ(*reloading.valueOrNull(), 1);

    source = 3;
    container.invalidate(slow); // a newer computation starts before the older one ended
    container.read(slow);
    ASSERT_EQ(gates.size(), 3u);
    gates[2]->open();
    EXPECT_EQ(container.read(slow), AsyncValue<int>::data(3));
    gates[1]->open(); // the late one is dropped
    EXPECT_EQ(container.read(slow), AsyncValue<int>::data(3));
}

// The coroutine throws or returns without waiting, so its outcome is already there on the read
// that starts it. After the failure the state holds both the error and the earlier 5.
TEST(ProviderContainer, AFailedComputationKeepsThePreviousValueBesideItsError) {
    bool fail = false;
    FutureProvider<int> flaky{[&](Ref&) -> QCoro::Task<int> {
                                  if (fail)
                                      throw std::runtime_error("offline");
                                  co_return 5;
                              },
                              {.name = "flaky"}};
    ProviderContainer container;
    EXPECT_EQ(container.read(flaky), AsyncValue<int>::data(5));
    fail = true;
    container.invalidate(flaky);
    const AsyncValue<int> failed = container.read(flaky);
    EXPECT_FALSE(failed.isLoading());
    EXPECT_EQ(failed.errorText(), "offline");
    EXPECT_EQ(*failed.valueOrNull(), 5);
    // With both an error and a value present, when() takes the error branch; code that would
    // rather show the old value has to ask valueOrNull first.
    EXPECT_EQ(failed.when([](int) { return QString("data"); }, [] { return QString("loading"); },
                          [](std::exception_ptr) { return QString("error"); }),
              "error");
}

TEST(ProviderContainer, ABurstOfChangesInOneTurnRebuildsAWatchedFutureOnceAndAnUnwatchedOneNot) {
    NotifierProvider<Counter> counter{[](Ref&) { return std::make_shared<Counter>(); }, {.name = "counter"}};
    Log log;
    FutureProvider<int> doubled{[&](Ref& ref) -> QCoro::Task<int> {
                                    log("doubled");
                                    co_return ref.watch(counter) * 2;
                                },
                                {.name = "doubled"}};
    FutureProvider<int> unwatched{[&](Ref& ref) -> QCoro::Task<int> {
                                      log("unwatched");
                                      co_return ref.watch(counter);
                                  },
                                  {.name = "unwatched"}};
    ProviderContainer container;
    std::vector<int> heard;
    auto subscription = container.listen(doubled, [&](const auto&, const AsyncValue<int>& next) {
        // Loading states are skipped, as one may have no value to dereference.
        if (!next.isLoading())
            heard.push_back(*next.valueOrNull());
    });
    EXPECT_EQ(awaitTask(container.readFuture(unwatched)), 0);
    processEvents();
    // Cleared only after the pending events have run, so that nothing left over from the first
    // builds is counted with the burst.
    log.lines.clear();
    heard.clear();

    auto notifier = container.read(counter.notifier());
    // The state goes 0, 1, 2, 3 within one turn. The listened future is computed once from the
    // final state, 3 * 2 = 6, so the listener never hears 2 or 4.
    notifier->increment();
    notifier->increment();
    notifier->increment();
    EXPECT_TRUE(log.lines.isEmpty());                       // nothing within the turn of the changes
    EXPECT_EQ(awaitTask(container.readFuture(doubled)), 6); // a reader waits for the one rebuild
    processEvents();
    EXPECT_EQ(log.lines, QStringList{"doubled"});
    EXPECT_EQ(heard, std::vector<int>{6});
    EXPECT_FALSE(container.isBuilt(unwatched)); // out of date until its next read
    EXPECT_EQ(awaitTask(container.readFuture(unwatched)), 3);
    EXPECT_EQ(log.lines, (QStringList{"doubled", "unwatched"}));
}

// The outer future awaits an inner one that is held at a gate. It is started while the inner is
// still loading, then completes with 3 * 10 = 30 in the same run. Invalidating the inner one does
// start a second run, giving 4 * 10 = 40.
TEST(ProviderContainer, AFutureAwaitingAnotherRebuildsWhenThatOneIsInvalidated) {
    int categories = 3;
    ManualGate gate;
    FutureProvider<int> categoriesProvider{[&](Ref&) -> QCoro::Task<int> {
                                               const int value = categories;
                                               co_await gate.wait();
                                               co_return value;
                                           },
                                           {.name = "categories"}};
    int builds = 0;
    FutureProvider<int> effective{[&](Ref& ref) -> QCoro::Task<int> {
                                      ++builds;
                                      co_return co_await ref.watchFuture(categoriesProvider) * 10;
                                  },
                                  {.name = "effective"}};
    ProviderContainer container;
    QCoro::Task<int> pending = container.readFuture(effective);
    gate.open();
    EXPECT_EQ(awaitTask(std::move(pending)), 30);
    EXPECT_EQ(builds, 1); // the settling of what it awaits does not rebuild it

    categories = 4;
    // The gate is still open from the first round, so the recomputation passes it without another
    // call to open.
    container.invalidate(categoriesProvider);
    EXPECT_EQ(awaitTask(container.readFuture(effective)), 40);
    EXPECT_EQ(builds, 2);
}

// The container is destroyed while the computation is suspended. When the gate then lets it
// continue, using its Ref must throw ProviderDisposedError, and the task handed out by readFuture
// must end with that error too instead of delivering 1.
TEST(ProviderContainer, WorkInFlightNeverTouchesADisposedProvider) {
    ManualGate gate;
    bool refRefused = false;
    Provider<int> other{[](Ref&) { return 1; }, {.name = "other"}};
    FutureProvider<int> slow{[&](Ref& ref) -> QCoro::Task<int> {
                                 co_await gate.wait();
                                 try {
                                     ref.read(other);
                                 } catch (const ProviderDisposedError&) {
                                     refRefused = true;
                                     // Rethrown so that the flag only records the refusal and the
                                     // computation still ends as a failure.
                                     throw;
                                 }
                                 co_return 1;
                             },
                             {.name = "slow"}};
    // An optional, so that the task can be created inside the container's scope and awaited after
    // it has ended.
    std::optional<QCoro::Task<int>> waiting;
    {
        ProviderContainer container;
        container.read(slow);
        waiting.emplace(container.readFuture(slow));
    }
    gate.open();
    EXPECT_TRUE(refRefused);
    EXPECT_THROW(awaitTask(std::move(*waiting)), ProviderDisposedError);
}

TEST(ProviderContainer, StreamProviderFollowsTheLatestEventAndResubscribesOnRebuild) {
    StreamController<int> first;
    StreamController<int> second;
    bool useSecond = false;
    // The flag is looked at on each build, so switching streams takes an invalidation followed by
    // a read.
    StreamProvider<int> latest{[&](Ref&) { return useSecond ? second.stream() : first.stream(); }, {.name = "latest"}};
    ProviderContainer container;
    EXPECT_TRUE(container.read(latest).isLoading());
    first.add(1);
    first.add(2);
    EXPECT_EQ(container.read(latest), AsyncValue<int>::data(2));
    first.addError(std::make_exception_ptr(std::runtime_error("lost")));
    EXPECT_EQ(container.read(latest).errorText(), "lost");
    // An error event does not erase the last value: 2 stays available beside the error.
    EXPECT_EQ(*container.read(latest).valueOrNull(), 2);

    useSecond = true;
    container.invalidate(latest);
    container.read(latest);
    // The rebuild must drop the old subscription, or events from the first stream could still
    // overwrite those from the second.
    EXPECT_FALSE(first.hasListeners());
    second.add(9);
    EXPECT_EQ(container.read(latest), AsyncValue<int>::data(9));
}

TEST(ProviderContainer, FamilyMembersAreKeyedByValue) {
    int builds = 0;
    ProviderFamily<Provider<QString>, std::pair<int, int>> range{
        [&](Ref&, const std::pair<int, int>& r) { return ++builds, QStringLiteral("%1-%2").arg(r.first).arg(r.second); },
        {.name = "range"}};
    ProviderContainer container;
    // Compares addresses: equal arguments must give the very same provider object, since two
    // separate pairs are constructed here. Three reads over two distinct ranges therefore run the
    // builder twice.
    EXPECT_EQ(&range({1, 2}), &range({1, 2}));
    EXPECT_NE(&range({1, 2}), &range({1, 3}));
    EXPECT_EQ(container.read(range({1, 2})), "1-2");
    EXPECT_EQ(container.read(range({1, 2})), "1-2");
    EXPECT_EQ(container.read(range({1, 3})), "1-3");
    EXPECT_EQ(builds, 2);
}

TEST(ProviderContainer, ListenersStopWhenClosedAndTheProviderStaysWithoutThem) {
    int disposed = 0;
    NotifierProvider<Counter> counter{[&](Ref& ref) { return ref.onDispose([&] { ++disposed; }), std::make_shared<Counter>(); },
                                      {.name = "counter"}};
    ProviderContainer container;
    std::vector<int> heard;
    // The last argument makes the listener hear the current value at once, which is the 0 at the
    // front of the heard list. Listeners registered without it hear changes only.
    auto subscription = container.listen(
        counter, [&](const std::optional<int>&, const int& next) { heard.push_back(next); }, true);
    container.read(counter.notifier())->increment();
    subscription.close();
    // This change to 2 comes after the close, so it is missing from the heard list but visible to
    // the final read.
    container.read(counter.notifier())->increment();
    EXPECT_EQ(heard, (std::vector<int>{0, 1}));
    EXPECT_TRUE(container.isBuilt(counter)); // nothing is disposed for lack of listeners
    EXPECT_EQ(disposed, 0);
    EXPECT_EQ(container.read(counter), 2);
}

// The builders start in the order base, top, middle, because top watches middle from inside its
// own builder. Simply undoing that start order would dispose middle ahead of top, and this case
// would fail.
TEST(ProviderContainer, EndingTheContainerDisposesDependentsBeforeTheirDependencies) {
    Log log;
    Provider<int> base{[&](Ref& ref) { return ref.onDispose([&] { log("base"); }), 1; }, {.name = "base"}};
    Provider<int> middle{[&](Ref& ref) { return ref.onDispose([&] { log("middle"); }), ref.watch(base); }, {.name = "middle"}};
    Provider<int> top{[&](Ref& ref) { return ref.onDispose([&] { log("top"); }), ref.watch(middle); }, {.name = "top"}};
    {
        ProviderContainer container;
        container.read(base); // built first, disposed last all the same
        container.read(top);
    }
    EXPECT_EQ(log.lines, (QStringList{"top", "middle", "base"}));
}

} // namespace

} // namespace provider_container_test
