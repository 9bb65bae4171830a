/*
 * Checks the sign-in screen's controller and its e-mail form against a test backend, through a
 * real `SupabaseService`. The fixture records what the controller asks of its surroundings: toasts
 * with kind and duration, and the order of the steps around a sign-up. `Browser` stands in for the
 * user's browser by requesting the sign-in address over HTTP. Awaiting a form task covers the
 * request and the toast, but the repository reset after a sign-up runs later, so tests for it wait
 * on the refresh counter or the log.
 */
#include "controllers/auth_controller.h"

#include "fakes/cloud_stack.h"
#include "fakes/log_capture.h"
#include "fakes/qstring_printer.h"
#include "fakes/recording_analytics_client.h"
#include "platform/async/fire_and_forget.h"
#include "providers/dashboard_refresh_notifier.h"
#include "services/telemetry/analytics_service.h"
#include "services/shell/app_config.h"
#include "services/auth/email_auth_form.h"
#include "services/repository/supabase_service.h"

#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace auth_controller_test {

namespace {

using Mode = EmailAuthForm::Mode;

struct Toast {
    AppToastVariant kind;
    QString text;
    std::optional<std::chrono::milliseconds> duration;
};

// Plays the browser of the Google sign-in: goes where the sign-in address (or `rewrite`) says.
struct Browser {
    // When empty, the browser follows the sign-in address unchanged, which is the path of a normal
    // sign-in.
    std::function<QUrl(const QUrl&)> rewrite;

    SupabaseService::UrlOpener opener() {
        // The callback captures `this`, so the browser must outlive the service that holds it. It
        // returns true as soon as the visit has started, not when the answer is in.
        return [this](const QUrl& url) {
            visit(rewrite ? rewrite(url) : url);
            return true;
        };
    }
    // Built outside the coroutine: braced values inside one are not safe with every compiler.
    static HttpRequest request(QUrl url) {
        HttpRequest request;
        request.url = std::move(url);
        return request;
    }
    // Takes the request by value, so the coroutine frame owns both it and the client until the
    // answer arrives.
    static QCoro::Task<void> get(HttpRequest request) {
        HttpClient http;
        co_await http.send(std::move(request));
    }
    // Not awaited, because the opener is an ordinary function that has to return at once.
    static void visit(QUrl url) { fireAndForget(get(request(std::move(url))), QStringLiteral("Browser")); }
    // The sign-in comes back to the application without a code, as after "Cancel".
    static QUrl cancelled(const QUrl& signInUrl) {
        // The return address is itself percent-encoded inside the sign-in address, so it needs
        // full decoding before it can serve as a URL: "%3A%2F%2F" has to become "://" again.
        QUrl back(QUrlQuery(signInUrl).queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded));
        // Replaces the whole query, so the callback carries an error and no code.
        back.setQuery(QStringLiteral("error=access_denied"));
        return back;
    }
};

class AuthControllerTest : public ::testing::Test {
  protected:
    // Declared first because the members below are built from it. Members are destroyed in reverse
    // order, so the stack also outlives the service and the controller.
    CloudStack stack;
    Browser browser;
    std::shared_ptr<SupabaseService> supabase =
        std::make_shared<SupabaseService>(stack.cloud, stack.clock, stack.clock, browser.opener());
    std::shared_ptr<RecordingAnalyticsClient> analyticsClient = std::make_shared<RecordingAnalyticsClient>();
    AnalyticsService analytics{analyticsClient, stack.clock};
    std::shared_ptr<DashboardRefreshNotifier> refresh = std::make_shared<DashboardRefreshNotifier>();
    std::vector<Toast> toasts;
    // The steps in the order they happened, across several callbacks; `toasts` alone could not
    // show whether the toast came before or after the reset.
    QStringList calls;

