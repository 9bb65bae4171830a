/*
 * Shows the dashboard as a stack of three pages: spinner, error text and scrolling cards. The
 * controller's changed signal leads to showState, which picks the page and, once the load is
 * ready, hands the figures to the charts and lists. Look and language take their own paths through
 * applyTheme and retranslate. A click on a session in the timeline opens a detail panel over the
 * window, and turning the wheel up at the top of the page starts a refresh once enough travel has
 * been collected.
 */
#include "views/dashboard_panel.h"

#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "platform/async/fire_and_forget.h"
#include "services/theme/theme_service.h"
#include "ui/theme_applier.h"
#include "views/theme_follower.h"
#include "views/dashboard_view.h"
#include "views/session_detail_panel.h"
#include "widgets/accessible_control.h"
#include "widgets/circular_spinner.h"
#include "widgets/coach_mark_tour.h"
#include "widgets/daily_timeline_chart.h"
#include "widgets/dashboard_card.h"
#include "widgets/macro_doughnut_chart.h"
#include "widgets/screen_icon.h"
#include "widgets/today_focus_metrics.h"
#include "widgets/top_activities_list.h"
#include "widgets/transparent_scroll_area.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

const QString kDashboardPanelTag = QStringLiteral("DashboardView");
constexpr int kTimelineHeight = 180;
constexpr int kCardSpacing = 24;

// The font goes in the label's own style sheet because a style sheet's font wins over one set with
// setFont.
QLabel* headingLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700;"));
    return label;
}

} // namespace

