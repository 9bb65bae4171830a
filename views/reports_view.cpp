/*
 * Shows the reports page: a header and range selector over sections that are built late, after the
 * first frame or when figures arrive, whichever is first. User input goes to the reports
 * controller, whose changed signal brings control back to refresh, which pulls the state, passes
 * the range and date on to the task and AI controllers, and picks what to show. Themes and
 * translations reach the sections only once they exist, so ensureSections applies both after
 * building. Leaving the section stops drawing; re-entering resets the page to its opening state.
 * The tour waits until the sections are on screen.
 */
#include "views/reports_view.h"

#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "widgets/announcement.h"
#include "platform/async/fire_and_forget.h"
#include "services/theme/theme_service.h"
#include "ui/theme_applier.h"
#include "views/theme_follower.h"
#include "widgets/accessible_control.h"
#include "widgets/ai_insights_card.h"
#include "widgets/category_allocation_chart.h"
#include "widgets/chart_style.h"
#include "widgets/circular_spinner.h"
#include "widgets/coach_mark_tour.h"
#include "widgets/date_picker_dialog.h"
#include "widgets/habit_spotlight_grid.h"
#include "widgets/load_state_stack.h"
#include "widgets/report_card.h"
#include "widgets/report_interval_selector.h"
#include "widgets/report_range_selector.h"
#include "widgets/reports_focus_trend_chart.h"
#include "widgets/reports_insights_panel.h"
#include "widgets/reports_task_block.h"
#include "widgets/screen_icon.h"
#include "widgets/transparent_scroll_area.h"

#include <QAbstractScrollArea>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kReportsViewTag = QStringLiteral("ReportsView");

// A free coroutine with its arguments held by value, so nothing here refers to the view during the
// wait. The callback runs after the refresh and has to check for itself that its target still
// exists.
QCoro::Task<void> refreshThenUpdate(QPointer<ReportsController> controller, std::function<void()> done) {
    if (!controller)
        co_return;
    co_await controller->refresh();
    done();
}

} // namespace

