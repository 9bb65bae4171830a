#include "views/root_view.h"

#include "fakes/await_task.h"
#include "fakes/fake_locale_source.h"
#include "fakes/manual_clock.h"
#include "fakes/manual_gate.h"
#include "i18n/locale_settings.h"
#include "i18n/translation_provider.h"
#include "i18n/translations.h"
#include "fakes/qstring_printer.h"
#include "platform/async/stream.h"
#include "providers/onboarding_completed_notifier.h"
#include "storage/preference_keys.h"
#include "providers/service_providers.h"
#include "providers/settings_providers.h"
#include "services/telemetry/analytics_service.h"
#include "fakes/recording_analytics_client.h"
#include "widgets/fading_snapshot.h"

#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTest>

#include <gtest/gtest.h>

namespace root_view_test {

namespace {

using Screen = RootView::Screen;

// The default event is the first state after a start; the sign-out test passes its own event.
// Either way it is the missing session that means signed out.
AuthState signedOut(AuthChangeEvent event = AuthChangeEvent::initialSession) {
    return AuthState{event, std::nullopt};
}

// The id returns in the recorded calls, as in "crash user user-1", so a change to it has to be
// made in the expected lists too.
AuthState withSession(AuthChangeEvent event = AuthChangeEvent::initialSession) {
    CloudSession session;
    session.accessToken = QStringLiteral("token");
    session.user.id = QStringLiteral("user-1");
    session.user.email = QStringLiteral("ada@example.com");
    session.user.createdAt = QStringLiteral("2025-01-01T10:00:00Z");
    session.user.lastSignInAt = QStringLiteral("2025-03-01T08:00:00Z");
    return AuthState{event, session};
}

// A root view over a fake auth stream, in-memory preferences and stand-in screens; the account
// listener's services record what they were asked to do.
struct RootFixture {
    StreamController<AuthState> auth;
    std::shared_ptr<PreferencesStore> store = std::make_shared<InMemoryPreferencesStore>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(DateTime::utc(2026, 3, 2, 9, 30));
    std::shared_ptr<RecordingAnalyticsClient> analyticsClient = std::make_shared<RecordingAnalyticsClient>();
    // Built from the two members above it, which must stay declared before it because members are
    // initialised in that order.
    AnalyticsService analytics{analyticsClient, clock};
    std::shared_ptr<OnboardingCompletedNotifier> onboarding;
    QStringList calls;
    int themeApplied = 0;
    std::function<void()> themeChanged; // handed over with the last look applied
    QList<QWidget*> restyled;
    // Declared last and so destroyed first: the wiring's lambdas and the stream override hold a
    // pointer to this fixture, and the members they use must outlive the view.
    std::unique_ptr<RootView> view;

    explicit RootFixture(bool onboardingCompleted) {
        // The flag is in the store before the notifier is made over it, so the first screen can
        // already depend on it.
        store->setBool(PreferenceKeys::hasCompletedOnboarding, onboardingCompleted);
        onboarding = std::make_shared<OnboardingCompletedNotifier>(
            store, std::make_shared<UserPreferencesService>(nullptr, clock));
        std::vector<Override> overrides;
        overrides.push_back(sharedPreferencesProvider.overrideWithValue(store));
        // The cast gives the override the interface's pointer type instead of that of the fake.
        overrides.push_back(localeSourceProvider.overrideWithValue(
            std::static_pointer_cast<LocaleSource>(std::make_shared<FakeLocaleSource>())));
        // The view listens to the fixture's own stream, so each add or addError in a test arrives
        // as an account change.
        overrides.push_back(authStateProvider.overrideWith([this](Ref&) { return auth.stream(); }));
        overrides.push_back(onboardingCompletedProvider.overrideWithValue(onboarding));
        view = std::make_unique<RootView>(std::make_unique<ProviderContainer>(std::move(overrides)), wiring());
    }

    // The text is taken by value because a coroutine keeps its own copy of such a parameter, while
    // a reference to the temporaries passed in could dangle once it suspends. It lets the
    // asynchronous services note their call in the same list as the plain ones.
    QCoro::Task<void> record(QString call) {
        calls << call;
        co_return;
    }

