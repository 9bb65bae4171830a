#include "views/auth_view.h"

#include "fakes/accessibility_events.h"
#include "fakes/application_theme_guard.h"
#include "fakes/cloud_stack.h"
#include "fakes/qstring_printer.h"
#include "fakes/recording_analytics_client.h"
#include "fakes/widget_screenshot.h"
#include "platform/launcher/url_launcher.h"
#include "providers/dashboard_refresh_notifier.h"
#include "services/auth/email_auth_form.h"
#include "services/repository/supabase_service.h"
#include "services/telemetry/analytics_service.h"
#include "services/theme/theme_service.h"
#include "ui/theme_applier.h"
#include "views/production_root_wiring.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace auth_view_test {

namespace {

// Keeps the URLs in the order they were asked for and reports success, so a link can be checked
// without starting a browser.
class RecordingLauncher : public UrlLauncher {
  public:
    QList<QUrl> opened;
    bool openExternal(const QUrl& url) override {
        opened << url;
        return true;
    }
};

// The members are built from top to bottom and destroyed in reverse. The view takes raw pointers
// to the analytics service and the launcher, and a callback into the fixture, so it has to stay
// the last member: built once the others exist and gone before they are.
class AuthViewTest : public ::testing::Test {
  protected:
    CloudStack stack;
    std::shared_ptr<SupabaseService> supabase = std::make_shared<SupabaseService>(
        stack.cloud, stack.clock, stack.clock, [](const QUrl&) { return false; });
    AnalyticsService analytics{std::make_shared<RecordingAnalyticsClient>(), stack.clock};
    RecordingLauncher launcher;
    QStringList toasts;

    // Returns a view that is already shown and laid out at a fixed size, since visibility, focus
    // and position checks mean little on a hidden window. It can be called again for a further
    // view, which shares the same service, launcher and toast list.
    std::unique_ptr<AuthView> makeView() {
        AuthController::Dependencies deps;
        deps.supabase = supabase;
        deps.refresh = std::make_shared<DashboardRefreshNotifier>();
        deps.analytics = &analytics;
        deps.urlLauncher = &launcher;
        deps.prepareRepositoryReset = [] { return AuthController::RepositoryResetStep(); };
        // The callback captures the fixture itself, so no view made here may outlive it.
        deps.toast = [this](AppToastVariant, const QString& text, auto) { toasts << text; };
        auto view = std::make_unique<AuthView>(std::move(deps));
        view->resize(1100, 760);
        view->show();
        processEvents(); // lays the screen out
        return view;
    }
    std::unique_ptr<AuthView> view = makeView();

