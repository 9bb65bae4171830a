/*
 * Lays out the calendar screen in three columns (side panel, centre with header and body, task
 * details) and keeps them in step with one controller. User actions go to the controller, whose
 * changed signal runs refresh(); that reads the controller's data and hands it to the view now
 * shown. A new theme or language runs applyTheme(), which recolours the parts and ends in
 * refresh(). The controller keeps the panel widths the user chose, and applyPanelWidths() fits
 * them to the window. While another section is shown, m_sectionLeft holds back the drawing until
 * sectionReentered() puts the screen back to its opening state.
 */
#include "views/calendar_view.h"

#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "widgets/announcement.h"
#include "platform/async/fire_and_forget.h"
#include "services/theme/theme_service.h"
#include "ui/theme_applier.h"
#include "views/theme_follower.h"
#include "views/backlog_import_dialog.h"
#include "widgets/accessible_control.h"
#include "widgets/calendar_month_view.h"
#include "widgets/calendar_side_panel.h"
#include "widgets/calendar_time_grid.h"
#include "widgets/calendar_year_view.h"
#include "widgets/circular_spinner.h"
#include "widgets/coach_mark_tour.h"
#include "widgets/resizable_sidebar.h"
#include "widgets/screen_icon.h"
#include "widgets/segmented_choice.h"
#include "widgets/task_details_panel.h"
#include "widgets/tinted_icon.h"
#include "widgets/time_picker_dialog.h"
#include "widgets/wrap_row_layout.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace {

const QString kCalendarViewTag = QStringLiteral("CalendarView");
const QString kViewSwitcherKey = QStringLiteral("calendar-view-switcher");
// The header's left and right margins together.
constexpr int kHeaderMargins = 36;
// The centre column keeps at least this much (or the header's controls, when wider) on a narrow window.
constexpr int kCentreMinWidth = 340;

// The orientation is that of the line itself: a vertical one is 1 wide and free in height, a
// horizontal one 1 high and free in width.
QWidget* divider(Qt::Orientation orientation, QWidget* parent) {
    auto* line = new QWidget(parent);
    if (orientation == Qt::Vertical)
        line->setFixedWidth(1);
    else
        line->setFixedHeight(1);
    line->setProperty(ThemeRole::property, QByteArray(ThemeRole::divider));
    // Lets a style sheet paint the background, the one thing there is to see of this widget.
    line->setAttribute(Qt::WA_StyledBackground);
    return line;
}

QToolButton* toolButton(const QString& key, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(key);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Sets the period in bold and the year in light type. Nothing is put between the two, so a gap has
// to come with the texts themselves.
QString titleText(const CalendarDates::HeaderTitle& title) {
    return QStringLiteral("<span style='font-size:22px;font-weight:700;'>%1</span>"
                          "<span style='font-size:22px;font-weight:300;'>%2</span>")
        .arg(title.period.toHtmlEscaped(), title.year.toHtmlEscaped());
}

} // namespace