    // Each service that has an effect on the account notes a short text, and these texts are the
    // vocabulary of the expected lists below. The lambdas capture this, so the fixture has to stay
    // where it was built.
    RootView::Wiring wiring() {
        RootView::Wiring w;
        w.keepAlive = [this](ProviderContainer&) {
            calls << QStringLiteral("keep alive");
            return std::vector<ProviderSubscription>();
        };
        w.accountDependencies = [this](ProviderContainer&) {
            AccountChangeHandler::Dependencies d;
            d.setCrashUser = [this](const QString& id) { calls << QStringLiteral("crash user ") + id; };
            d.clearCrashUser = [this] { calls << QStringLiteral("clear crash user"); };
            d.stopTracking = [this] { return record(QStringLiteral("stop tracking")); };
            d.clearOfflineQueue = [this] { return record(QStringLiteral("clear queue")); };
            d.configureRepository = [this] { return record(QStringLiteral("configure")); };
            d.invalidateRepository = [this] { calls << QStringLiteral("invalidate repository"); };
            d.triggerRefresh = [this] { calls << QStringLiteral("refresh"); };
            d.deleteJobsForDifferentUser = [this](const QString& id) {
                return record(QStringLiteral("purge other users than ") + id);
            };
            d.syncPreferences = [this] { return record(QStringLiteral("sync preferences")); };
            d.analytics = [this]() -> AnalyticsService& { return analytics; };
            d.languageCode = [] { return QStringLiteral("en"); };
            return d;
        };
        // A screen is only a label whose object name says which factory made it; shown() reads
        // that name back.
        const auto screen = [](const char* name) {
            return [name](ProviderContainer&) -> QWidget* {
                auto* label = new QLabel(QString::fromLatin1(name));
                label->setObjectName(QString::fromLatin1(name));
                return label;
            };
        };
        w.auth = screen("auth");
        w.onboarding = screen("onboarding");
        w.dashboard = screen("dashboard");
        // Counts how often a look is applied and keeps the callback, so that a test can play the
        // system's late answer itself.
        w.applyTheme = [this](ProviderContainer&, std::function<void()> changed) {
            ++themeApplied;
            themeChanged = std::move(changed);
        };
        w.updateScreen = [this](ProviderContainer&, QWidget* current, Screen kind) {
            restyled << current;
            return kind == Screen::dashboard; // as in production: the dashboard is kept, the rest rebuilt
        };
        return w;
    }

    // Empty when there is no current screen, so a comparison fails instead of following a null
    // pointer.
    QString shown() const { return view->currentScreen() ? view->currentScreen()->objectName() : QString(); }
};

TEST(RootView, SpinnerUntilTheAccountIsKnownThenSignInWhenSignedOut) {
    RootFixture f(true);
    EXPECT_EQ(f.view->screen(), Screen::loading);
    // Checked before any account state is sent, so the entry can only come from building the view.
    EXPECT_EQ(f.calls, QStringList{"keep alive"}) << "the services are kept alive before anything else";

    f.auth.add(signedOut());
    processEvents(4);
    EXPECT_EQ(f.view->screen(), Screen::auth);
    EXPECT_EQ(f.shown(), "auth");
    // The first state while signed out runs the sign-out path once: the queue reset included.
    EXPECT_EQ(f.calls, (QStringList{"keep alive", "clear crash user", "stop tracking", "clear queue", "configure",
                                    "invalidate repository", "refresh"}));
}

TEST(RootView, AStoredSessionShowsTheDashboardOrTheOnboardingByTheFlag) {
    // The account work is the same for both values: the flag decides the screen and nothing else.
    // The trace names the value if a check fails.
    for (bool completed : {true, false}) {
        SCOPED_TRACE(completed);
        RootFixture f(completed);
        f.auth.add(withSession());
        processEvents(4);
        EXPECT_EQ(f.shown(), completed ? "dashboard" : "onboarding");
        // A returning user: other users' writes dropped, screens refreshed, preferences synced; no reset.
        EXPECT_EQ(f.calls, (QStringList{"keep alive", "crash user user-1", "purge other users than user-1", "refresh",
                                        "sync preferences"}));
    }
}

TEST(RootView, FollowsSignInOnboardingAndSignOut) {
    RootFixture f(false);
    f.auth.add(signedOut());
    processEvents(4);
    EXPECT_EQ(f.shown(), "auth");

    f.auth.add(withSession(AuthChangeEvent::signedIn));
    processEvents(4);
    EXPECT_EQ(f.shown(), "onboarding");
    // If the token refresh replaced the screen, this pointer would turn null once the old one is
    // deleted. A raw pointer could still match a new screen made at the same address.
    QPointer<QWidget> onboardingScreen = f.view->currentScreen();

    // A token refresh keeps the screen as it is.
    f.auth.add(withSession(AuthChangeEvent::tokenRefreshed));
    processEvents(4);
    EXPECT_EQ(f.view->currentScreen(), onboardingScreen.data());

    // No account state is sent here: the change of the flag alone has to move the view from the
    // onboarding to the dashboard.
    awaitTask(f.onboarding->completeOnboarding());
    processEvents(4);
    EXPECT_EQ(f.shown(), "dashboard");

    f.auth.add(signedOut(AuthChangeEvent::signedOut));
    processEvents(4);
    EXPECT_EQ(f.shown(), "auth");
}

// The exception's own text is shown to the user below a fixed title.
TEST(RootView, AFailedAccountStreamShowsTheErrorScreen) {
    RootFixture f(true);
    f.auth.addError(std::make_exception_ptr(std::runtime_error("keyring unavailable")));
    processEvents(4);
    EXPECT_EQ(f.view->screen(), Screen::error);
    auto* title = f.view->currentScreen()->findChild<QLabel*>(QStringLiteral("root.error.title"));
    auto* text = f.view->currentScreen()->findChild<QLabel*>(QStringLiteral("root.error.text"));
    ASSERT_TRUE(title && text);
    EXPECT_EQ(title->text(), "Initialization Error");
    EXPECT_EQ(text->text(), "keyring unavailable");
    EXPECT_EQ(f.calls, QStringList{"keep alive"}) << "a failure reaches no account listener";
}

} // namespace

// The search covers the whole tree below the view, so a size of 1 also rules out a second fade
// started by the same change.
TEST(RootView, AThemeChangeFadesTheOldLookOutOver200Ms) {
    RootFixture f(true);
    f.auth.add(signedOut());
    processEvents(4);
    f.view->resize(400, 300);
    f.view->show();
    processEvents();
    f.view->container().read(themeStateProvider.notifier())->setThemeMode(ThemeMode::dark);
    processEvents();
    const auto fades = f.view->findChildren<QPropertyAnimation*>();
    ASSERT_EQ(fades.size(), 1);
    EXPECT_EQ(fades.front()->duration(), 200);
    EXPECT_EQ(fades.front()->propertyName(), QByteArray("opacity"));
}

namespace {

// Counts the paint events `widget` receives.
struct PaintCount : QObject {
    int painted = 0;
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    // Returning false lets each event go on to the widget, so counting does not change what is
    // painted.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++painted;
        return false;
    }
};

} // namespace

