/*
 * Drives a real OnboardingView and its controller through the five onboarding pages by mouse and
 * keyboard, then checks what shows, what the controller holds and what a screen reader is told.
 * The fixture wires the view to an in-memory store and fakes that the tests also hold, so an
 * answer can be read back on both sides. Widgets are looked up by object name, and click() ends
 * the animations before a check runs. Finishing stops at a gate until a test opens it, which makes
 * the busy state observable. Time fields get their answer from a stub picker unless a test asks
 * for the real dialog.
 */
#include "views/onboarding_view.h"

#include "fakes/application_theme_guard.h"
#include "fakes/await_task.h"
#include "fakes/fake_locale_source.h"
#include "fakes/fake_user_preferences_remote.h"
#include "fakes/manual_clock.h"
#include "fakes/manual_gate.h"
#include "fakes/qstring_printer.h"
#include "fakes/recording_analytics_client.h"
#include "fakes/widget_screenshot.h"
#include "providers/analytics_consent_notifier.h"
#include "providers/locale_state_notifier.h"
#include "providers/onboarding_completed_notifier.h"
#include "services/telemetry/analytics_service.h"
#include "services/theme/theme_service.h"
#include "services/repository/user_preferences_service.h"
#include "ui/theme_applier.h"
#include "widgets/choice_card.h"
#include "widgets/day_toggle.h"
#include "widgets/time_picker_dialog.h"
#include "widgets/time_tile.h"
#include "widgets/toggle_switch.h"

#include "views/production_root_wiring.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace onboarding_view_test {

namespace {

// The order of the members matters. view comes last because its initializer runs makeView(), which
// reads the fields above it. It is also destroyed first, so the raw pointer to analytics and the
// lambdas that capture this stay valid for as long as the view lives.
class OnboardingViewTest : public ::testing::Test {
  protected:
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(DateTime::utc(2026, 3, 2, 8, 0));
    AnalyticsService analytics{std::make_shared<RecordingAnalyticsClient>(), clock};
    std::shared_ptr<PreferencesStore> store = std::make_shared<InMemoryPreferencesStore>();
    std::shared_ptr<UserPreferencesService> userPreferences = std::make_shared<UserPreferencesService>(
        std::make_shared<FakeUserPreferencesRemote>(), clock, [] { return QStringLiteral("UTC"); });
    std::shared_ptr<FakeLocaleSource> locales = std::make_shared<FakeLocaleSource>();
    std::shared_ptr<AnalyticsConsentNotifier> consent =
        std::make_shared<AnalyticsConsentNotifier>(store, nullptr);
    // Holds the storage step of finishing until a test opens it.
    ManualGate storageGate;
    // Filled only after the gate has let a storage step through, so its size tells how many
    // finishing runs got that far.
    std::vector<DataStoragePreference> applied;
    // Empty means the picker was dismissed: the stub then never calls chosen.
    std::optional<QTime> pickerAnswer;
    QStringList pickerTitles;

    // May be called again to replace view. In "view = makeView()" the new view is built before the
    // old one is destroyed, so for a moment both exist over the same store, consent and locale
    // source.
    std::unique_ptr<OnboardingView> makeView(bool realPicker = false) {
        OnboardingController::Dependencies deps;
        deps.analytics = &analytics;
        deps.locale = std::make_shared<LocaleStateNotifier>(locales, store, userPreferences);
        deps.consent = consent;
        deps.currentUserId = [] { return std::nullopt; };
        deps.userPreferences = userPreferences;
        // This lambda is a coroutine. It reads the captured this from the closure after the wait,
        // so the closure moved in with the dependencies must still exist when the gate opens.
        deps.applyStorageMode = [this](DataStoragePreference mode) -> QCoro::Task<void> {
            co_await storageGate.wait();
            applied.push_back(mode);
        };
        deps.onboardingCompleted = std::make_shared<OnboardingCompletedNotifier>(store, userPreferences);
        // The stub answers inside the click itself, so the controller has the new time when
        // click() returns. The title is noted even for a dismissed picker.
        auto picker = [this](QWidget*, QTime, const QString& title, const QLocale&,
                             std::function<void(QTime)> chosen) {
            pickerTitles << title;
            if (pickerAnswer)
                chosen(*pickerAnswer);
        };
        // With realPicker the view gets an empty function and opens its own TimePickerDialog.
        auto view = std::make_unique<OnboardingView>(
            std::move(deps), realPicker ? OnboardingView::TimePicker() : OnboardingView::TimePicker(picker));
        view->resize(1000, 720);
        view->show();
        processEvents(); // lays the screen out
        return view;
    }
    std::unique_ptr<OnboardingView> view = makeView();