// The order matters: buildHeader creates the controls connected further down, and applyTheme fills
// m_theme before refresh, which may already build the sections if figures are ready.
ReportsView::ReportsView(Parts parts, bool isDark, DesktopThemePlatform platform, QWidget* parent)
    : QWidget(parent), m_parts(std::move(parts)), m_platform(platform) {
    setObjectName(QStringLiteral("reports-view"));
    // The first function reports the brightness now applied, the second applies another one.
    new ThemeFollower(
        this, [this] { return m_theme.brightness() == Brightness::dark; }, [this](bool dark) { applyTheme(dark); });
    setProperty(ThemeRole::property, QByteArray(ThemeRole::page));
    setAttribute(Qt::WA_StyledBackground);
    // The view becomes the parent of these controllers, so they are destroyed with it and must not
    // be deleted elsewhere.
    for (QObject* part : {static_cast<QObject*>(m_parts.reports), static_cast<QObject*>(m_parts.aiInsights),
                          static_cast<QObject*>(m_parts.tasks)})
        part->setParent(this);

    // One column that always scrolls, padded 28 with 24 between the blocks.
    auto* column = new QWidget;
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(28, 28, 28, 28);
    columnLayout->setSpacing(24);
    columnLayout->addWidget(buildHeader());
    m_range = new ReportRangeSelector(column);
    m_range->setObjectName(QStringLiteral("reports-range-selector"));
    columnLayout->addWidget(m_range);
    // The spinner page is added first and so has index 0, which refresh relies on to show it. The
    // sections are added as a later page by ensureSections.
    m_sectionsStack = new QStackedWidget(column);
    auto* spinnerPage = new QWidget(m_sectionsStack);
    auto* spinnerLayout = new QVBoxLayout(spinnerPage);
    spinnerLayout->setContentsMargins(0, 80, 0, 80);
    m_sectionsSpinner = new CircularSpinner(spinnerPage);
    spinnerLayout->addWidget(m_sectionsSpinner, 0, Qt::AlignHCenter | Qt::AlignTop);
    m_sectionsStack->addWidget(spinnerPage);
    columnLayout->addWidget(m_sectionsStack);
    columnLayout->addStretch(1);
    auto* scroll = new TransparentScrollArea;
    scroll->setObjectName(QStringLiteral("reports-scroll"));
    scroll->setContent(column);

    m_page = new LoadStateStack(scroll, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);

    connect(m_interval, &ReportIntervalSelector::intervalSelected, m_parts.reports,
            &ReportsController::selectInterval);
    connect(m_range, &ReportRangeSelector::shiftRequested, this, [this](int step) {
        m_parts.reports->shiftRange(step);
        // The chevrons keep the focus: the period they moved to is told.
        announce(this, m_parts.reports->rangeLabel());
    });
    connect(m_range, &ReportRangeSelector::datePickerRequested, this, &ReportsView::openDatePicker);
    connect(m_refresh, &QToolButton::clicked, this, &ReportsView::startRefresh);
    connect(m_parts.reports, &ReportsController::changed, this, &ReportsView::refresh);
    connect(m_parts.reports, &ReportsController::refreshProgress, this, [this](int done, int total) {
        // The text is set even when the label stays hidden, because updateRefreshControl also
        // reads it for the accessible description. With 3 of 7 the label appears; with 1 of 1 it
        // does not, as a single day needs no count.
        m_refreshProgress->setText(QStringLiteral("Rebuilding day %1 of %2").arg(done).arg(total));
        m_refreshProgress->setVisible(total > 1);
    });
    if (LocaleSettings* locales = LocaleSettings::instance())
        connect(locales, &LocaleSettings::localeChanged, this, &ReportsView::retranslate);

    // With no sections yet, applyTheme styles just the header, the selector and the spinners, and
    // retranslate returns at once. Both are applied again when the sections are built.
    applyTheme(isDark);
    retranslate();
    refresh();
}

void ReportsView::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // The sections wait under the spinner until the report is computed: they are built on the turn after
    // the screen's first frame, so that frame is painted (and the window answers) before they are built;
    // or at once, when the report comes first.
    if (!m_sections && !m_sectionsAsked) {
        // Several paints can come before the timer fires; the flag keeps them from queuing a timer
        // each.
        m_sectionsAsked = true;
        QTimer::singleShot(0, this, &ReportsView::ensureSections);
    }
}

// Reached from the timer set in paintEvent and from refresh when figures come first. Whichever is
// second finds the sections built and returns.
void ReportsView::ensureSections() {
    if (m_sections)
        return;
    // The member must be set before refresh is called below: refresh calls back here while it is
    // null, which would recurse without end.
    m_sections = buildSections();
    m_sectionsStack->addWidget(m_sections);
    // The new widgets missed the earlier applyTheme and retranslate calls, so they are themed and
    // titled here before refresh fills them.
    applySectionsTheme();
    retranslate();
    refresh();
}

ReportsView::~ReportsView() {
    // The overlay lies over the whole window: it goes with the screen.
    delete m_tour;
}