// `context` is moved into the controller, so the rest of the class reads it through
// m_controller->context().
DashboardPanel::DashboardPanel(ScreenContext context, bool isDark, DesktopThemePlatform platform,
                               QWidget* parent)
    : QWidget(parent), m_controller(new DashboardPanelController(std::move(context), this)),
      m_platform(platform), m_states(new QStackedWidget(this)), m_spinner(new CircularSpinner(this)),
      m_error(new QLabel(this)), m_scroll(new TransparentScrollArea(this)) {
    setObjectName(kKey);
    // The follower gets the brightness in use from m_theme and answers a change by calling
    // applyTheme.
    new ThemeFollower(
        this, [this] { return m_theme.brightness() == Brightness::dark; }, [this](bool dark) { applyTheme(dark); });
    setProperty(ThemeRole::property, QByteArray(ThemeRole::page));
    // Without this attribute a QWidget subclass does not paint the background its style sheet
    // gives it.
    setAttribute(Qt::WA_StyledBackground);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_states);

    auto* spinnerPage = new QWidget(m_states);
    auto* spinnerLayout = new QVBoxLayout(spinnerPage);
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_error->setObjectName(QStringLiteral("dashboard-error"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    // showState picks pages by number, so the order of these three calls counts: 0 is the spinner,
    // 1 the error, 2 the content.
    m_states->addWidget(spinnerPage);
    m_states->addWidget(m_error);
    m_states->addWidget(m_scroll);

    // Parent of the cards' contents, which card() needs: it puts each frame under its content's
    // parent. The scroll area receives the finished column further down.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(32, 28, 32, 32);
    column->setSpacing(kCardSpacing);

    // Header: title and subtitle on the left, the refresh button on the right.
    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(6);
    m_title = new QLabel(content);
    m_title->setObjectName(QStringLiteral("dashboard-title"));
    AccessibleRoles::setRole(m_title, QAccessible::Heading); // the screen's title: a screen reader's way in
    m_title->setStyleSheet(QStringLiteral("font-size: 30px; font-weight: 900;"));
    m_subtitle = new QLabel(content);
    m_subtitle->setProperty(ThemeRole::property, QByteArray(ThemeRole::secondaryText));
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    m_pullIndicator = new CircularSpinner(content);
    m_pullIndicator->setFixedSize(24, 24);
    m_pullIndicator->setStrokeWidth(3);
    // Hidden until pullingChanged shows it; a hidden widget takes no room in the header.
    m_pullIndicator->hide();
    header->addWidget(m_pullIndicator, 0, Qt::AlignVCenter);
    m_refresh = new QPushButton(content);
    m_refresh->setObjectName(kRefreshKey);
    m_refresh->setFlat(true);
    m_refresh->setFixedSize(40, 40);
    m_refresh->setCursor(Qt::PointingHandCursor);
    // The keyboard reaches it; a click leaves no ring behind.
    m_refresh->setFocusPolicy(Qt::TabFocus);
    header->addWidget(m_refresh, 0, Qt::AlignVCenter);
    column->addLayout(header);

    m_timeline = new DailyTimelineChart(content);
    m_timeline->setFixedHeight(kTimelineHeight);
    // With no label pointer the card gets no heading, only the chart.
    column->addWidget(card(DashboardView::kTimelineCardKey, QString(), m_timeline, nullptr));

    m_doughnut = new MacroDoughnutChart(content);
    m_metrics = new TodayFocusMetrics(content);
    auto* metricsBox = new QWidget(content);
    auto* metricsLayout = new QVBoxLayout(metricsBox);
    metricsLayout->setContentsMargins(0, 0, 0, 0);
    metricsLayout->addWidget(m_metrics, 0, Qt::AlignVCenter);
    // The fixed height gives the metrics a box to be centred in, instead of one that shrinks to
    // fit them.
    metricsBox->setFixedHeight(180);
    QLabel* metricsHeading = nullptr;
    auto* middle = new QHBoxLayout;
    middle->setSpacing(kCardSpacing);
    // The address of the member brings the heading label back, so that retranslate can set its
    // text. Equal stretch gives both cards half the row, and AlignTop leaves each at its own
    // height instead of stretching it to the taller one.
    middle->addWidget(card(DashboardView::kDoughnutCardKey, QString(), m_doughnut, &m_macroHeading), 1,
                      Qt::AlignTop);
    middle->addWidget(card(DashboardView::kFocusMetricsCardKey, QStringLiteral("Today's Focus Metrics"),
                           metricsBox, &metricsHeading),
                      1, Qt::AlignTop);
    column->addLayout(middle);

    m_topApps = new TopActivitiesList(DashboardFigures::TopActivitiesType::apps, content);
    m_topWebsites = new TopActivitiesList(DashboardFigures::TopActivitiesType::websites, content);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(kCardSpacing);
    bottom->addWidget(card(DashboardView::kTopAppsCardKey, QString(), m_topApps, &m_topAppsHeading), 1,
                      Qt::AlignTop);
    bottom->addWidget(
        card(QStringLiteral("top-websites-card"), QString(), m_topWebsites, &m_topWebsitesHeading), 1,
        Qt::AlignTop);
    column->addLayout(bottom);
    // Takes up the spare height in a tall window, so the cards stay together at the top.
    column->addStretch(1);
    // The initializer list builds m_scroll as a TransparentScrollArea, so the cast holds; another
    // type there would break it.
    static_cast<TransparentScrollArea*>(m_scroll)->setContent(content);
    // The filter sits on the viewport because a scroll area gets its wheel events there, including
    // those its children leave unhandled.
    m_scroll->viewport()->installEventFilter(this);

    connect(m_refresh, &QPushButton::clicked, m_controller, &DashboardPanelController::refresh);
    connect(m_controller, &DashboardPanelController::changed, this, &DashboardPanel::showState);
    connect(m_controller, &DashboardPanelController::pullingChanged, this,
            [this](bool pulling) { m_pullIndicator->setVisible(pulling); });
    connect(m_timeline, &DailyTimelineChart::sessionClicked, this, &DashboardPanel::openSession);
    // Without a LocaleSettings instance the panel keeps the language it was built with.
    if (LocaleSettings* locales = LocaleSettings::instance())
        connect(locales, &LocaleSettings::localeChanged, this, [this] {
            // showState follows so that the error text or the figures are handed over again after
            // the language has changed.
            retranslate();
            showState();
        });
    // These three come last, because they use the widgets built above without checking for null.
    retranslate();
    applyTheme(isDark);
    showState();
}

// The panel was opened on window(), not on this widget, so it would not go with this widget's
// children.
DashboardPanel::~DashboardPanel() {
    // The session panel lies over the whole window: it goes with the section.
    delete m_sessionPanel;
}

// Puts `content` into a new card, under a heading when `label` is given; otherwise `heading` is
// ignored. `content` must have a parent already, since the frame is created under that parent.
// Adding it to the frame's layout then moves it into the frame.
DashboardCard* DashboardPanel::card(const QString& key, const QString& heading, QWidget* content,
                                    QLabel** label) {
    auto* frame = new DashboardCard(content->parentWidget());
    frame->setObjectName(key);
    if (label) {
        *label = headingLabel(frame);
        (*label)->setText(heading);
        frame->layout()->addWidget(*label);
    }
    frame->layout()->addWidget(content);
    // applyTheme reaches the cards through this list, so a card made without card() would keep its
    // old look.
    m_cards.push_back(frame);
    return frame;
}

// The doughnut and the two lists have no call here. On a language change showState runs next and
// gives them their entries again if the load is ready.
void DashboardPanel::retranslate() {
    const auto texts = m_controller->context().texts();
    m_title->setText(texts->dashboard.title());
    m_subtitle->setText(texts->dashboard.subtitle());
    m_refresh->setAccessibleName(texts->dashboard.refresh());
    m_refresh->setToolTip(texts->dashboard.refresh());
    m_macroHeading->setText(texts->dashboard.macro_distribution());
    m_topAppsHeading->setText(texts->dashboard.top_apps());
    m_topWebsitesHeading->setText(texts->dashboard.top_websites());
    m_timeline->retranslate();
    m_metrics->retranslate();
}

// m_theme is replaced first, because the chart style, the card look and the colours below all come
// from it. openSession also passes it on.
void DashboardPanel::applyTheme(bool isDark) {
    m_theme = ThemeService::buildTheme(m_platform, isDark ? Brightness::dark : Brightness::light);
    const ChartStyle style = ChartStyle::fromTheme(m_theme);
    const CardLook look = adaptiveCardLook(m_platform, isDark, m_theme.cardColor);
    for (DashboardCard* card : m_cards)
        card->setLook(look);
    m_timeline->setStyle(style);
    m_doughnut->setStyle(style);
    m_metrics->setStyle(style);
    m_topApps->setStyle(style);
    m_topWebsites->setStyle(style);
    m_spinner->setColor(m_theme.colors.primary);
    m_pullIndicator->setColor(m_theme.colors.primary);
    // The icon is a pixmap with the text colour painted in, so a new theme needs a new one.
    m_refresh->setIcon(
        QIcon(ScreenIcon::pixmap(ScreenIcon::Kind::refresh, m_theme.textColor, 22, devicePixelRatioF())));
    m_refresh->setIconSize(QSize(22, 22));
    // The radius of 20 is half the button's 40 pixels, which makes the hover background a circle.
    // The colours are written into the string, so it has to be built again for each theme.
    m_refresh->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 20px; }"
                       "QPushButton:hover { background: %1; }"
                       "QPushButton:focus { border: 2px solid %2; }")
            .arg(cssColor(withAlpha(m_theme.textColor, 0.08)), cssColor(m_theme.colors.primary)));
}