    // A missing name, or a widget that is not a W, is a non-fatal failure that prints the name,
    // and null is returned. Callers use the result at once, so the name has to exist on the screen
    // at that moment.
    template <typename W = QWidget> W* find(const QString& name) {
        auto* widget = view->findChild<W*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }
    void click(const QString& name) {
        QWidget* target = find(name);
        // The press goes to the centre of the widget's own rectangle, which is why makeView() lets
        // the layout run before any test clicks.
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        view->finishAnimations();
    }
};

TEST_F(OnboardingViewTest, ContinueAndBackMoveOnePageAndTheLastPageOnlyFinishes) {
    EXPECT_FALSE(find("onboarding.back")->isVisible());
    EXPECT_TRUE(find("onboarding.next")->isVisible());
    EXPECT_FALSE(find("onboarding.finish_btn")->isVisible());
    EXPECT_TRUE(find("onboarding.page.0")->isVisible());

    click(QStringLiteral("onboarding.next"));
    EXPECT_EQ(view->controller()->currentPage(), 1);
    EXPECT_TRUE(find("onboarding.back")->isVisible());
    EXPECT_TRUE(find("onboarding.page.1")->isVisible());
    EXPECT_FALSE(find("onboarding.page.0")->isVisible());

    click(QStringLiteral("onboarding.back"));
    EXPECT_EQ(view->controller()->currentPage(), 0);
    // Back on page 0, four presses go 0, 1, 2, 3, 4 and end on the last page.
    for (int i = 0; i < 4; ++i)
        click(QStringLiteral("onboarding.next"));
    EXPECT_EQ(view->controller()->currentPage(), 4);
    EXPECT_FALSE(find("onboarding.back")->isVisible());
    EXPECT_FALSE(find("onboarding.next")->isVisible());
    EXPECT_TRUE(find("onboarding.finish_btn")->isVisible());
    EXPECT_EQ(find<QPushButton>("onboarding.finish_btn")->text(), QStringLiteral("START TRACKING MY DAY"));
}

// Continue by keyboard: the focus goes on to the new page's title, which a screen reader reads, and
// the progress bar says the step.
TEST_F(OnboardingViewTest, ContinueMovesTheFocusToTheNewPagesTitleAndTheProgressSaysTheStep) {
    // setFocus gives a widget the keyboard only in the active window; elsewhere it is just
    // remembered as that window's focus widget.
    QApplication::setActiveWindow(view.get());
    // The same interface is read again after the page change, so the progress widget has to live
    // through it.
    QAccessibleInterface* progress = QAccessible::queryAccessibleInterface(find("onboarding.progress"));
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->role(), QAccessible::ProgressBar);
    // The step counts from one while pages count from zero: page 0 reads 1/5 and page 1 reads 2/5.
    EXPECT_EQ(progress->text(QAccessible::Name), QStringLiteral("1/5 Choose Your Language"));
    auto* next = find<QPushButton>("onboarding.next");
    next->setFocus(Qt::TabFocusReason);
    QTest::keyClick(next, Qt::Key_Return);
    view->finishAnimations();
    EXPECT_EQ(view->controller()->currentPage(), 1);
    QWidget* title = find("onboarding.title.1");
    EXPECT_EQ(view->focusWidget(), title);
    QAccessibleInterface* heading = QAccessible::queryAccessibleInterface(title);
    EXPECT_EQ(heading->role(), QAccessible::Heading);
    EXPECT_EQ(heading->text(QAccessible::Name), QStringLiteral("Welcome to Quarn"));
    EXPECT_EQ(progress->text(QAccessible::Name), QStringLiteral("2/5 Welcome to Quarn"));
    // Tab goes on into the page: the chosen role's card, the one stop of its group.
    QTest::keyClick(title, Qt::Key_Tab);
    EXPECT_EQ(view->focusWidget(), find("onboarding.role_developer"));
    // The last page too, whose Continue gives way to the finish button.
    for (int page = 2; page <= 4; ++page) {
        next->setFocus(Qt::TabFocusReason);
        QTest::keyClick(next, Qt::Key_Return);
        view->finishAnimations();
        EXPECT_EQ(view->focusWidget(), find(QStringLiteral("onboarding.title.%1").arg(page))) << page;
    }
}

