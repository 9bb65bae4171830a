/*
 * Shows onboarding as pages side by side on a strip that slides behind a fixed viewport, with a
 * progress bar above and the buttons below. The controller owns the current page and the user's
 * choices. Buttons call it, and its signals come back to syncState for values, onPageChanged for
 * the slide and rebuildPages for a new language. The page builders fill the pointers to titles,
 * cards and tiles, so rebuildPages must run before anything reads them. placePages is the one
 * place that settles geometry and visibility once nothing is moving.
 */
#include "views/onboarding_view.h"

#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "platform/async/fire_and_forget.h"
#include "ui/theme_applier.h"
#include "widgets/accessible_control.h"
#include "widgets/card_backdrop.h"
#include "widgets/choice_card.h"
#include "widgets/circular_spinner.h"
#include "widgets/day_toggle.h"
#include "widgets/frosted_card.h"
#include "widgets/screen_icon.h"
#include "widgets/segmented_progress_bar.h"
#include "widgets/time_picker_dialog.h"
#include "widgets/time_tile.h"
#include "widgets/toggle_switch.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Follows the language chosen in the app, not the system's: half past five in the afternoon reads
// as 5:30 PM in English and 17:30 in German.
QString timeText(QTime time, AppLocale locale) {
    return QLocale(locale.languageCode()).toString(time, QLocale::ShortFormat);
}

} // namespace

// Without a picker the view uses TimePickerDialog; a caller can pass its own to replace it. The
// pages are built last, because rebuildPages needs the viewport, the strip, the slide and all the
// buttons.
OnboardingView::OnboardingView(OnboardingController::Dependencies dependencies, TimePicker picker,
                               QWidget* parent)
    : QWidget(parent), m_controller(new OnboardingController(std::move(dependencies), this)),
      m_picker(picker ? std::move(picker) : TimePicker([](QWidget* parent, QTime initial, const QString& title,
                                                           const QLocale& locale, std::function<void(QTime)> chosen) {
          TimePickerDialog::ask(parent, initial, title, locale, std::move(chosen));
      })) {
    setObjectName(QStringLiteral("onboardingView"));
    auto* backdrop =
        new CardBackdrop(DecorativeBackground::Direction::diagonal, QMargins(24, 24, 24, 24), this);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(backdrop);
    FrostedCard* card = backdrop->card();
    card->setObjectName(QStringLiteral("onboardingCard"));
    card->setFixedSize(kCardWidth, kCardHeight);

    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 28, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildProgressBar());

    m_viewport = new QWidget(card);
    m_viewport->setObjectName(QStringLiteral("onboardingPages"));
    // The layout sizes the viewport after construction and again on later changes, so the pages
    // are placed from its resize events.
    m_viewport->installEventFilter(this);
    // The strip is in no layout, which leaves its position free for the animation. The viewport
    // clips whatever part of it lies outside.
    m_strip = new QWidget(m_viewport);
    m_slide = new QPropertyAnimation(m_strip, "pos", this);
    m_slide->setDuration(kPageAnimationMs);
    m_slide->setEasingCurve(QEasingCurve::InOutCubic);
    // At the end of a slide this hides the page that was left and sets the strip exactly on the
    // current one.
    connect(m_slide, &QPropertyAnimation::finished, this, &OnboardingView::placePages);
    column->addWidget(m_viewport, 1);

    auto* rule = new QFrame(card);
    rule->setProperty(ThemeRole::property, QByteArray(ThemeRole::divider));
    column->addWidget(rule);
    column->addWidget(buildActionBar());

    connect(m_controller, &OnboardingController::changed, this, &OnboardingView::syncState);
    connect(m_controller, &OnboardingController::pageChanged, this, &OnboardingView::onPageChanged);
    // The pages are built again once the language change has settled (a page's card started it).
    connect(m_controller, &OnboardingController::localeChanged, this, &OnboardingView::rebuildPages,
            Qt::QueuedConnection);
    connect(m_controller, &OnboardingController::consentChanged, this, &OnboardingView::syncState);
    rebuildPages();
}

QWidget* OnboardingView::buildProgressBar() {
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(32, 0, 32, 8);
    m_progress = new SegmentedProgressBar(OnboardingController::kPageCount, holder);
    m_progress->setObjectName(QStringLiteral("onboarding.progress"));
    // The role tells a screen reader what the bar is; nameProgress supplies the step and title.
    AccessibleRoles::setRole(m_progress, QAccessible::ProgressBar);
    layout->addWidget(m_progress);
    return holder;
}