CalendarView::CalendarView(CalendarController* controller, bool isDark, DesktopThemePlatform platform,
                           QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    setObjectName(QStringLiteral("calendar-view"));
    // Both callbacks read the members when they run, not now; m_platform and m_theme get their
    // values a few lines below.
    new ThemeFollower(this, [this] { return m_theme.brightness() == Brightness::dark; }, [this](bool dark) {
        m_theme = ThemeService::buildTheme(m_platform, dark ? Brightness::dark : Brightness::light);
        applyTheme();
    });
    setProperty(ThemeRole::property, QByteArray(ThemeRole::page));
    setAttribute(Qt::WA_StyledBackground);
    // The view takes the controller over and deletes it as its child, so the controller must be
    // made with new and not be deleted by its maker.
    m_controller->setParent(this);
    m_platform = platform;
    m_theme = ThemeService::buildTheme(platform, isDark ? Brightness::dark : Brightness::light);

    const CalendarLayoutState widths = m_controller->layout();
    // Each part is made in its place: a part made elsewhere is restyled as a whole when it moves in.
    m_left = new ResizableSidebar(
        {CalendarLayoutNotifier::kLeftMin, CalendarLayoutNotifier::kLeftMax, ResizeHandleEdge::trailing,
         QStringLiteral("calendar-left-resize-handle")},
        [this](double width) { m_controller->setLeftWidth(width); }, this);
    // The stored width for a start; applyPanelWidths() fits it to the window at the end of the
    // constructor and after each resize.
    m_left->setPanelWidth(widths.leftWidth);
    // On a short window (many import buttons, the month below) the whole panel scrolls rather than
    // squeezing its parts.
    auto* sideScroll = new QScrollArea(m_left);
    sideScroll->setObjectName(QStringLiteral("calendar-side-scroll"));
    sideScroll->setWidgetResizable(true);
    sideScroll->setFrameShape(QFrame::NoFrame);
    sideScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No Tab stop of its own: it scrolls to the control that takes the focus.
    sideScroll->setFocusPolicy(Qt::NoFocus);
    m_side = new CalendarSidePanel(m_controller, sideScroll->viewport());
    connect(m_side, &CalendarSidePanel::importRequested, this, &CalendarView::openImportDialog);
    // The day is read when the request comes, so the task goes on the day selected then and not on
    // the one shown when the screen was built.
    connect(m_side, &CalendarSidePanel::scheduleRequested, this,
            [this](const Task& task) { scheduleOnDay(task, m_controller->data().dayStart); });
    sideScroll->setWidget(m_side);
    m_left->setContent(sideScroll);

    auto* centre = new QWidget(this);
    auto* centreLayout = new QVBoxLayout(centre);
    centreLayout->setContentsMargins(0, 0, 0, 0);
    centreLayout->setSpacing(0);
    centreLayout->addWidget(buildHeader(centre));
    centreLayout->addWidget(divider(Qt::Horizontal, centre));
    m_body = new QStackedWidget(centre);
    auto* timePage = new QWidget(m_body);
    auto* timeLayout = new QVBoxLayout(timePage);
    timeLayout->setContentsMargins(0, 0, 0, 0);
    timeLayout->setSpacing(0);
    m_allDay = new CalendarAllDayStrip(timePage);
    timeLayout->addWidget(m_allDay);
    timeLayout->addWidget(divider(Qt::Horizontal, timePage));
    // The grid reports what the user did, and each callback hands it to the controller. A task
    // without an id is selected as an empty string. onSelectDay also asks for the day view, while
    // onShowDay names no view.
    m_grid = new CalendarTimeGrid(
        {.onSelectTask = [this](const Task& task) { m_controller->selectTask(task.id.value_or(QString())); },
         .onSelectDay = [this](const DateTime& day) { m_controller->selectDay(day, CalendarViewMode::day); },
         .onScheduleCopy =
             [this](const Task& task, const QString& newId, const DateTime& time) {
                 fireAndForget(m_controller->scheduleAsCopyAt(task, newId, time), kCalendarViewTag,
                               QStringLiteral("Failed to schedule a copy"));
             },
         .onMove =
             [this](const Task& task, const DateTime& start) {
                 fireAndForget(m_controller->rescheduleTo(task, start), kCalendarViewTag,
                               QStringLiteral("Failed to move a task"));
             },
         .onResize =
             [this](const Task& task, const DateTime& end) {
                 fireAndForget(m_controller->resizeTo(task, end), kCalendarViewTag,
                               QStringLiteral("Failed to resize a task"));
             },
         .onShowDay = [this](const DateTime& day) { m_controller->selectDay(day); }},
        timePage);
    m_grid->setObjectName(QStringLiteral("calendar-time-grid"));
    timeLayout->addWidget(m_grid, 1);
    // The order of the pages counts: refresh() picks them by number, 0 for this one, 1 for the
    // month and 2 for the year.
    m_body->addWidget(timePage);
    const auto openDay = [this](const DateTime& day) {
        // Opened by the keys: the focus goes to the day opened, never through what the page change leaves.
        if (QWidget* focused = QApplication::focusWidget(); focused && m_body->isAncestorOf(focused))
            m_grid->takeFocusFor(day);
        // Comes after the focus test, because opening the day changes the page and can take the
        // focus away from the widget asked about.
        m_controller->selectDay(day, CalendarViewMode::day);
    };
    m_month = new CalendarMonthView(
        {.onSelectDay = openDay,
         .onScheduleOnDay = [this](const Task& task, const DateTime& day) { scheduleOnDay(task, day); }},
        m_body);
    m_body->addWidget(m_month);
    m_year = new CalendarYearView(openDay, m_body);
    m_body->addWidget(m_year);
    centreLayout->addWidget(m_body, 1);

    m_right = new ResizableSidebar(
        {CalendarLayoutNotifier::kRightMin, CalendarLayoutNotifier::kRightMax, ResizeHandleEdge::leading,
         QStringLiteral("calendar-right-resize-handle")},
        [this](double width) { m_controller->setRightWidth(width); }, this);
    m_right->setPanelWidth(widths.rightWidth);
    // Its cards are built when it first has a task to show: a calendar opened on its month or year view,
    // or on a day without tasks, never builds them.
    m_details = new TaskDetailsPanel(m_controller, m_right);
    m_right->setContent(m_details);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_left);
    row->addWidget(divider(Qt::Vertical, this));
    row->addWidget(centre, 1);
    // Kept as a member because it is shown and hidden together with the details panel; left alone
    // it would draw a line at the window's edge.
    m_rightDivider = divider(Qt::Vertical, this);
    row->addWidget(m_rightDivider);
    row->addWidget(m_right);

    connect(m_controller, &CalendarController::changed, this, &CalendarView::refresh);
    connect(m_controller, &CalendarController::widthsChanged, this, &CalendarView::applyPanelWidths);
    // The texts are read on every refresh; a new language only needs one.
    if (LocaleSettings* locales = LocaleSettings::instance())
        connect(locales, &LocaleSettings::localeChanged, this, &CalendarView::applyTheme);
    // Comes last, since it touches the parts made above. It ends in refresh(), which gives the
    // screen its first content.
    applyTheme();
}