    AuthController::Dependencies dependencies() {
        AuthController::Dependencies deps;
        deps.supabase = supabase;
        deps.refresh = refresh;
        deps.analytics = &analytics;
        deps.stopTracking = [this] { calls << QStringLiteral("stop tracking"); };
        // Works in two stages. The outer function runs during the sign-up itself and notes "take
        // repository"; the step it returns does the clearing and is run later.
        deps.prepareRepositoryReset = [this]() -> AuthController::RepositoryResetStep {
            calls << QStringLiteral("take repository");
            // The lambda is not a coroutine itself. It calls a member coroutine that keeps the
            // fixture's pointer in its own frame, so the work does not depend on the lambda's
            // captures staying alive.
            return [this]() -> QCoro::Task<void> { return clearQueue(); };
        };
        deps.toast = [this](AppToastVariant kind, const QString& text,
                            std::optional<std::chrono::milliseconds> duration) {
            toasts.push_back({kind, text, duration});
            calls << QStringLiteral("toast");
        };
        return deps;
    }
    QCoro::Task<void> clearQueue() {
        // Noted before the wait, so the entry appears even if clearing takes time or fails.
        calls << QStringLiteral("clear queue");
        co_await stack.queue->clear();
    }

    // Has to stay below the members that `dependencies` reads, since this initializer runs while
    // the fixture is still being built.
    std::unique_ptr<AuthController> controller = std::make_unique<AuthController>(dependencies());
    // Reaches through the current controller, so it must not be called after `controller.reset()`.
    EmailAuthForm& form() { return *controller->form(); }

    // Writes straight to the job store with no request sent, so a test can tell a cleared queue
    // from one that was empty all along.
    void queueOneJob() {
        stack.jobs().store(QStringLiteral("POST"), stack.backend.baseUrl() + QStringLiteral("/rest/v1/tasks"),
                           QStringLiteral("{}"), QStringLiteral("{}"), QStringLiteral("utf-8"),
                           stack.clock->now().millisecondsSinceEpoch(), {});
    }
};

TEST_F(AuthControllerTest, OpensTheAuthFunnelAndStartsInSignInMode) {
    // The test body has done nothing yet: both events come from building the controller in the
    // fixture.
    const auto events = analyticsClient->events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["event"], "screen_view_cust");
    EXPECT_EQ(events[0]["props"]["screen_name"], "AuthScreen");
    EXPECT_EQ(events[1]["event"], "funnel_start");
    EXPECT_EQ(events[1]["props"]["funnel_name"], "auth");
    EXPECT_TRUE(controller->isSignIn());
    EXPECT_EQ(form().mode(), Mode::signIn);
    EXPECT_EQ(AuthController::loginCallbackAddress(),
              DEEP_LINK_SCHEME() + QStringLiteral("://login-callback"));
}

TEST_F(AuthControllerTest, TheModeSwitchChangesTheFlagAndThePasswordRules) {
    QSignalSpy switched(controller.get(), &AuthController::signInModeChanged);
    // Six lowercase letters are enough for signing in. Signing up applies stricter rules to the
    // same text and first misses an uppercase letter.
    form().setPassword(QStringLiteral("abcdef"));
    EXPECT_EQ(form().passwordError(), std::nullopt);

    form().toggleSignInMode();
    EXPECT_FALSE(controller->isSignIn());
    EXPECT_EQ(form().mode(), Mode::signUp);
    EXPECT_EQ(form().mainButtonText(), QStringLiteral("Sign Up"));
    EXPECT_EQ(form().passwordError(), QStringLiteral("Password must contain at least one uppercase letter"));

    form().toggleSignInMode();
    EXPECT_TRUE(controller->isSignIn());
    EXPECT_EQ(form().passwordError(), std::nullopt);
    // Two switches give two signals, and each carries the new value of the flag: false for signing
    // up, then true for signing in.
    ASSERT_EQ(switched.count(), 2);
    EXPECT_FALSE(switched[0][0].toBool());
    EXPECT_TRUE(switched[1][0].toBool());

    // Recovery is the form's own mode: the screen's flag stays on signing in.
    form().showPasswordRecovery();
    EXPECT_EQ(form().mode(), Mode::recover);
    EXPECT_TRUE(controller->isSignIn());
    // Still two: entering recovery did not emit the signal again.
    EXPECT_EQ(switched.count(), 2);
}