// A page's title, where Continue leaves the keyboard, shows it has the focus as a control does.
TEST_F(OnboardingViewTest, TheTitleTheKeyboardIsOnShowsItsFocusRing) {
    // A named object, so it lasts until both images are taken; a temporary would end with this
    // statement.
    ApplicationThemeGuard applied(ThemeService::buildTheme(DesktopThemePlatform::windows, Brightness::light));
    processEvents();
    QApplication::setActiveWindow(view.get());
    auto* next = find<QPushButton>("onboarding.next");
    next->setFocus(Qt::TabFocusReason);
    QTest::keyClick(next, Qt::Key_Return);
    view->finishAnimations();
    processEvents();
    QWidget* title = find("onboarding.title.1");
    ASSERT_EQ(view->focusWidget(), title);
    const QImage focused = title->grab().toImage();
    // Only the focus moves between the two grabs. The page, the title and the theme stay the same,
    // so a difference in the images comes from the focus.
    next->setFocus(Qt::TabFocusReason);
    processEvents();
    const QImage unfocused = title->grab().toImage();
    // Images of different sizes compare as unequal, so without this check a title that merely grew
    // would pass the next one.
    ASSERT_EQ(focused.size(), unfocused.size()) << "the ring takes no room of its own";
    EXPECT_NE(focused, unfocused) << "the focus is seen";
}

// The language and role cards are one Tab stop each, the chosen card; the arrows move among them and
// Enter or Space chooses.
TEST_F(OnboardingViewTest, ACardGroupIsOneTabStopAndTheArrowsMoveInIt) {
    QApplication::setActiveWindow(view.get());
    QList<QWidget*> stops;
    // Tests the Tab bit of the policy, so a card that takes focus by click alone is not counted as
    // a stop.
    for (auto* card : view->findChildren<ChoiceCard*>())
        if (card->objectName().startsWith("onboarding.language.") && (card->focusPolicy() & Qt::TabFocus))
            stops << card;
    ASSERT_EQ(stops.size(), 1);
    EXPECT_EQ(stops[0]->objectName(), "onboarding.language.en");
    stops[0]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(stops[0], Qt::Key_Down);
    // Each key goes to the widget that has the focus now, since the first Down has already left
    // the English card. The order is en, de, es: two Downs reach es and one Up returns to de.
    QTest::keyClick(view->focusWidget(), Qt::Key_Down);
    EXPECT_EQ(view->focusWidget(), find("onboarding.language.es"));
    QTest::keyClick(view->focusWidget(), Qt::Key_Up);
    EXPECT_EQ(view->focusWidget(), find("onboarding.language.de"));
    EXPECT_EQ(view->controller()->currentLocale(), AppLocale::en) << "the arrows only move";
    QTest::keyClick(view->focusWidget(), Qt::Key_End);
    EXPECT_EQ(view->focusWidget(), find("onboarding.language.zh"));
    // Tab is pressed on zh, which is not the chosen card. It must leave the group from there too,
    // and not stop at the chosen card on the way.
    QTest::keyClick(view->focusWidget(), Qt::Key_Tab);
    EXPECT_FALSE(view->focusWidget()->objectName().startsWith("onboarding.language."))
        << view->focusWidget()->objectName().toStdString();
}

