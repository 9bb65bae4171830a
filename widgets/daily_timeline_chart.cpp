#include "widgets/daily_timeline_chart.h"

#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "widgets/accessible_control.h"
#include "widgets/chart_transition.h"
#include "utils/duration_text.h"
#include "widgets/screen_icon.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace G = TimelineGeometry;

// --- legend -----------------------------------------------------------------------------------------

namespace {

// One legend entry: a small dot of the colour, then its label.
class LegendIndicator : public QWidget {
  public:
    LegendIndicator(QColor color, QWidget* parent) : QWidget(parent), m_color(color) {}

    void setText(const QString& text) {
        m_text = text;
        updateGeometry();
        update();
    }
    void setTextColor(const QColor& color) {
        m_textColor = color;
        update();
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(chartFont(font(), 12));
        return QSize(int(std::ceil(8 + 6 + metrics.horizontalAdvance(m_text))),
                     int(std::ceil(metrics.height())));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawEllipse(QPointF(4, height() / 2.0), 4, 4);
        p.setFont(chartFont(font(), 12));
        p.setPen(m_textColor);
        p.drawText(QRectF(14, 0, width() - 14, height()), Qt::AlignLeft | Qt::AlignVCenter, m_text);
    }

  private:
    QColor m_color;
    QColor m_textColor{Qt::gray};
    QString m_text;
};

const std::array<QRgb, 4> kLegendColors{0xFF10AC84, 0xFF54A0FF, 0xFFFF4757, 0xFFB388FF};

} // namespace

// --- tooltip ----------------------------------------------------------------------------------------

// The card of the hovered block: task, time range, top applications, then four figures in two rows.
class TimelineTooltip : public QWidget {
  public:
    explicit TimelineTooltip(QWidget* window) : QWidget(window) {
        setObjectName(DailyTimelineChart::kTooltipKey);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    void setContent(const G::TooltipContent& content, const ChartStyle& style) {
        m_content = content;
        m_style = style;
        resize(int(G::kTooltipWidth), heightFor());
        update();
    }
    const G::TooltipContent& content() const { return m_content; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(2, 1, -2, -3);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, m_style.isDark ? 70 : 30)); // the shadow
        p.drawRoundedRect(box.translated(0, 2), 10, 10);
        QColor fill = m_style.cardBackground;
        fill.setAlphaF(0.92f);
        p.setBrush(fill);
        p.setPen(QPen(m_style.borderColor, 1));
        p.drawRoundedRect(box, 10, 10);

        const double left = box.left() + kPadding, right = box.right() - kPadding, inner = right - left;
        double y = box.top() + kPadding;
        QFont bold = chartFont(font(), 13);
        bold.setBold(true);
        const QFont body = chartFont(font(), 12), small = chartFont(font(), 11);
        auto line = [&](const QString& text, const QFont& f, const QColor& color) {
            const QFontMetricsF m(f);
            p.setFont(f);
            p.setPen(color);
            p.drawText(QRectF(left, y, inner, m.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       m.elidedText(text, Qt::ElideRight, inner));
            y += m.height() + 2;
        };
        if (m_content.taskTitle)
            line(*m_content.taskTitle, bold, G::kTaskColor);
        line(m_content.timeRange, bold, m_style.textColor);
        if (!m_content.topApps.isEmpty()) {
            const QFontMetricsF m(body);
            p.setFont(body);
            p.setPen(m_style.mutedTextColor);
            const QRectF area(left, y, inner, 2 * m.height());
            p.drawText(area, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                       elidedTwoLines(m_content.topApps, body, inner));
            y += topAppsHeight() + 2;
        }
        y += 4;
        p.setPen(QPen(m_style.borderColor, 1));
        p.drawLine(QPointF(left, y), QPointF(right, y));
        y += 8;
        const auto texts = t();
        const double half = inner / 2;
        metric(p, QRectF(left, y, half, kMetricHeight), ScreenIcon::Kind::clock,
               texts->dashboard.timeline_block_active_duration(), m_content.activeDuration, small, body);
        metric(p, QRectF(left + half, y, half, kMetricHeight), ScreenIcon::Kind::star,
               texts->dashboard.timeline_block_focus_score(), m_content.focusScore, small, body);
        y += kMetricHeight + 6;
        metric(p, QRectF(left, y, half, kMetricHeight), ScreenIcon::Kind::timer,
               texts->dashboard.timeline_block_focus_duration(), m_content.focusDuration, small, body);
        metric(p, QRectF(left + half, y, half, kMetricHeight), ScreenIcon::Kind::swapArrows,
               texts->dashboard.timeline_block_switches(), m_content.switches, small, body);
    }