TEST_F(AuthControllerTest, TheScreenRedrawnOnAModeSwitchSeesTheNewModesPasswordRules) {
    form().setPassword(QStringLiteral("abcdef"));
    std::vector<std::optional<QString>> seen;
    // Reads the error from inside the signal, as a redrawing screen would. The form must therefore
    // have its new mode in place before it emits; checking after the toggle could not show a wrong
    // order.
    QObject::connect(&form(), &EmailAuthForm::changed, [&] { seen.push_back(form().passwordError()); });
    form().toggleSignInMode();
    ASSERT_FALSE(seen.empty());
    // Compares the last emission, so the form may emit more than once as long as the final redraw
    // sees the new rules.
    EXPECT_EQ(seen.back(), QStringLiteral("Password must contain at least one uppercase letter"));
}

TEST_F(AuthControllerTest, FieldsValidateOnlyOnceEditedAndAnInvalidFormSendsNothing) {
    // Both fields are empty and invalid, but no error shows before the user has touched them.
    EXPECT_EQ(form().emailError(), std::nullopt);
    EXPECT_EQ(form().passwordError(), std::nullopt);
    form().setEmail(QStringLiteral("ada@"));
    EXPECT_EQ(form().emailError(), QStringLiteral("Please enter a valid email address"));
    form().setEmail(QStringLiteral("  ada@example.com "));
    EXPECT_EQ(form().emailError(), std::nullopt);

    // Submitting counts as editing every field: the untouched password now reports that it is
    // required, and the request is held back.
    awaitTask(form().submit());
    EXPECT_EQ(form().passwordError(), QStringLiteral("Password is required"));
    EXPECT_TRUE(stack.backend.requests().empty());

    for (const char* address : {"", "plain", "a@b", "a b@example.com", "@example.com"})
        EXPECT_FALSE(EmailAuthForm::isValidEmail(QString::fromUtf8(address))) << address;
    for (const char* address : {"ada@example.com", "first.last+tag@mail.example.org"})
        EXPECT_TRUE(EmailAuthForm::isValidEmail(QString::fromUtf8(address))) << address;
}

TEST_F(AuthControllerTest, AWrongPasswordShowsTheBackendsMessageAndFocusesTheEmailField) {
    stack.backend.addUser(QStringLiteral("ada@example.com"), QStringLiteral("Secret-1"));
    QSignalSpy focus(&form(), &EmailAuthForm::emailFocusRequested);
    form().setEmail(QStringLiteral("ada@example.com"));
    form().setPassword(QStringLiteral("Secret-2"));

    // Kept as a running task so that the loading flag can be seen between the start and the
    // answer.
    auto running = form().submit();
    EXPECT_TRUE(form().isLoading());
    awaitTask(std::move(running));

    EXPECT_FALSE(form().isLoading());
    ASSERT_TRUE(form().notice());
    EXPECT_TRUE(form().notice()->isError);
    EXPECT_EQ(form().notice()->text, QStringLiteral("Invalid login credentials"));
    // One request for focus per failed attempt, so the user can correct the entry at once.
    EXPECT_EQ(focus.count(), 1);
    EXPECT_FALSE(supabase->currentUser());
    // A wrong password is told by the form's own notice and not by a toast.
    EXPECT_TRUE(toasts.empty());

    // The form sends the trimmed password: the right one with blanks around signs in.
    form().setPassword(QStringLiteral(" Secret-1 "));
    awaitTask(form().submit());
    // The error of the first attempt must be gone once the second succeeds.
    EXPECT_FALSE(form().notice());
    ASSERT_TRUE(supabase->currentUser());
    EXPECT_EQ(supabase->currentUser()->email, QStringLiteral("ada@example.com"));
}

TEST_F(AuthControllerTest, AnUnreachableBackendShowsTheUnexpectedErrorText) {
    stack.backend.dropPath("/auth/v1/token");
    form().setEmail(QStringLiteral("ada@example.com"));
    form().setPassword(QStringLiteral("Secret-1"));
    awaitTask(form().submit());
    ASSERT_TRUE(form().notice());
    // The text after the prefix comes from the network layer, so just the beginning is compared.
    EXPECT_TRUE(form().notice()->text.startsWith(QStringLiteral("An unexpected error occurred: ")))
        << form().notice()->text.toStdString();
}