// Next and Finish share the right end, as syncState shows one or the other. The buttons get no
// text here: retranslateActionBar and syncState set it in the current language.
QWidget* OnboardingView::buildActionBar() {
    auto* bar = new QWidget;
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(32, 14, 32, 18);
    m_back = new QPushButton(bar);
    m_back->setObjectName(QStringLiteral("onboarding.back"));
    m_back->setProperty(ThemeRole::property, QByteArray(ThemeRole::outlined));
    m_next = new QPushButton(bar);
    m_next->setObjectName(QStringLiteral("onboarding.next"));
    m_finish = new QPushButton(bar);
    m_finish->setObjectName(QStringLiteral("onboarding.finish_btn"));
    m_finish->setMinimumWidth(240);
    m_finish->setStyleSheet(
        QStringLiteral("QPushButton { background-color: #22a55a; color: white; font-weight: 700; "
                       "letter-spacing: 0.5px; } QPushButton:hover { background-color: #1e9450; }"
                       "QPushButton:disabled { background-color: rgba(34, 165, 90, 0.45); }"));
    m_finishSpinner = addButtonSpinner(m_finish);
    for (QPushButton* button : {m_back, m_next, m_finish}) {
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(42);
    }
    layout->addWidget(m_back);
    layout->addStretch();
    layout->addWidget(m_next);
    layout->addWidget(m_finish);

    connect(m_back, &QPushButton::clicked, m_controller, &OnboardingController::prevPage);
    connect(m_next, &QPushButton::clicked, m_controller, &OnboardingController::nextPage);
    // The click starts the task without waiting for it. While it runs, syncState reads
    // isCompleting to show the button as busy.
    connect(m_finish, &QPushButton::clicked, this,
            [this] { fireAndForget(m_controller->completeOnboarding(), OnboardingController::kTag); });
    return bar;
}

// The Finish label is left out because syncState sets it together with the busy state.
void OnboardingView::retranslateActionBar() {
    const auto texts = t();
    m_back->setText(texts->onboarding.back());
    m_next->setText(texts->onboarding.next());
}

void OnboardingView::rebuildPages() {
    // The old pages live on until control returns to the event loop. Their cards must leave the
    // lists below right away, or the syncState call at the end would still reach widgets due for
    // deletion.
    for (QWidget* page : m_pages)
        page->deleteLater();
    m_pages.clear();
    m_languageCards.clear();
    m_roleCards.clear();
    m_storageCards.clear();
    // The position in this list is the controller's page number: language is 0, welcome 1,
    // schedule 2, privacy 3 and success 4. A step moved here moves in the flow.
    m_pages = {buildLanguageStep(), buildWelcomeStep(), buildScheduleStep(), buildPrivacyStep(),
               buildSuccessStep()};
    // Giving a widget a new parent hides it, so placePages has to follow to show the current page.
    for (QWidget* page : m_pages)
        page->setParent(m_strip);
    retranslateActionBar();
    placePages();
    syncState();
    nameProgress();
}

void OnboardingView::nameProgress() {
    const int page = m_controller->currentPage();
    const QLabel* title = m_titles[std::size_t(page)];
    // The step in numbers, then its page's title: "2/5 Welcome to Quarn".
    m_progress->setAccessibleName(QStringLiteral("%1/%2 %3")
                                      .arg(page + 1)
                                      .arg(OnboardingController::kPageCount)
                                      .arg(title ? title->text() : QString()));
}

// Gives each page a slot as wide as the viewport. At a width of 600 with five pages the strip is
// 3000 wide, page 2 starts at 1200, and the strip moves to -1200 to bring it into view.
void OnboardingView::placePages() {
    const QSize size = m_viewport->size();
    const int current = m_controller->currentPage();
    m_strip->resize(size.width() * int(m_pages.size()), size.height());
    for (int i = 0; i < int(m_pages.size()); ++i) {
        m_pages[i]->setGeometry(i * size.width(), 0, size.width(), size.height());
        // Pages out of sight take no focus.
        m_pages[i]->setVisible(i == current);
    }
    // During a slide the animation owns the position, and a move here would make the strip jump.
    // The end of the slide calls this method again.
    if (m_slide->state() != QAbstractAnimation::Running)
        m_strip->move(-current * size.width(), 0);
}

void OnboardingView::onPageChanged(int page, int previous) {
    m_progress->setCurrent(page);
    const int width = m_viewport->width();
    // placePages had hidden the page being entered, and both must be visible while they pass
    // through the viewport.
    m_pages[previous]->setVisible(true);
    m_pages[page]->setVisible(true);
    // A quick second press cuts the running slide short. The new one starts from the slot of the
    // page just left, not from where the strip happened to be; at a width of 600, going from page
    // 1 to 2 runs from -600 to -1200. A slide stopped early emits no finished signal, so the new
    // slide's end does the tidying.
    m_slide->stop();
    m_slide->setStartValue(QPoint(-previous * width, 0));
    m_slide->setEndValue(QPoint(-page * width, 0));
    m_slide->start();
    nameProgress();
    // The keyboard and a screen reader go on from the new page's title, not from the button pressed.
    if (QLabel* title = m_titles[std::size_t(page)])
        title->setFocus(Qt::OtherFocusReason);
}