CalendarView::~CalendarView() {
    // The overlay lies over the whole window: it goes with the screen.
    delete m_tour;
}

QWidget* CalendarView::buildHeader(QWidget* parent) {
    // A wrapping row: the titles at the start, the controls at the end; on a narrow window the
    // controls go onto a line of their own.
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("calendar-header"));
    auto* row = new WrapRowLayout(header, 8, 8, true);
    // 20 on the left leaves 36 - 20 = 16 on the right, so the two sides add up to what
    // applyPanelWidths() counts for the margins.
    row->setContentsMargins(20, 12, kHeaderMargins - 20, 12);
    // Remembered because applyPanelWidths() changes the right margin later.
    m_headerRow = row;
    m_titles = new QWidget(header);
    auto* titles = new QVBoxLayout(m_titles);
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(2);
    m_title = new QLabel(m_titles);
    m_title->setObjectName(QStringLiteral("calendar-title"));
    AccessibleRoles::setRole(m_title, QAccessible::Heading); // the screen's title: a screen reader's way in
    m_subtitle = new QLabel(m_titles);
    m_subtitle->setObjectName(QStringLiteral("calendar-subtitle"));
    m_subtitle->setProperty(ThemeRole::property, QByteArray(ThemeRole::secondaryText));
    // The month and year views have no subtitle; its place is kept so the controls stay put.
    QSizePolicy keep = m_subtitle->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_subtitle->setSizePolicy(keep);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    row->addWidget(m_titles);

    m_offline = new QLabel(header);
    m_offline->setObjectName(QStringLiteral("calendar-events-offline"));
    row->addWidget(m_offline);

    // The row of controls is one item of the header; on a narrow centre its period buttons wrap
    // below the switcher.
    auto* controlRun = new QWidget(header);
    controlRun->setObjectName(QStringLiteral("calendar-header-controls"));
    auto* run = new WrapRowLayout(controlRun, 8, 4);
    auto* controls = new QWidget(controlRun);
    // The sync button and the switcher stay together as one block. Its size hint is one of the
    // lower limits for the centre's width in applyPanelWidths().
    m_controls = controls;
    auto* controlRow = new QHBoxLayout(controls);
    controlRow->setContentsMargins(0, 0, 0, 0);
    controlRow->setSpacing(8);
    m_sync = toolButton(QStringLiteral("calendar-refresh-button"), controls);
    connect(m_sync, &QToolButton::clicked, this,
            [this] { fireAndForget(m_controller->refresh(), kCalendarViewTag, QStringLiteral("Manual sync failed")); });
    controlRow->addWidget(m_sync);
    // Shares a place with the sync button: refresh() shows exactly one of the two, depending on
    // whether a refresh is running.
    m_syncSpinner = new CircularSpinner(controls);
    m_syncSpinner->setObjectName(QStringLiteral("calendar-refresh-spinner"));
    m_syncSpinner->setFixedSize(22, 22);
    m_syncSpinner->setStrokeWidth(2.5);
    controlRow->addWidget(m_syncSpinner);

    const auto texts = t();
    m_switcher = new SegmentedChoice({texts->calendar.view_day(), texts->calendar.view_week(),
                                      texts->calendar.view_month(), texts->calendar.view_year()},
                                     controls);
    m_switcher->setObjectName(kViewSwitcherKey);
    connect(m_switcher, &SegmentedChoice::chosen, this, [this](int index) {
        // The cast holds only while the labels stand in the order of the enum's values; refresh()
        // casts the other way to mark the current view. A new view needs its label at the matching
        // place in both lists.
        const auto mode = CalendarViewMode(index);
        if (mode != m_controller->mode())
            m_controller->setMode(mode);
    });
    controlRow->addWidget(m_switcher);
    controls->setObjectName(QStringLiteral("calendar-header-sync-and-views"));
    run->addWidget(controls);
    auto* navigation = new QWidget(controlRun);
    m_navigation = navigation;
    navigation->setObjectName(QStringLiteral("calendar-header-navigation"));
    // The pointer is used a second time: from here on it means the navigation's row and no longer
    // the one with the switcher.
    controlRow = new QHBoxLayout(navigation);
    controlRow->setContentsMargins(0, 0, 0, 0);
    controlRow->setSpacing(4);
    m_previous = toolButton(QStringLiteral("calendar-previous-period"), navigation);
    connect(m_previous, &QToolButton::clicked, this, [this] { m_controller->navigate(-1); });
    m_today = toolButton(QStringLiteral("calendar-today-button"), navigation);
    m_today->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(m_today, &QToolButton::clicked, this, [this] { m_controller->goToToday(); });
    m_next = toolButton(QStringLiteral("calendar-next-period"), navigation);
    connect(m_next, &QToolButton::clicked, this, [this] { m_controller->navigate(1); });
    controlRow->addWidget(m_previous);
    controlRow->addWidget(m_today);
    controlRow->addWidget(m_next);
    run->addWidget(navigation);
    row->addWidget(controlRun);
    return header;
}