// The fade's frames blend its pictures over the window: the screen under it is not painted again until the
// fade ends, and nothing of it runs afterwards.
TEST(RootView, TheFadesFramesPaintNothingUnderIt) {
    RootFixture f(true);
    f.auth.add(withSession());
    processEvents(4);
    f.view->resize(400, 300);
    f.view->show();
    // A window that is not exposed gets no regular paint events, and a count of zero would then
    // prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.view.get()));
    processEvents();
    PaintCount under(f.view->currentScreen());
    f.view->container().read(themeStateProvider.notifier())->setThemeMode(ThemeMode::dark);
    // Null until both the snapshot and its animation exist. The fade starts on a later turn than
    // the theme change, so the test has to wait for it.
    const auto fading = [&]() -> QPropertyAnimation* {
        auto* snapshot = f.view->findChild<FadingSnapshot*>();
        return snapshot ? snapshot->findChild<QPropertyAnimation*>() : nullptr;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return fading() != nullptr; }));
    QPropertyAnimation* fade = fading();
    const QPointer<FadingSnapshot> snapshot = f.view->findChild<FadingSnapshot*>();
    // Paused, the fade moves only when the test sets its time, however slow the machine is.
    fade->pause();
    PaintCount frames(snapshot);
    processEvents();
    // Paint events from the start of the fade, when the new look is applied, do not belong to its
    // frames and are dropped from the count.
    under.painted = 0;
    // All three times lie inside the 200 ms, so no step ends the fade and removes the snapshot.
    for (int ms : {50, 100, 150}) {
        const int painted = frames.painted;
        fade->setCurrentTime(ms);
        // Waits until the snapshot has really been painted for this step. Without that, the zero
        // expected below could simply mean that no frame was drawn.
        ASSERT_TRUE(QTest::qWaitFor([&] { return frames.painted > painted; })) << ms;
    }
    EXPECT_EQ(under.painted, 0);
    fade->resume();
    // The guarded pointer turns null when the snapshot is deleted, which marks the end of the
    // fade.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !snapshot; }));
    EXPECT_TRUE(f.view->findChildren<QAbstractAnimation*>().isEmpty());
}