// Jumps to the settled state. Setting the time to the full duration puts the strip at its end
// value and ends the slide; the last call also covers the case where no slide was running.
void OnboardingView::finishAnimations() {
    if (m_slide->state() == QAbstractAnimation::Running)
        m_slide->setCurrentTime(m_slide->duration());
    m_progress->finishAnimation();
    placePages();
}

// Reacts to the resize but does not consume it, so the viewport still handles the event itself.
bool OnboardingView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_viewport && event->type() == QEvent::Resize)
        placePages();
    return QWidget::eventFilter(watched, event);
}

void OnboardingView::pickTime(bool start) {
    const auto texts = t();
    const QTime current = start ? m_controller->workStart() : m_controller->workEnd();
    // The picker runs on the window's own event loop: the screen may go while it is open (the
    // account ended), and then takes the picker along. The controller is the screen's child.
    const QPointer<OnboardingController> controller(m_controller);
    // The chosen time arrives through the callback and goes to the controller alone. The tiles
    // take their text from there in syncState.
    m_picker(this, current, start ? texts->onboarding.start_time() : texts->onboarding.end_time(),
             QLocale(m_controller->currentLocale().languageCode()), [controller, start](QTime chosen) {
                 if (!controller)
                     return;
                 if (start)
                     controller->setWorkStart(chosen);
                 else
                     controller->setWorkEnd(chosen);
             });
}

// Copies the controller's state to the widgets and never the other way, so it can run after any
// change and as often as needed. Groups whose widgets are not there are skipped.
void OnboardingView::syncState() {
    const int page = m_controller->currentPage();
    const bool last = page == OnboardingController::kLastPage;
    // The first page shows Next alone, the pages between show Back and Next, and the last shows
    // Finish alone, with no way back.
    m_back->setVisible(page > 0 && !last);
    m_next->setVisible(!last);
    m_finish->setVisible(last);
    setButtonBusy(m_finish, m_finishSpinner, t()->onboarding.finish_btn(), m_controller->isCompleting());

    const AppLocale locale = m_controller->currentLocale();
    // Every card is set, not just the chosen one, so the earlier choice is cleared in the same
    // pass.
    for (auto& [entry, card] : m_languageCards)
        card->setSelected(entry == locale);
    for (auto& [role, card] : m_roleCards)
        card->setSelected(role == m_controller->role());
    for (auto& [mode, card] : m_storageCards)
        card->setSelected(mode == m_controller->storageMode());
    // One check stands for both tiles, so the start and end tiles must be created together.
    if (m_startTile) {
        m_startTile->setText(timeText(m_controller->workStart(), locale));
        m_endTile->setText(timeText(m_controller->workEnd(), locale));
    }
    // The same index must mean the same day in the toggles and in the controller's list.
    for (int day = 0; day < int(m_days.size()); ++day)
        if (m_days[day])
            m_days[day]->setChecked(m_controller->workDays()[day]);

    // The text stands for the whole group of status widgets. While the state is unknown only the
    // spinner shows; granted shows the icon, text and recheck button; not granted adds the button
    // that opens the settings.
    if (m_accessibilityText) {
        using Accessibility = OnboardingController::Accessibility;
        const auto texts = t();
        const Accessibility state = m_controller->accessibility();
        const bool known = state != Accessibility::unknown;
        const bool granted = state == Accessibility::granted;
        m_accessibilitySpinner->setVisible(!known);
        m_accessibilityIcon->setVisible(known);
        m_accessibilityText->setVisible(known);
        m_recheck->setVisible(known);
        m_openSettings->setVisible(state == Accessibility::notGranted);
        if (known) {
            m_accessibilityIcon->setPixmap(
                ScreenIcon::pixmap(granted ? ScreenIcon::Kind::checkCircleFilled : ScreenIcon::Kind::warning,
                                   granted ? QColor("#22a55a") : QColor("#f08c00"), 20, devicePixelRatioF()));
            m_accessibilityText->setText(granted ? texts->onboarding.accessibility_status_granted()
                                                 : texts->onboarding.accessibility_status_not_granted());
        }
    }
    if (m_consent) {
        // Setting the switch from code would otherwise emit its signals, and this refresh could
        // pass for a choice by the user.
        const QSignalBlocker quiet(m_consent);
        m_consent->setChecked(m_controller->analyticsConsent());
    }
}