void CalendarView::applyTheme() {
    // The icons are pixmaps painted in one colour for one device pixel ratio, so a new theme needs
    // new ones. The parts get the theme before the closing refresh(), which then fills them with
    // data in the new colours.
    const QColor primary = m_theme.colors.primary;
    const qreal ratio = devicePixelRatioF();
    m_sync->setIcon(QIcon(ScreenIcon::pixmap(ScreenIcon::Kind::refresh, primary, 20, ratio)));
    m_previous->setIcon(
        QIcon(ScreenIcon::pixmap(ScreenIcon::Kind::arrowBack, m_theme.colors.onSurface, 18, ratio)));
    m_next->setIcon(
        QIcon(ScreenIcon::pixmap(ScreenIcon::Kind::arrowForward, m_theme.colors.onSurface, 18, ratio)));
    m_offline->setPixmap(tintedIcon(QStringLiteral("cloud_off"), 20, m_theme.colors.error, ratio));
    m_syncSpinner->setColor(primary);
    m_switcher->setColors(primary, m_theme.colors.onSurface, m_theme.colors.outlineVariant, 16);
    m_today->setStyleSheet(
        QStringLiteral("font-weight: 600; color: %1; padding: 4px 8px;").arg(cssColor(primary)));
    m_month->setTheme(m_theme);
    m_year->setTheme(m_theme);
    m_side->setTheme(m_theme);
    m_details->setTheme(m_theme);
    m_allDay->setTheme(m_theme);
    m_grid->setTheme(m_theme);
    refresh();
}