  private:
    static constexpr double kPadding = 12;
    static constexpr double kMetricHeight = 34;

    static QString elidedTwoLines(const QString& text, const QFont& font, double width) {
        const QFontMetricsF m(font);
        if (m.horizontalAdvance(text) <= 2 * width - m.averageCharWidth() * 2)
            return text;
        return m.elidedText(text, Qt::ElideRight, 2 * width - m.averageCharWidth() * 4);
    }
    double topAppsHeight() const {
        const QFontMetricsF m(chartFont(font(), 12));
        const double inner = G::kTooltipWidth - 4 - 2 * kPadding;
        return m.horizontalAdvance(m_content.topApps) > inner ? 2 * m.height() : m.height();
    }
    int heightFor() const {
        QFont bold = chartFont(font(), 13);
        bold.setBold(true);
        const double titleLine = QFontMetricsF(bold).height() + 2;
        double h = 1 + kPadding + titleLine * (m_content.taskTitle ? 2 : 1);
        if (!m_content.topApps.isEmpty())
            h += topAppsHeight() + 2;
        h += 4 + 8 + 2 * kMetricHeight + 6 + kPadding + 3;
        return int(std::ceil(h));
    }
    void metric(QPainter& p, const QRectF& area, ScreenIcon::Kind icon, const QString& label,
                const QString& value, const QFont& labelFont, const QFont& valueFont) const {
        ScreenIcon::paint(p, QRectF(area.left(), area.top() + 2, 16, 16), icon, m_style.mutedTextColor);
        const double textLeft = area.left() + 22, textWidth = area.width() - 26;
        const QFontMetricsF lm(labelFont), vm(valueFont);
        p.setFont(labelFont);
        p.setPen(m_style.mutedTextColor);
        p.drawText(QRectF(textLeft, area.top(), textWidth, lm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   lm.elidedText(label, Qt::ElideRight, textWidth));
        QFont strong = valueFont;
        strong.setBold(true);
        p.setFont(strong);
        p.setPen(m_style.textColor);
        p.drawText(QRectF(textLeft, area.top() + lm.height(), textWidth, vm.height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(strong).elidedText(value, Qt::ElideRight, textWidth));
    }

    G::TooltipContent m_content;
    ChartStyle m_style;
};

// --- canvas -----------------------------------------------------------------------------------------

TimelineCanvas::TimelineCanvas(DailyTimelineController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    PaintedItemsAccessible::install();
    setObjectName(DailyTimelineChart::kChartKey);
    // Tab reaches it; a click opens a session without leaving a focus ring behind.
    setFocusPolicy(Qt::TabFocus);
    setMouseTracking(true);
    setMinimumHeight(60);
    // A day's bars take the raster engine tens of milliseconds: no paint of the window waits for them.
    m_bars.drawElsewhere([self = QPointer<TimelineCanvas>(this)] {
        if (self)
            self->update();
    });
    sync();
}

void TimelineCanvas::setStyle(const ChartStyle& style) {
    m_style = style;
    m_painter.isDark = style.isDark;
    m_painter.labelColor = style.mutedTextColor;
    m_painter.labelFont = chartFont(font(), 11);
    update();
}

void TimelineCanvas::sync() {
    TimelinePainter next = m_painter;
    next.sessions = m_controller->sessions();
    next.date = m_controller->date();
    next.hoveredBlock = m_controller->hoveredBlock();
    next.hoverX = m_controller->isHovering() ? std::optional<double>(m_controller->hoverX()) : std::nullopt;
    next.taskBlocks = m_controller->taskBlocks();
    next.categories = m_controller->categories();
    next.viewport = m_controller->viewport();
    const bool repaint = next.shouldRepaint(m_painter);
    m_painter = std::move(next);
    if (repaint)
        update();
}

void TimelineCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    m_painter.paint(painter, QSizeF(size()), &m_bars);
    if (!hasFocus())
        return;
    // Where the keyboard is: a ring around its session, or around the plot when there is none.
    const auto current = m_controller->currentSession();
    const double plot = G::plotHeight(height());
    std::optional<G::Bar> bar;
    if (current)
        bar = G::sessionBar((*m_painter.sessions)[*current], m_painter.date, m_painter.viewport, width(), plot,
                            m_painter.categories, nullptr);
    paintFocusRing(painter, bar ? bar->rect.adjusted(-3, 1, 3, -1) : QRectF(1, 1, width() - 2, plot - 2), m_style,
                   bar ? 5 : 8);
}

void TimelineCanvas::keyPressEvent(QKeyEvent* event) {
    if (const int step = arrowStep(event->key())) {
        if (m_controller->moveCurrent(step, width()))
            announceCurrent();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (event->isAutoRepeat())
            return;
        if (const auto current = m_controller->currentSession())
            emit sessionClicked((*m_controller->sessions())[*current]);
        return;
    case Qt::Key_Plus:
    case Qt::Key_Minus:
        m_controller->zoomStep(event->key() == Qt::Key_Plus ? 1 : -1, width());
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void TimelineCanvas::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    if (m_controller->currentSession())
        m_controller->moveCurrent(0, width());
    else
        m_controller->moveCurrent(1, width());
    update();
    announceCurrent();
}

void TimelineCanvas::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    m_controller->releaseKeyboard();
    update();
}

void TimelineCanvas::announceCurrent() {
    update();
    PaintedItemsAccessible::notifyCurrent(this, currentPaintedItem());
}

std::vector<PaintedItem> TimelineCanvas::paintedItems() const {
    std::vector<PaintedItem> items;
    const double plot = G::plotHeight(height());
    for (size_t index : m_controller->drawnOrder()) {
        const AppSession& session = (*m_controller->sessions())[index];
        PaintedItem item;
        item.name = G::sessionSpokenText(session, m_controller->categories());
        item.role = QAccessible::ListItem;
        item.focusable = true;
        if (const auto bar = G::sessionBar(session, m_controller->date(), m_controller->viewport(), width(), plot,
                                           m_controller->categories(), nullptr))
            item.rect = bar->rect.toAlignedRect().intersected(rect());
        items.push_back(std::move(item));
    }
    return items;
}

int TimelineCanvas::currentPaintedItem() const {
    const auto current = m_controller->currentSession();
    if (!current)
        return -1;
    const std::vector<size_t> order = m_controller->drawnOrder();
    const auto at = std::find(order.begin(), order.end(), *current);
    return at == order.end() ? -1 : int(at - order.begin());
}

void TimelineCanvas::pressPaintedItem(int index) {
    const std::vector<size_t> order = m_controller->drawnOrder();
    if (index < 0 || index >= int(order.size()))
        return;
    m_controller->setCurrent(size_t(index), width());
    emit sessionClicked((*m_controller->sessions())[order[size_t(index)]]);
}

void TimelineCanvas::wheelEvent(QWheelEvent* event) {
    // Claimed here, so the panel around the chart does not scroll as well.
    event->accept();
    // A wheel reports 120 per notch; the chart's steps are in logical pixels of about 100 per notch.
    QPointF delta = event->pixelDelta();
    if (delta.isNull())
        delta = QPointF(event->angleDelta()) / 1.2;
    // The wheel's sign: rolling toward the user (negative angle) scrolls down, which zooms out.
    m_controller->scroll(event->position().x(), width(), -delta.x(), -delta.y());
}

void TimelineCanvas::mouseMoveEvent(QMouseEvent* event) {
    m_controller->hover(event->position().x(), width());
}

void TimelineCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    if (const std::optional<AppSession> session = m_controller->tap(event->position().x(), width()))
        emit sessionClicked(*session);
}