TEST_F(OnboardingViewTest, ALanguageOrThemeChangeUpdatesTheScreenInPlaceAndKeepsTheAnswers) {
    click(QStringLiteral("onboarding.next"));
    click(QStringLiteral("onboarding.role_writer"));
    // Held to compare afterwards: the same controller, still on page 1 with the writer role, shows
    // that the answers were not started over.
    OnboardingController* controller = view->controller();
    ProviderContainer container;
    EXPECT_TRUE(productionRootWiring().updateScreen(container, view.get(), RootView::Screen::onboarding))
        << "kept, not built again";
    processEvents();
    EXPECT_EQ(view->controller(), controller);
    EXPECT_EQ(controller->currentPage(), 1);
    EXPECT_TRUE(find<ChoiceCard>("onboarding.role_writer")->isSelected());
}

TEST_F(OnboardingViewTest, CardsTilesAndDaysChangeTheAnswers) {
    click(QStringLiteral("onboarding.next"));
    EXPECT_TRUE(find<ChoiceCard>("onboarding.role_developer")->isSelected());
    click(QStringLiteral("onboarding.role_writer"));
    EXPECT_EQ(view->controller()->role(), QStringLiteral("writer"));
    EXPECT_TRUE(find<ChoiceCard>("onboarding.role_writer")->isSelected());
    EXPECT_FALSE(find<ChoiceCard>("onboarding.role_developer")->isSelected());

    click(QStringLiteral("onboarding.next"));
    auto* start = find<TimeTile>("onboarding.start_time");
    // The expected text is made by QLocale and not written out, because the exact characters of
    // the short format come from Qt's locale data.
    EXPECT_EQ(start->text(), QLocale(QStringLiteral("en")).toString(QTime(9, 0), QLocale::ShortFormat));
    pickerAnswer.reset(); // dismissed
    click(QStringLiteral("onboarding.start_time"));
    EXPECT_EQ(view->controller()->workStart(), QTime(9, 0));
    // An end before the start is accepted: 07:45 is stored while the start stays at 09:00.
    pickerAnswer = QTime(7, 45);
    click(QStringLiteral("onboarding.end_time"));
    EXPECT_EQ(view->controller()->workEnd(), QTime(7, 45));
    EXPECT_EQ(find<TimeTile>("onboarding.end_time")->text(),
              QLocale(QStringLiteral("en")).toString(QTime(7, 45), QLocale::ShortFormat));
    // Two entries, though only the second picker gave a time.
    EXPECT_EQ(pickerTitles, (QStringList{"Start Time", "End Time"}));

    EXPECT_FALSE(find<DayToggle>("onboarding.day.0")->isChecked());
    click(QStringLiteral("onboarding.day.0"));
    click(QStringLiteral("onboarding.day.3"));
    // Only entries 0 and 3 were clicked. The days began as off, five on, off; the first was
    // switched on and the fourth off, and the rest kept their values.
    EXPECT_EQ(view->controller()->workDays(),
              (std::array<bool, 7>{true, true, true, false, true, true, false}));
    EXPECT_TRUE(find<DayToggle>("onboarding.day.0")->isChecked());
    EXPECT_FALSE(find<DayToggle>("onboarding.day.3")->isChecked());

    click(QStringLiteral("onboarding.next"));
    EXPECT_TRUE(find<ChoiceCard>("preferences.storage_offline_title")->isSelected());
    click(QStringLiteral("preferences.storage_cloud_title"));
    EXPECT_EQ(view->controller()->storageMode(), DataStoragePreference::cloudSync);
    EXPECT_TRUE(find<ChoiceCard>("preferences.storage_cloud_title")->isSelected());

    auto* consentSwitch = find<ToggleSwitch>("onboarding.analytics_consent_title");
    EXPECT_TRUE(consentSwitch->isChecked());
    click(QStringLiteral("onboarding.analytics_consent_title"));
    processEvents();
    // Read from the notifier the fixture shares with the view, so this checks the stored decision
    // and the next line what the switch shows.
    EXPECT_FALSE(consent->state());
    EXPECT_FALSE(consentSwitch->isChecked());
}