// Creates the title, refresh and interval controls that the constructor connects and applyTheme
// styles, so it has to run before both. The header has no parent until the column layout takes it
// in.
QWidget* ReportsView::buildHeader() {
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(6);
    m_title = new QLabel(QStringLiteral("Retrospective Reports"), header);
    m_title->setObjectName(QStringLiteral("reports-title"));
    AccessibleRoles::setRole(m_title, QAccessible::Heading); // the screen's title: a screen reader's way in
    m_subtitle =
        new QLabel(QStringLiteral("Analyze focus quality trends and macro allocations over time."), header);
    m_subtitle->setObjectName(QStringLiteral("reports-subtitle"));
    m_subtitle->setProperty(ThemeRole::property, QByteArray(ThemeRole::secondaryText));
    m_subtitle->setWordWrap(true);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    row->addLayout(titles, 1);

    // The pull-to-refresh of a touch screen, as a control: it rebuilds the range's aggregates.
    m_refreshProgress = new QLabel(header);
    m_refreshProgress->setObjectName(QStringLiteral("reports-refresh-progress"));
    m_refreshProgress->hide();
    m_refreshSpinner = new CircularSpinner(header);
    m_refreshSpinner->setFixedSize(24, 24);
    m_refreshSpinner->setStrokeWidth(2.5);
    m_refreshSpinner->hide();
    m_refresh = new QToolButton(header);
    m_refresh->setObjectName(QStringLiteral("reports-refresh"));
    m_refresh->setToolTip(QStringLiteral("Refresh"));
    // The button shows an icon without text, so a screen reader needs this name.
    m_refresh->setAccessibleName(m_refresh->toolTip());
    m_refresh->setAutoRaise(true);
    m_refresh->setCursor(Qt::PointingHandCursor);
    m_refresh->setIconSize(QSize(20, 20));
    row->addWidget(m_refreshProgress, 0, Qt::AlignVCenter);
    row->addWidget(m_refreshSpinner, 0, Qt::AlignVCenter);
    row->addWidget(m_refresh, 0, Qt::AlignVCenter);

    m_interval = new ReportIntervalSelector(header);
    // The object name is the same key that tourTargets uses for its first step; the two have to
    // stay equal. The same goes for the keys set in buildSections.
    m_interval->setObjectName(kIntervalSelectorKey);
    row->addWidget(m_interval, 0, Qt::AlignVCenter);
    return header;
}

// Creates the widgets without theme, figures or task title. Call it through ensureSections, which
// supplies these and puts the result into the stack.
QWidget* ReportsView::buildSections() {
    auto* sections = new QWidget;
    auto* column = new QVBoxLayout(sections);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);

    auto* charts = new QHBoxLayout;
    charts->setSpacing(24);
    m_trendCard = new ReportCard(QStringLiteral("Focus Score & Focus Duration Trend"), sections);
    m_trendCard->setObjectName(kFocusTrendKey);
    m_trendChart = new ReportsFocusTrendChart;
    m_trendChart->setFixedHeight(260);
    m_trendCard->setContent(m_trendChart);
    m_allocationCard = new ReportCard(QStringLiteral("Category Time Allocation (vs Prev Period)"), sections);
    m_allocationCard->setObjectName(kCategoryAllocationKey);
    m_allocationChart = new CategoryAllocationChart;
    m_allocationChart->setFixedHeight(260);
    m_allocationCard->setContent(m_allocationChart);
    // The stretch factors share the width 6 to 5: of 1124 pixels, 24 go to the gap and the cards
    // get 600 and 500, as long as their minimum widths allow it.
    charts->addWidget(m_trendCard, 6, Qt::AlignTop);
    charts->addWidget(m_allocationCard, 5, Qt::AlignTop);
    column->addLayout(charts);

    m_insights = new ReportsInsightsPanel(sections);
    m_insights->setObjectName(kInsightsPanelKey);
    column->addWidget(m_insights);

    // The title is left empty here because it is translated: retranslate sets it, now and after
    // each change of locale.
    m_tasksCard = new ReportCard(QString(), sections);
    m_tasksCard->setObjectName(QStringLiteral("reports-tasks-card"));
    m_taskBlock = new ReportsTaskBlock(m_parts.tasks);
    m_tasksCard->setContent(m_taskBlock);
    column->addWidget(m_tasksCard);

    m_aiCard = new AiInsightsCard(m_parts.aiInsights, sections);
    column->addWidget(m_aiCard);

    m_spotlight = new HabitSpotlightGrid(sections);
    m_spotlight->setObjectName(kHabitSpotlightKey);
    column->addWidget(m_spotlight);
    return sections;
}