TEST_F(AuthControllerTest, RegisteringValidatesThePasswordAsItIsSent) {
    form().toggleSignInMode();
    form().setEmail(QStringLiteral("new@example.com"));
    // Only the trimmed text is sent, so the blanks around it are neither length nor symbol.
    form().setPassword(QStringLiteral("  Ab1-x  "));
    // Typed as nine characters, but trimmed to "Ab1-x", which is five and so one short of the
    // minimum.
    EXPECT_EQ(form().passwordError(), QStringLiteral("Password must be at least 6 characters"));
    // Trimmed to "Abcde1": the length of six is now enough, but the blank at the end no longer
    // counts as a symbol.
    form().setPassword(QStringLiteral("Abcde1 "));
    EXPECT_EQ(form().passwordError(), QStringLiteral("Password must contain at least one symbol"));
    awaitTask(form().submit());
    EXPECT_TRUE(stack.backend.requestsTo("POST", "/auth/v1/signup").empty());

    // A blank inside the password survives trimming and does count as the symbol, so these seven
    // characters meet the rules.
    form().setPassword(QStringLiteral("Abcd e1"));
    EXPECT_EQ(form().passwordError(), std::nullopt);
}

TEST_F(AuthControllerTest, ARegistrationShowsItsToastThenClearsTheQueueAndRefreshesOnce) {
    stack.backend.setAutoConfirm(false); // the backend asks for the e-mail confirmation
    // Without a waiting job, the empty queue at the end would prove nothing.
    queueOneJob();
    ASSERT_EQ(stack.jobs().all().size(), 1u);
    form().toggleSignInMode();
    form().setEmail(QStringLiteral("new@example.com"));
    form().setPassword(QStringLiteral("Abcde1-"));

    awaitTask(form().submit());

    const auto signUps = stack.backend.requestsTo("POST", "/auth/v1/signup");
    ASSERT_EQ(signUps.size(), 1u);
    // The callback address travels percent-encoded in the query, so the query is decoded before
    // searching it.
    EXPECT_TRUE(QString::fromUtf8(QByteArray::fromPercentEncoding(signUps[0].query))
                    .contains(AuthController::loginCallbackAddress()));
    // With confirmation pending there is an account but no session, and the sign-up steps below
    // run all the same.
    EXPECT_FALSE(supabase->currentUser());
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].kind, AppToastVariant::success);
    EXPECT_EQ(toasts[0].text, QStringLiteral("Registration successful! Please check your email or log in."));
    EXPECT_EQ(toasts[0].duration, std::chrono::milliseconds(4000));
    // The toast comes at once; the reset runs after the current event.
    EXPECT_EQ(calls, (QStringList{"stop tracking", "take repository", "toast"}));
    // Still zero after the submit has finished: the counter moves once the deferred reset is done.
    EXPECT_EQ(refresh->state(), 0);

    ASSERT_TRUE(QTest::qWaitFor([&] { return refresh->state() == 1; }, 5000));
    // The queue was cleared before the counter rose, so views that reload on the counter do not
    // meet the old jobs.
    EXPECT_EQ(calls.last(), QStringLiteral("clear queue"));
    EXPECT_TRUE(stack.jobs().all().empty());
    // Gives a second refresh the chance to happen, so that the check below can rule it out.
    processEvents();
    EXPECT_EQ(refresh->state(), 1);
}

TEST_F(AuthControllerTest, ARegistrationThatSignsInAtOnceCompletesAfterTheScreenIsGone) {
    form().toggleSignInMode();
    form().setEmail(QStringLiteral("new@example.com"));
    form().setPassword(QStringLiteral("Abcde1-"));
    auto running = form().submit();
    // Destroys the form while its request is still running. From here on the test may not use
    // `form()`.
    controller.reset(); // the root view replaced the screen
    awaitTask(std::move(running));

    EXPECT_TRUE(supabase->currentUser());
    // The toast and the refresh do not depend on the screen: the sign-up has to complete for the
    // application even though its controller is gone.
    EXPECT_EQ(toasts.size(), 1u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return refresh->state() == 1; }, 5000));
}