TEST_F(OnboardingViewTest, TheLanguagePageFollowsTheChosenLanguage) {
    EXPECT_TRUE(find<ChoiceCard>("onboarding.language.en")->isSelected());
    // A language card carries the language's own name, here Japanese while the screen is in
    // English.
    EXPECT_EQ(find<ChoiceCard>("onboarding.language.ja")->title(), QStringLiteral("日本語"));
    click(QStringLiteral("onboarding.language.fr"));
    // A card pointer taken before the change must not be used after it, so the checks below look
    // the cards up by name again.
    processEvents();
    EXPECT_EQ(locales->current, QStringLiteral("fr"));
    // The pages were built again for the new language, the choice highlighted.
    EXPECT_TRUE(find<ChoiceCard>("onboarding.language.fr")->isSelected());
    EXPECT_FALSE(find<ChoiceCard>("onboarding.language.en")->isSelected());
}

// While finishing the button spins and keeps its name and the focus, and a second press does nothing.
TEST_F(OnboardingViewTest, TheFinishButtonSpinsWhileFinishingAndWorksAgainAfterwards) {
    for (int i = 0; i < 4; ++i)
        click(QStringLiteral("onboarding.next"));
    auto* finish = find<QPushButton>("onboarding.finish_btn");
    click(QStringLiteral("onboarding.finish_btn"));
    EXPECT_TRUE(finish->isEnabled()) << "it keeps the focus";
    EXPECT_TRUE(finish->text().isEmpty()); // the spinner stands in for the label
    EXPECT_EQ(QAccessible::queryAccessibleInterface(finish)->text(QAccessible::Name),
              QStringLiteral("START TRACKING MY DAY"));
    // The first run is still waiting at the closed gate. Had this press started another, applied
    // would hold two entries at the end.
    click(QStringLiteral("onboarding.finish_btn"));
    storageGate.open();
    processEvents();
    EXPECT_TRUE(finish->isEnabled());
    EXPECT_EQ(finish->text(), QStringLiteral("START TRACKING MY DAY"));
    // No storage card was chosen, so the mode applied is the default, offline only.
    EXPECT_EQ(applied, std::vector<DataStoragePreference>{DataStoragePreference::offlineOnly});
}

TEST_F(OnboardingViewTest, TheTimePickerRunsInTheFieldsConventionAndMayOutliveNothing) {
    // Replaces the fixture's view, whose picker is the stub, with one that opens the dialog.
    view = makeView(true);
    click(QStringLiteral("onboarding.next"));
    click(QStringLiteral("onboarding.next"));
    // English writes its times on a 12-hour clock: so does its picker, and OK sets the field.
    click(QStringLiteral("onboarding.end_time"));
    // The click has returned with the dialog still open, so the result comes later through
    // accept(). The dialog is a child of the view, which is why deleting the view takes it along.
    auto* picker = view->findChild<TimePickerDialog*>();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->clock(), TimePickerDialog::Clock::h12);
    EXPECT_EQ(picker->time(), QTime(17, 0));
    picker->setTime(QTime(18, 30));
    picker->accept();
    EXPECT_EQ(view->controller()->workEnd(), QTime(18, 30));

    // The account ends while the picker is open: the root view deletes the screen with the picker
    // still up, and nothing may touch it afterwards.
    QTimer::singleShot(0, [this] { view.reset(); });
    // click() still uses view after the press, so the queued reset must not run before it returns;
    // the processEvents below gives it its turn.
    click(QStringLiteral("onboarding.start_time"));
    processEvents();
    EXPECT_EQ(view, nullptr);
    // A dialog is a top-level widget even when it has a parent, so one left behind would be listed
    // here, shown or hidden.
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TimePickerDialog*>(window), nullptr);
}

