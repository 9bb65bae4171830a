/*
 * Shows a set of key figures as small cards in a grid that changes its columns with the width.
 * setInsights turns the raw figures into labelled texts with metricsOf and hands them to the cards
 * by index, so the order in metricsOf is the order on screen. The grid uses arrange both to report
 * its height and to place the cards, which keeps the two in step. Colours arrive separately
 * through setTheme, apart from each metric's accent, which is fixed with its text.
 */
#include "widgets/reports_insights_panel.h"

#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "widgets/accessible_control.h"
#include "widgets/category_allocation_geometry.h"
#include "widgets/painted_items_accessible.h"
#include "widgets/report_card.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kSpacing = 16;
constexpr int kRowHeight = 92;

QString oneDecimal(double value) {
    return QString::number(value, 'f', 1);
}

// One small card: the label and the icon at the top, the value with its unit at the bottom.
class MetricCard : public QWidget, public PaintedItemSource {
  public:
    explicit MetricCard(QWidget* parent) : QWidget(parent) { PaintedItemsAccessible::install(); }
    // A screen reader hears the card as one text: its label and its value with the unit.
    void setMetric(const ReportsInsightsPanel::Metric& shown) {
        metric = shown;
        // Told only when it says something new: a refresh that brings the same figure is not heard.
        AccessibleRoles::setReading(
            this, t()->dashboard.a11y_figure(metric.label, (metric.value + u' ' + metric.unit.trimmed()).trimmed()));
        update();
    }
    // The card has no inner items, as its reading already holds the whole text.
    std::vector<PaintedItem> paintedItems() const override { return {}; }
    QAccessible::Role paintedRole() const override { return QAccessible::StaticText; }

    // These fields are written directly from outside. Whoever changes a colour must call update()
    // afterwards, while setMetric repaints by itself.
    ReportsInsightsPanel::Metric metric;
    QColor text{Qt::black};
    QColor muted{Qt::gray};
    QColor fill{Qt::white};
    QColor border{Qt::lightGray};

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        // Half a pixel inwards puts the 1 px border on whole pixels and keeps it inside the
        // widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        const QRect inner = rect().adjusted(12, 12, -12, -12);

        QFont labelFont = font();
        labelFont.setPixelSize(11);
        labelFont.setWeight(QFont::DemiBold);
        const int iconSize = 18;
        p.setFont(labelFont);
        p.setPen(muted);
        // The label leaves room for the icon and a gap of 8 px, and is shortened with an ellipsis
        // when it is longer.
        const QRect labelBox(inner.left(), inner.top(), inner.width() - iconSize - 8, iconSize);
        p.drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(labelFont).elidedText(metric.label, Qt::ElideRight, labelBox.width()));
        // QRect::right() is the last pixel inside, one less than left plus width, hence the + 1 to
        // bring the icon flush with the inner edge.
        ScreenIcon::paint(p, QRectF(inner.right() - iconSize + 1, inner.top(), iconSize, iconSize),
                          metric.icon, metric.accent);

        QFont valueFont = font();
        valueFont.setPixelSize(ReportsInsightsPanel::valueFontSize(metric.value));
        valueFont.setWeight(QFont::Black);
        QFont unitFont = font();
        unitFont.setPixelSize(11);
        const QFontMetrics valueMetrics(valueFont);
        const QFontMetrics unitMetrics(unitFont);
        // Holds the unit's text and a 4 px gap before it. The value is elided to what is left, so
        // a long value cannot run into its unit.
        const int unitWidth = metric.unit.isEmpty() ? 0 : unitMetrics.horizontalAdvance(metric.unit) + 4;
        // Value and unit have different font sizes but share this baseline, set so that the
        // descenders of the larger text end at the inner edge.
        const int baseline = inner.bottom() - valueMetrics.descent();
        p.setFont(valueFont);
        p.setPen(text);
        p.drawText(QPoint(inner.left(), baseline),
                   valueMetrics.elidedText(metric.value, Qt::ElideRight, inner.width() - unitWidth));
        if (!metric.unit.isEmpty()) {
            p.setFont(unitFont);
            p.setPen(muted);
            // Adding the 4 px back skips the gap, so the unit ends at the right edge of the card
            // and does not follow directly after the value.
            p.drawText(QPoint(inner.right() + 1 - unitWidth + 4, baseline), metric.unit);
        }
    }
};

} // namespace

// Places the cards by the width it gets and asks for the height of its rows.
class ReportsInsightsPanel::Grid : public QWidget {
  public:
    explicit Grid(QWidget* parent) : QWidget(parent) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Lets the surrounding layout ask heightForWidth, since the number of rows depends on the
        // width.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // The cards are children of the grid and are deleted with it by Qt; this list only keeps their
    // order.
    std::vector<MetricCard*> cards;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // At 600 px six cards stand in two rows of three, each 105 px high, which with the gap of
        // 16 makes 226. At 900 px they fit in one row of 92.
        const std::vector<QRect> boxes = arrange(int(cards.size()), width, kRowHeight);
        int bottom = 0;
        // QRect::bottom() is the last row inside the box, so one more gives the height. Without
        // cards the result is 0.
        for (const QRect& box : boxes)
            bottom = std::max(bottom, box.bottom() + 1);
        return bottom;
    }
    QSize sizeHint() const override { return {900, heightForWidth(900)}; }
    QSize minimumSizeHint() const override { return {200, 0}; }
    // arrange returns one box per card in the same order, so both can be walked by one index.
    void place() {
        const std::vector<QRect> boxes = arrange(int(cards.size()), width(), kRowHeight);
        for (std::size_t i = 0; i < cards.size(); ++i)
            cards[i]->setGeometry(boxes[i]);
    }

  protected:
    // No layout manages the cards, so each change of size has to place them again.
    void resizeEvent(QResizeEvent*) override { place(); }
};