    // Looks a widget up by type and name, so a right name with the wrong type is not found either.
    // ASSERT macros cannot be used in a function that returns a value, so a miss is recorded as a
    // failure with the name and null is returned. The default type is enough for checks of
    // visibility or focus.
    template <typename W = QWidget> W* find(const char* name) {
        auto* widget = view->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
};

TEST_F(AuthViewTest, TheModeSwitchShowsTheAgreementLineAndTheRegisteringTexts) {
    auto* toggle = find<QPushButton>("toggleSignInButton");
    EXPECT_EQ(toggle->text(), QStringLiteral("Don't have an account? Sign up"));
    // The line exists in both modes and is only hidden, which is why it can be found before the
    // form is switched.
    EXPECT_FALSE(find("auth.signup_agreement")->isVisible());
    EXPECT_EQ(find<QPushButton>("submitButton")->text(), QStringLiteral("Sign In"));
    EXPECT_TRUE(find("forgotPasswordButton")->isVisible());

    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(find("auth.signup_agreement")->isVisible());
    EXPECT_EQ(find<QPushButton>("submitButton")->text(), QStringLiteral("Sign Up"));
    EXPECT_EQ(toggle->text(), QStringLiteral("Already have an account? Sign in"));
    EXPECT_FALSE(find("forgotPasswordButton")->isVisible());

    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(find("auth.signup_agreement")->isVisible());
}

TEST_F(AuthViewTest, ALanguageOrThemeChangeUpdatesTheScreenInPlaceAndKeepsWhatWasTyped) {
    // Registering is not the mode the screen starts in, so a screen built anew would show up in
    // the mode check at the end as well as in the two emptied fields.
    QTest::mouseClick(find<QPushButton>("toggleSignInButton"), Qt::LeftButton);
    QTest::keyClicks(find<QLineEdit>("emailField"), QStringLiteral("ada@example.com"));
    QTest::keyClicks(find<QLineEdit>("passwordField"), QStringLiteral("Secret-12345"));
    ProviderContainer container;
    // What the root view asks of the shown screen when the language or the theme changes.
    EXPECT_TRUE(productionRootWiring().updateScreen(container, view.get(), RootView::Screen::auth))
        << "kept, not built again";
    // Lets work that the update has posted run first, so the checks see the settled screen.
    processEvents();
    EXPECT_EQ(find<QLineEdit>("emailField")->text(), QStringLiteral("ada@example.com"));
    EXPECT_EQ(find<QLineEdit>("passwordField")->text(), QStringLiteral("Secret-12345"));
    EXPECT_FALSE(view->controller()->isSignIn()) << "still registering";
}

TEST_F(AuthViewTest, AgreementLinksOpenTheSitesPages) {
    auto* agreement = find<QLabel>("auth.signup_agreement");
    // The label holds rich text, so its ampersand is matched in the escaped form.
    EXPECT_TRUE(agreement->text().contains(QStringLiteral("Terms &amp; Conditions")));
    EXPECT_TRUE(agreement->text().contains(QStringLiteral("text-decoration:underline")));
    // Emits the signal by hand, which tests the way from link to launcher without depending on
    // where the text is laid out. Index 1 is the second link, the one to the privacy page.
    emit agreement->linkActivated(SignupAgreement::links()[1].url);
    ASSERT_EQ(launcher.opened.size(), 1);
    EXPECT_EQ(launcher.opened[0].path(), QStringLiteral("/privacy"));
}

// The pointer's way to the terms, taken while the keyboard is in the e-mail field: the first link the
// pointer meets on the agreement line, top line first, each click made from the e-mail field.
TEST_F(AuthViewTest, AClickOnTheTermsOpensThemWhileTheEmailFieldHasTheFocus) {
    // The agreement line is shown only while registering, and a hidden label could not be clicked.
    QTest::mouseClick(find<QPushButton>("toggleSignInButton"), Qt::LeftButton);
    // A widget has the keyboard focus only in the active window, so without this the focus check
    // in the loop would fail.
    QApplication::setActiveWindow(view.get());
    auto* email = find<QLineEdit>("emailField");
    auto* agreement = find<QLabel>("auth.signup_agreement");
    QTest::keyClicks(email, QStringLiteral("ada@exa"));
    // Where the link lies depends on font and wrapping, so the label is probed on a grid: y = 1,
    // 4, 7 and so on, and x = 1, 5, 9 in each row. Both conditions stop at the first opened link,
    // which keeps the count at one.
    for (int y = 1; y < agreement->height() && launcher.opened.isEmpty(); y += 3)
        for (int x = 1; x < agreement->width() && launcher.opened.isEmpty(); x += 4) {
            // An earlier probe may have taken the focus away, so it is put back before each click.
            email->setFocus(Qt::MouseFocusReason);
            ASSERT_TRUE(email->hasFocus());
            QTest::mouseClick(agreement, Qt::LeftButton, {}, QPoint(x, y));
        }
    ASSERT_EQ(launcher.opened.size(), 1);
    EXPECT_EQ(launcher.opened[0].path(), QStringLiteral("/terms"));
}

TEST_F(AuthViewTest, EnterInThePasswordFieldSignsInAndAnErrorReturnsTheFocusToTheEmailField) {
    stack.backend.addUser(QStringLiteral("ada@example.com"), QStringLiteral("Secret-1"));
    auto* email = find<QLineEdit>("emailField");
    auto* password = find<QLineEdit>("passwordField");
    EXPECT_TRUE(find("passwordError")->isHidden());
    QTest::keyClicks(email, QStringLiteral("ada@example.com"));
    // Four characters, below the minimum of six, so the complaint appears while typing and before
    // anything is sent.
    QTest::keyClicks(password, QStringLiteral("nope"));
    EXPECT_EQ(find<QLabel>("passwordError")->text(),
              QStringLiteral("Password must be at least 6 characters"));
    // Typed after what is there, giving "nope-wrong": ten characters, long enough to clear the
    // complaint but still not the password of the added user, so the refusal has to come from the
    // backend.
    QTest::keyClicks(password, QStringLiteral("-wrong"));
    EXPECT_TRUE(find("passwordError")->isHidden());

    password->setFocus();
    // Created after the typing, so the alerts compared below are those of the submit and not the
    // complaint raised earlier.
    AccessibilityEvents heard;
    QTest::keyClick(password, Qt::Key_Return);
    // The answer arrives through the event loop, which this keeps running for up to five seconds
    // until the notice shows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("authNotice")->isVisible(); }, 5000));
    EXPECT_EQ(find("authNotice")->findChild<QLabel*>()->text(), QStringLiteral("Invalid login credentials"));
    // Heard at once, and read again with the fields it refused.
    EXPECT_EQ(heard.alerts(), QStringList{QStringLiteral("Invalid login credentials")});
    EXPECT_EQ(email->accessibleDescription(), QStringLiteral("Invalid login credentials"));
    EXPECT_EQ(password->accessibleDescription(), QStringLiteral("Invalid login credentials"));
    EXPECT_TRUE(find("authNoticeOk")->isVisible());
    EXPECT_TRUE(email->hasFocus() || QApplication::focusWidget() == email);

    // Dismissing the notice must also take its text off the fields, or a screen reader would go on
    // reading an error that is no longer shown.
    QTest::mouseClick(find<QPushButton>("authNoticeOk"), Qt::LeftButton);
    EXPECT_FALSE(find("authNotice")->isVisible());
    EXPECT_TRUE(password->accessibleDescription().isEmpty());
}

// A sign-up sent with what the form refuses: the complaints already under the fields are heard again as
// alerts, and the focus goes to the first field in error, which is read with its complaint.
TEST_F(AuthViewTest, ARefusedSignUpRaisesItsComplaintsAndFocusesTheFirstFieldInError) {
    find<QPushButton>("toggleSignInButton")->click();
    processEvents();
    // The alerts are listed in field order, so the first one belongs to the field that gets the
    // focus. "12345" is one character short of the minimum; the first case fails on both fields
    // and expects two alerts, the second only on the password and expects one.
    const struct {
        const char* email;
        const char* password;
        const char* focused;
        QStringList alerts;
    } cases[] = {
        {"not-an-email", "12345", "emailField",
         {QStringLiteral("Please enter a valid email address"),
          QStringLiteral("Password must be at least 6 characters")}},
        {"ada@example.com", "12345", "passwordField", {QStringLiteral("Password must be at least 6 characters")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.email);
        auto* email = find<QLineEdit>("emailField");
        auto* password = find<QLineEdit>("passwordField");
        // Both cases run on the same view, and typing appends to what a field holds.
        email->clear();
        password->clear();
        QTest::keyClicks(email, QString::fromLatin1(c.email));
        QTest::keyClicks(password, QString::fromLatin1(c.password));
        // Enter is pressed in the password field each time, so the first case shows the focus
        // moving up to the e-mail field and the second shows it staying.
        password->setFocus();
        AccessibilityEvents heard;
        QTest::keyClick(password, Qt::Key_Return);
        processEvents();
        EXPECT_EQ(heard.alerts(), c.alerts);
        EXPECT_EQ(QApplication::focusWidget(), find(c.focused));
        EXPECT_EQ(find(c.focused)->accessibleDescription(), c.alerts.front());
    }
}

// Enter on Sign Up: while it spins the button keeps the focus and its name, and a second press sends
// nothing; the focus is still there when the answer has come.
TEST_F(AuthViewTest, EnterOnSignUpLeavesTheFocusOnTheButtonWhileItSpinsAndAfter) {
    find<QPushButton>("toggleSignInButton")->click();
    processEvents();
    auto* submit = find<QPushButton>("submitButton");
    ASSERT_EQ(submit->text(), QStringLiteral("Sign Up"));
    QTest::keyClicks(find<QLineEdit>("emailField"), QStringLiteral("grace@example.com"));
    QTest::keyClicks(find<QLineEdit>("passwordField"), QStringLiteral("Secret-1"));
    QApplication::setActiveWindow(view.get());
    submit->setFocus(Qt::TabFocusReason);
    QTest::keyClick(submit, Qt::Key_Return);
    // The caption is emptied while the request runs and comes back with the answer, so this test
    // uses it to tell the two states apart.
    ASSERT_TRUE(submit->text().isEmpty()) << "it spins";
    EXPECT_EQ(QApplication::focusWidget(), submit);
    // Qt takes the focus away from a widget that is disabled, so the button has to stay enabled to
    // keep it while busy.
    EXPECT_TRUE(submit->isEnabled());
    // With the caption gone, the accessible name is what still tells a screen reader which button
    // this is.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(submit)->text(QAccessible::Name), QStringLiteral("Sign Up"));
    QTest::keyClick(submit, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !submit->text().isEmpty(); }, 10000)) << "the answer came";
    processEvents();
    EXPECT_EQ(QApplication::focusWidget(), submit);
    EXPECT_EQ(find<QPushButton>("toggleSignInButton")->text(), QStringLiteral("Already have an account? Sign in"))
        << "the form stays on sign-up";
}

// The complaints under the fields come and go while the user types without moving the button below.
TEST_F(AuthViewTest, AComplaintUnderAFieldMovesNothingBelowIt) {
    auto* submit = find<QPushButton>("submitButton");
    // Measured in the view's coordinates, so a shift of any container around the button counts
    // too, not only a move within its parent.
    const QPoint before = submit->mapTo(view.get(), QPoint(0, 0));
    auto* email = find<QLineEdit>("emailField");
    QTest::keyClicks(email, QStringLiteral("ada@"));
    QTest::keyClicks(find<QLineEdit>("passwordField"), QStringLiteral("nope"));
    // Layout changes are applied through posted events; without this pass the position could be
    // read before a shift had happened.
    processEvents();
    EXPECT_TRUE(find("emailError")->isVisible());
    EXPECT_TRUE(find("passwordError")->isVisible());
    EXPECT_EQ(submit->mapTo(view.get(), QPoint(0, 0)), before);
    QTest::keyClicks(email, QStringLiteral("example.com"));
    processEvents();
    EXPECT_TRUE(find("emailError")->isHidden());
    EXPECT_EQ(submit->mapTo(view.get(), QPoint(0, 0)), before);
}

TEST_F(AuthViewTest, EnterInTheEmailFieldSendsTheResetWhileRecovering) {
    QTest::mouseClick(find<QPushButton>("forgotPasswordButton"), Qt::LeftButton);
    EXPECT_FALSE(find("passwordField")->isVisible());
    EXPECT_TRUE(find("sendResetButton")->isVisible());
    EXPECT_TRUE(find("backToSignInButton")->isVisible());
    auto* email = find<QLineEdit>("emailField");
    QTest::keyClicks(email, QStringLiteral("ada@example.com"));
    QTest::keyClick(email, Qt::Key_Return);
    // The password field is hidden while recovering, so its return shows that the reset was
    // answered and the form is back on sign-in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("passwordField")->isVisible(); }, 5000));
    EXPECT_EQ(find("authNotice")->findChild<QLabel*>()->text(),
              QStringLiteral("Password reset email has been sent"));
    EXPECT_EQ(stack.backend.recoveryEmails().size(), 1u);
}

// The links that change the form by the keyboard leave it on the e-mail field, the first of the form
// shown, and never on a control the focus passed on the way (the Google button); each field is named by
// the label shown above it, and its icon is named too.
TEST_F(AuthViewTest, TheRecoveryLinksLeaveTheKeyboardOnTheEmailFieldNamedByItsLabel) {
    QApplication::setActiveWindow(view.get());
    QStringList focused;
    // The lambda refers to a local list and the connection has no context object to end it, so it
    // must be disconnected before the test returns.
    const QMetaObject::Connection seen = QObject::connect(qApp, &QApplication::focusChanged, [&](QWidget*, QWidget* now) {
        if (now)
            focused << now->objectName();
    });
    auto* forgot = find<QPushButton>("forgotPasswordButton");
    forgot->setFocus(Qt::TabFocusReason);
    // Putting the focus on the link is itself recorded, so the list is emptied before the key
    // press. The whole list is then compared, and a stop on any other control on the way would
    // fail the test.
    focused.clear();
    QTest::keyClick(forgot, Qt::Key_Space);
    EXPECT_EQ(focused, QStringList{"emailField"});
    auto* back = find<QPushButton>("backToSignInButton");
    back->setFocus(Qt::TabFocusReason);
    focused.clear();
    QTest::keyClick(back, Qt::Key_Space);
    EXPECT_EQ(focused, QStringList{"emailField"});
    QObject::disconnect(seen);

    for (const auto& [field, label] : {std::pair("emailField", "emailLabel"), std::pair("passwordField", "passwordLabel")}) {
        auto* shown = find<QLabel>(label);
        EXPECT_TRUE(shown->isVisible());
        EXPECT_EQ(shown->buddy(), find(field));
        EXPECT_EQ(QAccessible::queryAccessibleInterface(find(field))->text(QAccessible::Name), shown->text());
        for (QToolButton* icon : find(field)->findChildren<QToolButton*>())
            EXPECT_EQ(QAccessible::queryAccessibleInterface(icon)->text(QAccessible::Name), shown->text()) << field;
    }
}

TEST_F(AuthViewTest, TheLanguageMenuListsTheTenLanguagesByTheirOwnNames) {
    auto* language = find<QToolButton>("auth.language_tooltip");
    EXPECT_EQ(language->toolTip(), QStringLiteral("Change language"));
    EXPECT_EQ(language->text(), QStringLiteral("English"));
    QStringList names;
    // The entries are read in menu order, so both the names and their sequence are checked.
    for (QAction* entry : language->menu()->actions())
        names << entry->text();
    EXPECT_EQ(names, (QStringList{"English", "Deutsch", "Español", "Français", "Italiano", "日本語", "한국어",
                                  "Português", "Русский", "中文"}));
    EXPECT_TRUE(language->menu()->actions()[0]->isChecked());
}

TEST_F(AuthViewTest, ScreenshotsOfTheModesLightAndDark) {
    const QString folder = screenshotFolder(QStringLiteral("signin"));
    for (const AppTheme& theme : {ThemeService::buildLightTheme(DesktopThemePlatform::windows),
                                  ThemeService::buildDarkTheme(DesktopThemePlatform::windows)}) {
        const QString suffix =
            theme.brightness() == Brightness::dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        // A failed ASSERT in here leaves only this lambda: the failure is recorded and the test
        // goes on to the next picture.
        auto shoot = [&](const QString& name) {
            const QString path = QDir(folder).filePath(name + suffix + QStringLiteral(".png"));
            ASSERT_TRUE(saveWidgetScreenshot(view.get(), path, QSize(1100, 760))) << path.toStdString();
            ASSERT_TRUE(saveAtWindowSizes(view.get(), folder, name + suffix));
        };
        // Applied before the view is made, so that the view is built under the theme it is
        // pictured in.
        ApplicationThemeGuard applied(theme);
        view = makeView();
        // The form belongs to the controller of the view just made, so it is fetched anew for each
        // theme; a pointer from the round before would refer to a destroyed view.
        EmailAuthForm* form = view->controller()->form();
        shoot(QStringLiteral("sign-in"));

        form->toggleSignInMode();
        form->setEmail(QStringLiteral("new.user@example.com"));
        form->setPassword(QStringLiteral("abcdefg"));
        shoot(QStringLiteral("register"));

        form->toggleSignInMode();
        form->setPassword(QStringLiteral("wrong-password"));
        // Waits for the submit to finish, so the picture shows its outcome and not the busy
        // button.
        awaitTask(form->submit());
        shoot(QStringLiteral("sign-in-error"));

        // The notice is dismissed first, so the error of the last picture does not carry over into
        // this one.
        form->dismissNotice();
        form->showPasswordRecovery();
        shoot(QStringLiteral("recover"));
    }
}

} // namespace

} // namespace auth_view_test