TEST_F(OnboardingViewTest, ScreenshotsOfTheFivePagesLightAndDark) {
    const QString folder = screenshotFolder(QStringLiteral("onboarding"));
    for (const AppTheme& theme : {ThemeService::buildLightTheme(DesktopThemePlatform::windows),
                                  ThemeService::buildDarkTheme(DesktopThemePlatform::windows)}) {
        const QString suffix =
            theme.brightness() == Brightness::dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        ApplicationThemeGuard applied(theme);
        // Built after the theme is applied, and anew for each theme, so both passes start at page
        // 0.
        view = makeView();
        for (int page = 0; page < OnboardingController::kPageCount; ++page) {
            if (page > 0)
                view->controller()->nextPage();
            view->finishAnimations();
            // Page 3 in the dark theme gives page-3-dark.png.
            const QString path = QDir(folder).filePath(QStringLiteral("page-%1%2.png").arg(page).arg(suffix));
            ASSERT_TRUE(saveWidgetScreenshot(view.get(), path, QSize(1000, 720))) << path.toStdString();
            ASSERT_TRUE(saveAtWindowSizes(view.get(), folder, QStringLiteral("page-%1%2").arg(page).arg(suffix)));
            // Returns to the usual size after the window sizes tried above, so the scrolled
            // picture and the next page start from the same layout.
            view->resize(1000, 720);
            view->finishAnimations();
            if (page == 3) {
                // The storage cards further down the same page.
                auto* storage = find("preferences.storage_backup_title");
                auto* scroll =
                    qobject_cast<QScrollArea*>(find("onboarding.page.3")->findChild<QScrollArea*>());
                scroll->ensureWidgetVisible(storage);
                const QString lower =
                    QDir(folder).filePath(QStringLiteral("page-3-storage%1.png").arg(suffix));
                ASSERT_TRUE(saveWidgetScreenshot(view.get(), lower, QSize(1000, 720))) << lower.toStdString();
            }
        }
        // The finish button while the sequence runs, and the time picker.
        auto running = view->controller()->completeOnboarding();
        // The sequence has been started but not awaited. It waits at the closed gate, which keeps
        // the button busy while the picture is taken.
        const QString busy = QDir(folder).filePath(QStringLiteral("page-4-finishing%1.png").arg(suffix));
        ASSERT_TRUE(saveWidgetScreenshot(view.get(), busy, QSize(1000, 720))) << busy.toStdString();
        // The gate has to open before the wait below, or the storage step would never end and
        // neither would the wait.
        storageGate.open();
        awaitTask(std::move(running));
        // Closed again for the second theme, whose sequence would otherwise run past the storage
        // step before its picture is taken.
        storageGate.close();
        // Has no parent and lives on the stack, so it is gone at the end of each pass, before the
        // theme guard declared earlier.
        TimePickerDialog picker(QTime(9, 5), QStringLiteral("Start Time"), nullptr, TimePickerDialog::Clock::h12);
        const QString dialog = QDir(folder).filePath(QStringLiteral("time-picker%1.png").arg(suffix));
        ASSERT_TRUE(saveWidgetScreenshot(&picker, dialog)) << dialog.toStdString();
        ASSERT_TRUE(saveDialogOverWindow(view.get(), &picker, folder, QStringLiteral("time-picker%1").arg(suffix)));
    }
}

} // namespace

} // namespace onboarding_view_test