// Returning early loses nothing, since ensureSections calls this again once the widgets exist.
void ReportsView::retranslate() {
    if (!m_sections)
        return;
    m_tasksCard->setTitle(t()->task_block.reports_title());
    // The block's count line and empty text are translated too.
    m_taskBlock->setTheme(m_theme);
}

void ReportsView::applyTheme(bool isDark) {
    // Stored first, because the sections, the tour and the ThemeFollower check all read m_theme
    // later.
    m_theme = ThemeService::buildTheme(m_platform, isDark ? Brightness::dark : Brightness::light);
    const QColor primary = m_theme.colors.primary;
    m_title->setStyleSheet(QStringLiteral("font-size: 30px; font-weight: 900;"));
    m_interval->setTheme(m_theme);
    m_range->setTheme(m_theme);
    // The icon is a pixmap drawn in the theme's colour, so it has to be drawn again for each
    // theme, at the screen's pixel ratio to stay sharp.
    m_refresh->setIcon(
        QIcon(ScreenIcon::pixmap(ScreenIcon::Kind::refresh, primary, 20, devicePixelRatioF())));
    m_refreshSpinner->setColor(primary);
    m_refreshProgress->setStyleSheet(
        QStringLiteral("font-size: 12px; color: %1;").arg(cssColor(m_theme.colors.onSurfaceVariant)));
    m_sectionsSpinner->setColor(primary);
    m_page->setSpinnerColor(primary);
    if (m_sections)
        applySectionsTheme();
}

// Needs the sections to exist, as it uses their widgets unchecked. Both callers make sure of that.
void ReportsView::applySectionsTheme() {
    for (ReportCard* card : {m_trendCard, m_allocationCard, m_tasksCard})
        card->setCardTheme(m_theme);
    ChartStyle style = ChartStyle::fromTheme(m_theme);
    // The charts lie on report cards, so their background is set to the card's own fill instead of
    // the value that came with the theme.
    style.cardBackground = ReportCard::cardFill(m_theme);
    m_trendChart->setStyle(style);
    m_allocationChart->setStyle(style);
    m_insights->setTheme(m_theme);
    m_taskBlock->setTheme(m_theme);
    m_aiCard->setTheme(m_theme);
    m_spotlight->setTheme(m_theme);
}

void ReportsView::sectionLeft() {
    // Set before the controller is put on hold, so that a changed signal from here on returns
    // early from refresh.
    m_sectionLeft = true;
    m_parts.reports->hold();
    // What lies over the whole window goes with the section: the tour, the date picker.
    delete m_tour;
    // A tour still waiting for the sections is dropped too; otherwise a later refresh would start
    // it.
    m_tourPending = false;
    for (QDialog* dialog : findChildren<QDialog*>())
        dialog->reject();
}

void ReportsView::sectionReentered() {
    // Cleared before resetToOpening, since refresh ignores changed signals while it is set.
    m_sectionLeft = false;
    // The search is recursive, so scroll areas nested inside the sections go back to the top as
    // well.
    for (QAbstractScrollArea* area : findChildren<QAbstractScrollArea*>())
        area->verticalScrollBar()->setValue(0);
    // The allocation chart starts from nothing, as on a new screen.
    m_shownPeriods.reset();
    m_parts.reports->resetToOpening();
    // The tour is asked again after this visit's first frame.
    m_firstShowSeen = false;
}