void CalendarView::sectionLeft() {
    // Set first, so that a changed signal coming during the steps below finds refresh() already
    // switched off.
    m_sectionLeft = true;
    // Hidden, it reads nothing until it is shown again (sectionReentered opens it anew).
    m_controller->stopFollowing();
    // What lies over the whole window goes with the section: the tour, a time picker, an import dialog.
    delete m_tour;
    // Rejecting closes a dialog as Cancel does, so a time picker's accepted handler does not run
    // and nothing is scheduled. The dialogs opened here are deleted later by the event loop, which
    // keeps the pointers in this list good until the loop ends.
    for (QDialog* dialog : findChildren<QDialog*>())
        dialog->reject();
}

void CalendarView::sectionReentered() {
    // Cleared before the controller is reset, since refresh() returns at once while it is set and
    // the new state would not be drawn.
    m_sectionLeft = false;
    m_side->newTaskField()->clear();
    // The search goes through nested children as well, so the side panel's scroll area and those
    // inside the parts go back to the top together.
    for (QAbstractScrollArea* area : findChildren<QAbstractScrollArea*>())
        area->verticalScrollBar()->setValue(0);
    // Back on today, drawn at once; the grid scrolls to the present hour as on a first show.
    m_controller->resetToOpening();
    // Comes after the loop above, which would otherwise put the grid back to the top of the day.
    m_grid->scrollToNowLater();
    // The tour is checked again after this visit's first frame.
    m_firstShowSeen = false;
}

void CalendarView::refresh() {
    // While another section is shown nothing is drawn: the visit that brings it back draws anew.
    if (m_sectionLeft)
        return;
    const auto texts = t();
    // A reference to the controller's own data and not a copy: the steps below should not change
    // the controller, or the parts would be filled from different states.
    const CalendarController::Data& data = m_controller->data();
    const CalendarViewMode mode = m_controller->mode();
    const CalendarDates::HeaderTitle title =
        CalendarDates::headerTitle(mode, m_controller->selectedDay(), *texts);
    m_title->setText(titleText(title));
    // Heard as the words it shows, never as the markup that styles them.
    AccessibleRoles::setReading(m_title, (title.period + title.year).simplified());
    m_subtitle->setText(title.subtitle);
    m_subtitle->setVisible(!title.subtitle.isEmpty());
    fitTitleWidth(*texts);
    m_offline->setVisible(data.eventsOffline);
    m_offline->setToolTip(texts->calendar.events_offline());
    const bool refreshing = m_controller->isRefreshing();
    m_sync->setVisible(!refreshing);
    m_sync->setToolTip(texts->calendar.refresh_tooltip());
    AccessibleRoles::setReading(m_sync, texts->calendar.refresh_tooltip());
    AccessibleRoles::setReading(m_previous, texts->calendar.previous_period());
    AccessibleRoles::setReading(m_next, texts->calendar.next_period());
    AccessibleRoles::setReading(m_switcher, texts->calendar.view_label());
    m_syncSpinner->setVisible(refreshing);
    m_switcher->setLabels({texts->calendar.view_day(), texts->calendar.view_week(),
                           texts->calendar.view_month(), texts->calendar.view_year()});
    m_switcher->setSelected(int(mode));
    m_today->setText(texts->calendar.today());

    // Day and week share the first page and the details panel; month and year do without the panel
    // and its divider.
    const bool timeGrid = mode == CalendarViewMode::day || mode == CalendarViewMode::week;
    m_right->setVisible(timeGrid);
    m_rightDivider->setVisible(timeGrid);
    // The header's right margin and the details panel's width depend on the view, so the fit is
    // needed here and not only after a resize.
    applyPanelWidths();
    m_body->setCurrentIndex(timeGrid ? 0 : (mode == CalendarViewMode::month ? 1 : 2));
    m_side->refresh();
    // Only the page now shown gets data; the others keep what they had. A change of view therefore
    // has to come through here before its page is up to date.
    if (timeGrid) {
        m_allDay->setEvents(data.allDayEvents);
        CalendarTimeGrid::Inputs inputs;
        inputs.days = data.visibleDays;
        inputs.gridKey = mode == CalendarViewMode::day ? QStringLiteral("calendar-day-grid")
                                                       : QStringLiteral("calendar-week-grid");
        inputs.now = data.now;
        // One column for each visible day, in the same order, so the column at place 2 belongs to
        // the day at place 2: a week gives seven columns, a single day one.
        for (const DateTime& day : data.visibleDays)
            inputs.columns.push_back(m_controller->columnTasks(day));
        inputs.sessions = data.sessions;
        inputs.events = data.timedEvents;
        // Without a shown task no id is passed, and the grid has nothing to mark.
        inputs.selectedTaskId = data.shownTask ? data.shownTask->id : std::nullopt;
        m_grid->setInputs(std::move(inputs));
        m_details->refresh();
    } else if (mode == CalendarViewMode::month) {
        // The month view is given the first day of the month, whatever day is selected: 17 March
        // becomes 1 March.
        const DateTime first = DateTime::local(data.dayStart.year(), data.dayStart.month(), 1);
        m_month->setInputs(first, data.visibleTasks, data.now);
    } else {
        m_year->setInputs(data.dayStart.year(), data.yearActivity, data.now, data.yearTasks, data.dayStart);
    }
}