// The heading and the grid take the frame as their parent in the initialiser list. Members are
// initialised in the order the class declares them, so the frame must be declared before both.
ReportsInsightsPanel::ReportsInsightsPanel(QWidget* parent)
    : QWidget(parent), m_frame(new ReportCard(QString(), this)), m_heading(new QLabel(m_frame)),
      m_grid(new Grid(m_frame)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    m_heading->setText(QStringLiteral("Focus Performance Insights"));
    m_heading->setObjectName(QStringLiteral("insights-heading"));
    m_frame->body()->addWidget(m_heading);
    m_frame->body()->addWidget(m_grid);
    // One card for each entry of metricsOf. setInsights indexes the cards by metric, so an entry
    // added there needs another card here.
    for (int i = 0; i < 6; ++i)
        m_grid->cards.push_back(new MetricCard(m_grid));
    // Gives the cards their labels, units and icons before the first real figures arrive.
    setInsights({});
}

void ReportsInsightsPanel::setInsights(const ReportFigures::Insights& insights) {
    m_metrics = metricsOf(insights);
    for (std::size_t i = 0; i < m_metrics.size(); ++i) {
        m_grid->cards[i]->setMetric(m_metrics[i]);
    }
}

void ReportsInsightsPanel::setTheme(const AppTheme& theme) {
    m_frame->setTintedTheme(theme, theme.colors.primary);
    // The colour is written with its alpha part, so a translucent theme colour stays translucent
    // in the style sheet.
    m_heading->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700; color: %1;")
                                 .arg(theme.textColor.name(QColor::HexArgb)));
    for (MetricCard* card : m_grid->cards) {
        card->text = theme.textColor;
        card->muted = theme.colors.onSurfaceVariant;
        card->fill = ReportCard::cardFill(theme);
        card->border = theme.dividerColor;
        card->update();
    }
}

// The rectangles are relative to the grid, not to this panel.
std::vector<QRect> ReportsInsightsPanel::cardRects() const {
    std::vector<QRect> rects;
    for (MetricCard* card : m_grid->cards)
        rects.push_back(card->geometry());
    return rects;
}

std::vector<ReportsInsightsPanel::Metric>
ReportsInsightsPanel::metricsOf(const ReportFigures::Insights& insights) {
    using Kind = ScreenIcon::Kind;
    // The leading space in some units separates them from the value; setMetric trims it for the
    // spoken text and puts in a single space itself. The percent sign belongs to the value and is
    // therefore drawn in the large font, with the ratio rounded to a whole number.
    return {
        {QStringLiteral("Average Focus Score"), oneDecimal(insights.averageScore), QStringLiteral("/ 100"),
         Kind::star, QColor(0x10, 0xac, 0x84)},
        {QStringLiteral("Total Focus Duration"),
         CategoryAllocationGeometry::formatHours(insights.focusDurationHours), QString(), Kind::timer,
         QColor(0x54, 0xa0, 0xff)},
        {QStringLiteral("Total Logged Time"), CategoryAllocationGeometry::formatHours(insights.loggedHours),
         QString(), Kind::history, QColor(0x83, 0x95, 0xa7)},
        {QStringLiteral("Context Switches"), oneDecimal(insights.switchesPerHour), QStringLiteral(" / hr"),
         Kind::swapArrows, QColor(0xff, 0x47, 0x57)},
        {QStringLiteral("Meeting Load Ratio"),
         QString::number(static_cast<qint64>(std::round(insights.meetingLoadPercent))) + QStringLiteral("%"),
         QStringLiteral(" of active"), Kind::group, QColor(0xff, 0xa5, 0x02)},
        {QStringLiteral("Peak Focus Hour"), insights.peakHourLabel, QString(), Kind::bolt,
         QColor(0xd5, 0x00, 0xf9)},
    };
}

// The limits are inclusive: 850 px gives six columns, 849 and 550 give three, and 549 gives two.
int ReportsInsightsPanel::columnsFor(int width) {
    return width >= 850 ? 6 : width >= 550 ? 3 : 2;
}

// Width divided by height of a card. 0 stands for no fixed ratio and makes arrange use the given
// row height, as with six columns.
double ReportsInsightsPanel::cellAspect(int columns) {
    return columns == 3 ? 1.8 : columns == 2 ? 2.0 : 0;
}

// Counts characters, not pixels: eight still get the large size, nine the small one. What does not
// fit even then is elided when painted.
int ReportsInsightsPanel::valueFontSize(const QString& value) {
    return value.size() < 9 ? 16 : 12;
}

std::vector<QRect> ReportsInsightsPanel::arrange(int count, int width, int rowHeight) {
    const int columns = columnsFor(width);
    // The gaps lie only between columns, so one fewer than the columns is taken off: at 600 px,
    // (600 - 32) / 3 = 189.33.
    const double cellWidth = (width - kSpacing * (columns - 1)) / double(columns);
    const double aspect = cellAspect(columns);
    const int cellHeight = aspect > 0 ? int(std::round(cellWidth / aspect)) : rowHeight;
    std::vector<QRect> rects;
    for (int i = 0; i < count; ++i) {
        const int column = i % columns;
        const int row = i / columns;
        const int left = int(std::round(column * (cellWidth + kSpacing)));
        // Left and right edges are rounded separately from the exact position, so rounding errors
        // do not add up across a row. At 600 px the cards run from 0 to 189, 205 to 395 and 411 to
        // 600; the middle one is a pixel wider and the last ends exactly at the edge.
        const int right = int(std::round(column * (cellWidth + kSpacing) + cellWidth));
        rects.emplace_back(left, row * (cellHeight + kSpacing), right - left, cellHeight);
    }
    return rects;
}