TEST_F(AuthControllerTest, AFailingResetIsLoggedAndTheCounterStays) {
    LogCapture log;
    auto deps = dependencies();
    // The step fails when it is run, not when it is prepared. The `co_return` after the throw
    // makes the lambda a coroutine, so the exception travels through the task as it would from a
    // real clearing step.
    deps.prepareRepositoryReset = [] {
        return AuthController::RepositoryResetStep([]() -> QCoro::Task<void> {
            throw std::runtime_error("queue database locked");
            co_return;
        });
    };
    // Called directly with its own dependencies; no controller or form takes part.
    AuthController::completeSignUp(deps);
    // The toast is shown before the reset runs, so a failing reset cannot hold it back.
    EXPECT_EQ(toasts.size(), 1u);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return log.contains(AppLogger::Level::warning,
                                QStringLiteral("[AuthView] Error clearing queue onSignUpComplete"));
        },
        5000));
    // The refresh follows a successful reset, so the counter stays at zero here.
    EXPECT_EQ(refresh->state(), 0);
}

TEST_F(AuthControllerTest, PasswordRecoveryNotifiesOnSuccessAndStaysQuietOnFailure) {
    stack.backend.addUser(QStringLiteral("ada@example.com"), QStringLiteral("Secret-1"));
    form().showPasswordRecovery();
    form().setEmail(QStringLiteral("ada@example.com"));
    awaitTask(form().submit()); // the main button does not exist while recovering
    EXPECT_TRUE(stack.backend.requests().empty());

    // Fails a single time with status 500, so the second request below gets through.
    stack.backend.failPath("/auth/v1/recover", 500, 1);
    awaitTask(form().sendPasswordReset());
    // After a failure the form stays in recovery without a notice, and the user can send again.
    EXPECT_EQ(form().mode(), Mode::recover);
    EXPECT_FALSE(form().notice());

    awaitTask(form().sendPasswordReset());
    // Success leads back to signing in, where the notice tells that the message was sent.
    EXPECT_EQ(form().mode(), Mode::signIn);
    ASSERT_TRUE(form().notice());
    EXPECT_FALSE(form().notice()->isError);
    EXPECT_EQ(form().notice()->text, QStringLiteral("Password reset email has been sent"));
    EXPECT_EQ(stack.backend.recoveryEmails(), std::vector<QString>{QStringLiteral("ada@example.com")});
    EXPECT_TRUE(toasts.empty());
}

TEST_F(AuthControllerTest, ACancelledGoogleSignInShowsNoToast) {
    // Sends the browser straight back with an error in place of a code, without asking the backend
    // for a sign-in.
    browser.rewrite = &Browser::cancelled;
    awaitTask(controller->signInWithGoogle());
    EXPECT_TRUE(toasts.empty());
    EXPECT_FALSE(supabase->currentUser());
    const auto events = analyticsClient->events();
    // The last event is still the choice of Google, so the cancellation added none after it.
    EXPECT_EQ(events.back()["event"], "funnel_step");
    EXPECT_EQ(events.back()["props"]["step_name"], "google_signin_selected");
    EXPECT_EQ(events.back()["props"]["funnel_name"], "auth");
}

TEST_F(AuthControllerTest, AFailedGoogleSignInShowsTheErrorToastWhileTheScreenIsThere) {
    // This failure lasts for both attempts below; the token request is the step that turns the
    // code into a session.
    stack.backend.failPath("/auth/v1/token", 400, -1,
                           R"({"code":400,"error_code":"flow_state_expired","msg":"Flow state expired"})");
    awaitTask(controller->signInWithGoogle());
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].kind, AppToastVariant::error);
    EXPECT_EQ(toasts[0].text, QStringLiteral("Google Sign-In failed: Flow state expired"));
    EXPECT_EQ(toasts[0].duration, std::chrono::milliseconds(6000));
    EXPECT_FALSE(controller->isGoogleSignInRunning());

    // The same failure again, but the screen goes while the attempt runs. The count below stays at
    // one, so the second error is not shown.
    auto running = controller->signInWithGoogle();
    controller.reset();
    awaitTask(std::move(running));
    EXPECT_EQ(toasts.size(), 1u);
}

} // namespace

} // namespace auth_controller_test