// Reserves room for the widest title or subtitle that the selected day has in the four views. If
// the titles need 180, 260, 150 and 90 and the subtitles at most 120, the block is at least 260
// wide in each view. Each text is measured in the font of the label that shows it.
void CalendarView::fitTitleWidth(const Translations& texts) {
    // So the controls neither move nor wrap differently when the view changes; each text is measured
    // once, not on every rebuild.
    int titleWidth = 0;
    for (const CalendarViewMode each :
         {CalendarViewMode::day, CalendarViewMode::week, CalendarViewMode::month, CalendarViewMode::year}) {
        const CalendarDates::HeaderTitle other = CalendarDates::headerTitle(each, m_controller->selectedDay(), texts);
        titleWidth = std::max({titleWidth, m_titleWidths.width(titleText(other), m_title->font()),
                               m_titleWidths.width(other.subtitle, m_subtitle->font())});
    }
    m_titles->setMinimumWidth(titleWidth);
}

// Fits the stored widths to the window without writing the result back to the controller, so a
// window made narrow and then wide again starts from the user's own widths each time.
void CalendarView::applyPanelWidths() {
    const CalendarLayoutState stored = m_controller->layout();
    // The fit below gets the window's width less 2 for the two dividers of 1 each. The centre's
    // least width is the largest of three: with controls 330 wide and a navigation of 150 these
    // are 340, 330 + 36 = 366 and 150 + 36 = 186, so 366 counts.
    const bool right = m_controller->mode() == CalendarViewMode::day || m_controller->mode() == CalendarViewMode::week;
    // The left panel is fitted as if the details panel were shown in every view, so it keeps its
    // width when the view changes.
    const CalendarPanelFit::Widths shown = CalendarPanelFit::fit(
        {stored.leftWidth, stored.rightWidth}, width() - 2,
        std::max({kCentreMinWidth, m_controls->sizeHint().width() + kHeaderMargins,
                  m_navigation->sizeHint().width() + kHeaderMargins}),
        true);
    m_left->setPanelWidth(shown.left);
    // While it is hidden the details panel keeps its stored width, not one squeezed to fit.
    m_right->setPanelWidth(right ? shown.right : stored.rightWidth);
    // The controls stand where they stand in the day view, whichever view is shown.
    m_headerRow->setContentsMargins(20, 12,
                                    kHeaderMargins - 20 + int(CalendarPanelFit::headerTrailingReserve(shown, right)),
                                    12);
}

void CalendarView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyPanelWidths();
}