// While loading or after a failure the function returns early: the charts keep their former
// figures, out of sight behind the other page.
void DashboardPanel::showState() {
    switch (m_controller->load()) {
    case DashboardPanelController::Load::loading:
        m_states->setCurrentIndex(0);
        return;
    case DashboardPanelController::Load::failed:
        // The text is set before the page turns, so an earlier failure's message does not show.
        m_error->setText(m_controller->errorText());
        m_states->setCurrentIndex(1);
        return;
    case DashboardPanelController::Load::ready:
        break;
    }
    const DashboardPanelData& data = m_controller->data();
    m_timeline->setData(data.sessions, data.date, data.tasks, data.categories);
    m_doughnut->setDistribution(data.distribution);
    m_metrics->setMetrics(data.metrics.score, data.metrics.focusSeconds, data.metrics.totalActiveSeconds,
                          data.metrics.switches);
    m_topApps->setEntries(data.topApps);
    m_topWebsites->setEntries(data.topWebsites);
    // The content page comes up last, when the charts and lists already hold the new figures.
    m_states->setCurrentIndex(2);
}

// Null while no session is open.
SessionDetailPanel* DashboardPanel::sessionPanel() const {
    return m_sessionPanel;
}

// An open panel is closed first, so a click on another session replaces it. The new one gets the
// theme of this moment and lies over the whole window.
void DashboardPanel::openSession(const AppSession& session) {
    if (m_sessionPanel)
        m_sessionPanel->close();
    auto* controller = new SessionDetailController(session, m_controller->context());
    m_sessionPanel = SessionDetailPanel::open(controller, m_theme, window());
}

// Counts upward wheel travel at the top of the page. A usual wheel notch gives 120, so notches add
// up to 120, 240, 360 and so on; the first sum to reach kPullDistance starts the refresh.
bool DashboardPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const int up = wheel->angleDelta().y();
        // The filter runs before the scroll area moves, so the notch that brings the page to the
        // top does not count yet. When the page fits without scrolling, the value is at its
        // minimum all the time and a pull works at once.
        if (up > 0 && m_scroll->verticalScrollBar()->value() == m_scroll->verticalScrollBar()->minimum()) {
            m_pullTravel += up;
            if (m_pullTravel >= kPullDistance) {
                // Set back before the refresh starts, so the next one needs the full distance
                // again.
                m_pullTravel = 0;
                fireAndForget(m_controller->pullToRefresh(), kDashboardPanelTag,
                              QStringLiteral("Pull to refresh failed"));
            }
        } else {
            // A turn down, a purely sideways turn or a turn away from the top starts the count
            // over: only an unbroken pull adds up.
            m_pullTravel = 0;
        }
    }
    // The base class returns false, so the wheel event still scrolls the page after it has been
    // counted.
    return QWidget::eventFilter(watched, event);
}