// Brings the whole page in line with the controller and can be called at any time. It works in
// stages, each returning early: page loading or failed, figures not yet computed, sections not yet
// built, and last the filling of the widgets.
void ReportsView::refresh() {
    // While another section is shown nothing is drawn: the visit that brings it back draws anew.
    if (m_sectionLeft)
        return;
    ReportsController* c = m_parts.reports;
    m_interval->setSelected(c->interval());
    m_range->setRange(c->rangeLabel(), c->rangeLabelOpensDatePicker());
    // Range and date are passed on before the page state is looked at, so the task and AI
    // controllers follow the selection even while the report is loading or has failed.
    m_parts.tasks->setRange(c->currentRange());
    m_parts.aiInsights->setDate(c->selectedDate());
    updateRefreshControl();

    const ReportsController::PageState state = c->pageState();
    if (state.kind == ReportsController::PageState::Kind::loading) {
        m_page->showLoading();
        return;
    }
    if (state.kind == ReportsController::PageState::Kind::failed) {
        m_page->showFailure(state.errorText);
        return;
    }
    m_page->showContent();
    const ReportsController::Figures* figures = c->figures();
    // The page can be loaded while its figures are still missing. The selectors then stay usable
    // and just the sections give way to the spinner.
    if (!figures) {
        // The stack takes the height of the page it shows, so the spinner stands under the selectors.
        if (m_sections)
            m_sections->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
        m_sectionsStack->setCurrentIndex(0);
        return;
    }
    if (!m_sections) {
        ensureSections(); // draws the figures itself
        return;
    }
    // Undoes the Ignored policy set while waiting. A stacked layout counts the height of an
    // Ignored page as zero, so sections 900 pixels tall would otherwise be squeezed into the
    // spinner page's height.
    m_sections->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    if (m_trendChart->points() != figures->trendPoints)
        m_trendChart->setPoints(figures->trendPoints);
    // The labels are part of the comparison, so a period with equal numbers but another label is
    // still passed to the chart.
    const auto periods = std::make_tuple(figures->previousPeriod, figures->currentPeriod,
                                         figures->previousLabel, figures->currentLabel);
    // Refresh runs on every changed signal, and this keeps equal periods from being set again.
    // After the reset in sectionReentered nothing is remembered, so the comparison differs and the
    // chart is filled anew.
    if (m_shownPeriods != periods) {
        m_shownPeriods = periods;
        m_allocationChart->setPeriods(figures->previousPeriod, figures->currentPeriod, figures->previousLabel,
                                      figures->currentLabel);
    }
    m_insights->setInsights(figures->insights);
    m_spotlight->setUsage(figures->topUsage);
    m_sectionsStack->setCurrentWidget(m_sections);
    // Runs on a later turn of the event loop, after this redraw is done. Several refreshes may
    // queue it more than once; showTour returns if a tour is already there.
    if (m_tourPending)
        QTimer::singleShot(0, this, &ReportsView::showTour);
}

// Runs from refresh, right after a refresh is started and again when it ends. It only ever hides
// the progress label; showing it is left to the refreshProgress handler.
void ReportsView::updateRefreshControl() {
    const bool refreshing = m_parts.reports->isRefreshing();
    // The button stays enabled while its refresh runs (a second press is ignored): disabled, it would
    // pass the keyboard on to the next control.
    m_refresh->setAccessibleDescription(refreshing ? m_refreshProgress->text() : QString());
    m_refreshSpinner->setVisible(refreshing);
    if (!refreshing)
        m_refreshProgress->hide();
}

void ReportsView::startRefresh() {
    if (m_parts.reports->isRefreshing())
        return;
    // The view may be destroyed while the refresh is running, so the callback goes through a
    // guarded pointer.
    QPointer<ReportsView> self(this);
    fireAndForget(refreshThenUpdate(m_parts.reports,
                                    [self] {
                                        if (self)
                                            self->updateRefreshControl();
                                    }),
                  kReportsViewTag);
    // Shows the spinner straight away if the refresh is now running, without waiting for a signal.
    // The callback above takes it away at the end.
    updateRefreshControl();
}

void ReportsView::openDatePicker() {
    const ReportRanges::DatePickerBounds bounds = m_parts.reports->datePickerBounds();
    // The picker works with calendar days, so the moment is turned into local time first: 23:30
    // UTC on 4 March is 5 March at two hours ahead of UTC.
    const auto date = [](const DateTime& value) {
        const DateTime::Fields f = value.toLocal().fields();
        return QDate(f.year, f.month, f.day);
    };
    // Being a child of the view lets sectionLeft find and reject the dialog. Each opening creates
    // a new one, which deletes itself on closing.
    auto* dialog = new DatePickerDialog(date(bounds.first), date(bounds.last), date(bounds.initial), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("reports-date-picker"));
    QPointer<ReportsController> controller = m_parts.reports;
    connect(dialog, &DatePickerDialog::datePicked, this, [controller](QDate picked) {
        if (controller)
            controller->pickDate(DateTime::local(picked.year(), picked.month(), picked.day()));
    });
    // Does not block: the call returns at once and the chosen day arrives through datePicked.
    dialog->open();
}