// Asks for the time first: open() returns at once, and the scheduling is done in the accepted
// handler. Cancelling the picker leaves the task as it was.
void CalendarView::scheduleOnDay(const Task& task, const DateTime& day) {
    const auto [hour, minute] = CalendarTaskActions::pickerInitialTime(task);
    // The picker belongs to the screen: closing the screen takes it along, and nothing is scheduled.
    // Its title names it for a screen reader: what is scheduled.
    auto* picker = new TimePickerDialog(QTime(hour, minute), t()->calendar.schedule_picker_title(task.title), this);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    // Task and day are copied into the handler, since the references passed in may be gone when
    // the user answers. The picker can still be read here, as it is deleted only after it has
    // closed.
    connect(picker, &QDialog::accepted, this, [this, task, day, picker] {
        // A picked 2:30 PM goes to the controller as hour 14 and minute 30, while the announcement
        // says it in the 12-hour form.
        const QTime time = picker->time();
        const QString newId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        fireAndForget(m_controller->scheduleOnDayAt(task, day, time.hour(), time.minute(), newId), kCalendarViewTag,
                      QStringLiteral("Failed to schedule a task on a day"));
        // The focus goes back where the scheduling started: where the task went is told.
        announce(this, t()->calendar.a11y_task_scheduled(task.title, time.toString(QStringLiteral("h:mm AP"))));
    });
    picker->open();
}

// An id that matches no source opens nothing. The dialog becomes a child of this view, which is
// how sectionLeft() finds and closes it.
void CalendarView::openImportDialog(const QString& source) {
    if (const auto descriptor = BacklogImportSources::find(source))
        BacklogImportDialog::openOver(*descriptor, m_controller->context(), this);
}

void CalendarView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The view is shown many times, but the tour is considered once after construction and once
    // after each return to the section, where the flag is cleared.
    if (m_firstShowSeen)
        return;
    m_firstShowSeen = true;
    // The zero delay lets the event loop finish showing the view before the tour looks for its
    // targets. With this view as the context, the call is dropped if the view is deleted first.
    QTimer::singleShot(0, this, &CalendarView::showTour);
}

void CalendarView::showTour() {
    // The view may have been hidden again before the delayed call came, and a tour still open must
    // not get a second one over it.
    if (m_tour || !isVisible())
        return;
    // The tour lies over the window, so its callbacks hold a guarded pointer instead of relying on
    // the view. With the controller gone the tour counts as completed, and completing it does
    // nothing.
    const QPointer<CalendarController> controller = m_controller;
    const TourFlag flag{[controller] { return !controller || controller->tourCompleted(); },
                        [controller] {
                            if (controller)
                                controller->completeTour();
                        }};
    // The whole window is passed as the place for the tour, not this view, which is why the view
    // has to delete the tour itself.
    m_tour = showTourUnlessCompleted(flag, tourTargets(m_theme.brightness() == Brightness::dark), window());
}

// The steps of the tour with their texts. The last argument of the first and the last step is the
// object name this view gives to the switcher and the time grid, so a name changed there has to be
// changed here too. The brightness is passed in when the tour is made, and each step gets the same
// one.
std::vector<TourTarget> CalendarView::tourTargets(bool isDark) {
    return {
        buildTourTarget(
            TourAlign::bottom, QStringLiteral("Day, Week, Month, Year"),
            QStringLiteral("Switch how you view your schedule \u2014 zoom into a single day or step "
                           "back for the month at a glance."),
            QStringLiteral("view_switcher"), isDark, kViewSwitcherKey),
        buildTourTarget(
            TourAlign::right, QStringLiteral("Add a task in seconds"),
            QStringLiteral("Type a title and hit enter to drop it straight into your backlog \u2014 no "
                           "dialogs, no friction."),
            QStringLiteral("add_task"), isDark, QStringLiteral("calendar-add-task-field")),
        buildTourTarget(
            TourAlign::right, QStringLiteral("Your backlog lives here"),
            QStringLiteral("Unscheduled tasks wait here until you drag them onto the calendar to give "
                           "them a time slot."),
            QStringLiteral("task_list"), isDark, QStringLiteral("calendar-task-list")),
        buildTourTarget(
            TourAlign::right, QStringLiteral("Jump to any day"),
            QStringLiteral("Click a date to hop straight there instead of paging through the calendar "
                           "one day at a time."),
            QStringLiteral("mini_month"), isDark, QStringLiteral("calendar-mini-month")),
        buildTourTarget(
            TourAlign::top, QStringLiteral("Drag tasks onto your day"),
            QStringLiteral("Drop a backlog task here to schedule it, then drag or resize the block "
                           "whenever your plan changes."),
            QStringLiteral("calendar_grid"), isDark, QStringLiteral("calendar-time-grid")),
    };
}