void TimelineCanvas::leaveEvent(QEvent*) {
    m_controller->exit();
}

// --- chart ------------------------------------------------------------------------------------------

DailyTimelineChart::DailyTimelineChart(QWidget* parent)
    : QWidget(parent), m_controller(new DailyTimelineController(this)), m_title(new QLabel(this)),
      m_legend(new QWidget(this)), m_canvas(new TimelineCanvas(m_controller, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    m_header = new QGridLayout;
    m_header->setContentsMargins(0, 0, 0, 0);
    m_header->setHorizontalSpacing(12);
    m_header->setVerticalSpacing(6);
    m_title->setObjectName(QStringLiteral("timeline-title"));
    m_title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700;"));
    auto* legendLayout = new QHBoxLayout(m_legend);
    legendLayout->setContentsMargins(0, 0, 0, 0);
    legendLayout->setSpacing(14);
    for (QRgb color : kLegendColors)
        legendLayout->addWidget(new LegendIndicator(QColor::fromRgba(color), m_legend));
    m_legend->setObjectName(QStringLiteral("timeline-legend"));
    layout->addLayout(m_header);
    layout->addWidget(m_canvas, 1);
    placeLegend();

    connect(m_controller, &DailyTimelineController::changed, this, [this] {
        m_canvas->sync();
        updateTooltip();
    });
    connect(m_canvas, &TimelineCanvas::sessionClicked, this, &DailyTimelineChart::sessionClicked);
    retranslate();
}

DailyTimelineChart::~DailyTimelineChart() {
    // The tooltip lives on the window: it goes with the chart.
    delete m_tooltip;
}

QWidget* DailyTimelineChart::tooltip() const {
    return m_tooltip && m_tooltip->isVisible() ? m_tooltip.data() : nullptr;
}

void DailyTimelineChart::setData(std::shared_ptr<const std::vector<AppSession>> sessions, DateTime date,
                                 std::vector<Task> tasks, std::optional<EffectiveCategories> categories) {
    const QSignalBlocker quiet(m_controller); // one repaint for both changes
    m_controller->setCategories(std::move(categories));
    m_controller->setData(std::move(sessions), date, std::move(tasks));
    m_canvas->sync();
    updateTooltip();
    describe();
}

void DailyTimelineChart::describe() {
    const auto texts = t();
    qint64 seconds = 0;
    const std::vector<size_t> drawn = m_controller->drawnOrder();
    for (size_t index : drawn)
        seconds += (*m_controller->sessions())[index].durationSeconds.value_or(0);
    AccessibleRoles::setReading(m_canvas, texts->dashboard.interactive_timeline(),
                                texts->dashboard.a11y_timeline_summary(int(drawn.size()), durationText(seconds)));
    PaintedItemsAccessible::notifyChanged(m_canvas);
}

void DailyTimelineChart::setStyle(const ChartStyle& style) {
    m_style = style;
    m_canvas->setStyle(style);
    for (auto* entry : m_legend->findChildren<QWidget*>())
        static_cast<LegendIndicator*>(entry)->setTextColor(style.mutedTextColor);
    updateTooltip();
}

void DailyTimelineChart::retranslate() {
    const auto texts = t();
    m_title->setText(texts->dashboard.interactive_timeline());
    const QStringList labels{texts->dashboard.legend_focus(), texts->dashboard.legend_ops(),
                             texts->dashboard.legend_distract(), texts->dashboard.legend_task()};
    const auto entries = m_legend->findChildren<QWidget*>();
    for (int i = 0; i < entries.size() && i < labels.size(); ++i)
        static_cast<LegendIndicator*>(entries[i])->setText(labels[i]);
    placeLegend();
    describe();
}

void DailyTimelineChart::placeLegend() {
    const bool wrap = m_title->sizeHint().width() + 24 + m_legend->sizeHint().width() > width();
    if (wrap == m_legendWrapped && m_header->count() > 0)
        return;
    m_legendWrapped = wrap;
    m_header->removeWidget(m_title);
    m_header->removeWidget(m_legend);
    m_header->addWidget(m_title, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    if (wrap)
        m_header->addWidget(m_legend, 1, 0, Qt::AlignLeft);
    else
        m_header->addWidget(m_legend, 0, 1, Qt::AlignRight | Qt::AlignVCenter);
}

void DailyTimelineChart::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeLegend();
    updateTooltip();
}

void DailyTimelineChart::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    updateTooltip();
}

void DailyTimelineChart::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (m_tooltip)
        m_tooltip->hide();
}

void DailyTimelineChart::updateTooltip() {
    const SessionBlock* block = m_controller->hoveredBlock();
    if (!block || !isVisible() || !window()) {
        if (m_tooltip)
            m_tooltip->hide();
        return;
    }
    if (!m_tooltip)
        m_tooltip = new TimelineTooltip(window());
    m_tooltip->setContent(G::tooltipContent(*block, m_controller->categories()), m_style);
    const QPoint bottomLeft = m_canvas->mapTo(window(), QPoint(0, m_canvas->height()));
    const double left = G::tooltipLeft(m_controller->hoverX(), m_canvas->width());
    m_tooltip->move(bottomLeft + QPoint(int(std::round(left)), int(G::kTooltipGap)));
    m_tooltip->show();
    m_tooltip->raise();
}