CoachMarkTour* ReportsView::activeTour() const {
    return m_tour;
}

QString ReportsView::shownPage() const {
    if (m_page->isShowingContent())
        return QStringLiteral("content");
    // Loading and failure are told apart by the failure text alone.
    return m_page->failureText().isEmpty() ? QStringLiteral("loading") : QStringLiteral("failed");
}

QString ReportsView::failureText() const {
    return m_page->failureText();
}

// Also false before the sections are built: the member is then null while the stack's current page
// is the spinner.
bool ReportsView::showsSections() const {
    return m_page->isShowingContent() && m_sectionsStack->currentWidget() == m_sections;
}

void ReportsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Later show events, such as those after the window was minimised, do not ask for the tour
    // again. The flag is cleared by sectionReentered, so each new visit asks once.
    if (m_firstShowSeen)
        return;
    m_firstShowSeen = true;
    // After the first frame, once per screen.
    QTimer::singleShot(0, this, &ReportsView::showTour);
}

void ReportsView::showTour() {
    // The call comes from a timer, so the view may have been hidden or a tour started since it was
    // queued.
    if (m_tour || !isVisible())
        return;
    // The callback is optional; without one the tour counts as not completed here.
    if (m_parts.tour.isCompleted && m_parts.tour.isCompleted()) {
        m_tourPending = false;
        return;
    }
    // Its steps point at the sections: it waits until they are on screen.
    if (!showsSections()) {
        // Hands over to refresh, which queues this function again once it has switched to the
        // sections.
        m_tourPending = true;
        return;
    }
    m_tourPending = false;
    // The tour is given the whole window, not this view, so it can cover everything around the
    // page.
    m_tour = showTourUnlessCompleted(m_parts.tour, tourTargets(m_theme.brightness() == Brightness::dark),
                                     window());
}

// Each step names its widget by the object name set in buildHeader or buildSections. A widget that
// is removed or given another name needs its step changed here too.
std::vector<TourTarget> ReportsView::tourTargets(bool isDark) {
    return {
        buildTourTarget(
            TourAlign::bottom, QStringLiteral("Zoom in or out"),
            QStringLiteral("Switch between Daily, Weekly, Monthly, and Yearly views to change how far "
                           "back your reports look."),
            QStringLiteral("interval_selector"), isDark, kIntervalSelectorKey),
        buildTourTarget(
            TourAlign::bottom, QStringLiteral("Your focus over time"),
            QStringLiteral("Track how your focus score and focus duration trend across the selected "
                           "period."),
            QStringLiteral("focus_trend"), isDark, kFocusTrendKey),
        buildTourTarget(TourAlign::bottom, QStringLiteral("Compare time allocation"),
                        QStringLiteral("See how your time across categories shifted compared to the previous "
                                       "period."),
                        QStringLiteral("category_allocation"), isDark, kCategoryAllocationKey),
        buildTourTarget(TourAlign::top, QStringLiteral("Key focus insights"),
                        QStringLiteral("A quick summary of your average focus score, active hours, context "
                                       "switches, and peak focus hour."),
                        QStringLiteral("insights_panel"), isDark, kInsightsPanelKey),
        buildTourTarget(
            TourAlign::top, QStringLiteral("Top apps & sites"),
            QStringLiteral("Your most-used applications and websites for the period, ranked by time "
                           "spent."),
            QStringLiteral("habit_spotlight"), isDark, kHabitSpotlightKey),
    };
}