// The look was applied once while the view was set up, before any screen had to be restyled. That
// is the baseline for the counts below.
TEST(RootView, ALateSystemAnswerRestylesTheShownScreen) {
    RootFixture f(true);
    f.auth.add(withSession());
    processEvents(4);
    ASSERT_EQ(f.shown(), "dashboard");
    QWidget* dashboard = f.view->currentScreen();
    ASSERT_EQ(f.themeApplied, 1);
    ASSERT_TRUE(f.themeChanged);
    EXPECT_TRUE(f.restyled.isEmpty());

    // The system's light or dark answer arrives after the dashboard was built with the old look.
    f.themeChanged();
    processEvents();
    EXPECT_EQ(f.themeApplied, 2) << "the look is applied again";
    EXPECT_EQ(f.restyled, QList<QWidget*>{dashboard}) << "the dashboard shown takes the new look";
    EXPECT_EQ(f.view->currentScreen(), dashboard) << "and keeps its state";

    // An answer that comes after the window is gone changes nothing.
    const std::function<void()> late = f.themeChanged;
    f.view.reset();
    late();
    processEvents();
    EXPECT_EQ(f.themeApplied, 2);
}

TEST(RootView, QuickThemeChangesAreAppliedOnceOnALaterTurnWithTheLastChoice) {
    // A choice box changing the look from its own key handler must not have the application's
    // style replaced under it: the change waits for the next turn, and changes made meanwhile are one.
    RootFixture f(true);
    f.auth.add(withSession());
    processEvents(4);
    ASSERT_EQ(f.themeApplied, 1);
    auto theme = f.view->container().read(themeStateProvider.notifier());
    // The choice goes dark, light, dark. The count is still 1 right after the three calls and 2
    // after the events have run: one application for three changes, made with the last mode.
    theme->setThemeMode(ThemeMode::dark);
    theme->setThemeMode(ThemeMode::light);
    theme->setThemeMode(ThemeMode::dark);
    EXPECT_EQ(f.themeApplied, 1) << "nothing is restyled inside the handler that asked";
    processEvents();
    EXPECT_EQ(f.themeApplied, 2) << "three quick changes are applied once";
    EXPECT_EQ(f.view->container().read(themeStateProvider).mode, ThemeMode::dark);
}

namespace {

// A language whose texts are still loading: its build waits for the gate.
QCoro::Task<std::shared_ptr<const Translations>> buildAfter(ManualGate* gate, AppLocale locale) {
    // The gate is held by pointer and has to outlive the build; the locale is a copy of the
    // coroutine's own.
    co_await gate->wait();
    co_return co_await locale.build();
}

TEST(RootView, TextsArrivingAfterTheSwitchUpdateTheShownScreenAndTheToolkitLocale) {
    // Keeps the default locale of the process as it is now, to be put back at the end.
    const QLocale before;
    RootFixture f(true);
    f.auth.add(withSession());
    processEvents(4);
    ASSERT_EQ(f.shown(), "dashboard");
    ManualGate loading;
    // Every build these settings start waits at the gate, so the test alone decides when the texts
    // arrive. The gate is declared first and so outlives the settings that use it.
    LocaleSettings settings(f.store, nullptr, [&loading](AppLocale locale) { return buildAfter(&loading, locale); });
    TranslationProvider provider(settings);
    f.view->followTranslations(&provider);

    // The pack is asked for twice: the second request makes German current at once, with the
    // English texts; the first finishes when the texts are there.
    auto first = settings.setLocale(AppLocale::de);
    // Only this second request is awaited here. The first still waits at the gate, and awaiting it
    // before the gate opens would never finish.
    awaitTask(settings.setLocale(AppLocale::de));
    processEvents();
    // Taken after the switch has settled, so updates made by the switch itself do not count as the
    // arrival of the texts.
    const qsizetype updatesBefore = f.restyled.size();
    EXPECT_EQ(provider.translations()->meta().locale, AppLocale::en);

    loading.open();
    // A task can be moved but not copied, so it is handed over to be awaited.
    awaitTask(std::move(first));
    processEvents();
    EXPECT_EQ(provider.translations()->meta().locale, AppLocale::de);
    // The check asks for at least one more update, not an exact number: what matters is that the
    // shown screen was told again after the texts came.
    EXPECT_GT(f.restyled.size(), updatesBefore) << "the shown screen took the German texts";
    EXPECT_EQ(QLocale().language(), QLocale::German);
    EXPECT_EQ(f.view->locale().language(), QLocale::German);
    // The default locale belongs to the whole process; left German, it would change how later
    // tests format dates and numbers.
    QLocale::setDefault(before);
}

} // namespace

} // namespace root_view_test
