/*
 * Keeps the day's four raw figures and turns them into text and paint on demand. Setters store
 * values and ask for a repaint; nothing derived is cached except one translated label, which
 * retranslate() must refresh when the language changes. values(), labels() and rowRect() feed both
 * paintEvent() and paintedItems(), so what is drawn and what a screen reader is told come from the
 * same strings and the same row geometry. Their shared order, score, focus time, logged time,
 * switches, is a contract between them and the icon array in paintEvent().
 */
#include "widgets/today_focus_metrics.h"

#include "controllers/dashboard/dashboard_figures.h"
#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "utils/duration_text.h"
#include "widgets/chart_transition.h"
#include "widgets/screen_icon.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace {

const QColor kDeepWorkGreen = QColor::fromRgba(0xFF10AC84);
constexpr double kRingSize = 112;
constexpr double kRingWidth = 10;

} // namespace

// retranslate() runs here because m_loggedLabel is empty until it does. The minimum height of 180
// leaves 10 above and below the four 40-high rows.
TodayFocusMetrics::TodayFocusMetrics(QWidget* parent) : QWidget(parent) {
    PaintedItemsAccessible::install();
    setObjectName(kKey);
    setAccessibleName(QStringLiteral("Today's Focus Metrics"));
    setMinimumHeight(180);
    retranslate();
}

// The figures are stored as given, even out of range: the durations are limited in values() and
// the ring's fill in paintEvent(). The accessibility notice follows the assignments, so a reader
// that asks back gets the new figures.
void TodayFocusMetrics::setMetrics(double focusScore, qint64 deepWorkSeconds, qint64 trackedSeconds,
                                   qint64 switches) {
    m_score = focusScore;
    m_deepWork = deepWorkSeconds;
    m_tracked = trackedSeconds;
    m_switches = switches;
    update();
    PaintedItemsAccessible::notifyChanged(this);
}

void TodayFocusMetrics::setStyle(const ChartStyle& style) {
    m_style = style;
    update();
}

void TodayFocusMetrics::retranslate() {
    m_loggedLabel = t()->dashboard.total_time_logged();
    update();
}

QStringList TodayFocusMetrics::values() const {
    // The focus duration is a part of the time logged: both rounded together, as the doughnut's are.
    const qint64 deepWork = std::clamp<qint64>(m_deepWork, 0, std::max<qint64>(0, m_tracked));
    // Whole and part are passed as two pieces that add up to the tracked time. With 5000 s of deep
    // work against 4000 s tracked, the clamp gives 4000 and the pieces are 4000 and 0; a negative
    // tracked time makes both 0.
    const DurationsBesideWhole shown = durationsBesideWhole({deepWork, std::max<qint64>(0, m_tracked) - deepWork});
    return {QStringLiteral("%1 / 100").arg(DashboardFigures::wholeScore(m_score)), shown.parts[0], shown.whole,
            QString::number(m_switches)};
}

QStringList TodayFocusMetrics::labels() const {
    return {QStringLiteral("Focus Score"), QStringLiteral("Focus Duration"), m_loggedLabel,
            QStringLiteral("Context Switches")};
}

QString TodayFocusMetrics::band() const {
    return DashboardFigures::focusBand(m_score);
}

// The band's width is measured in the same 13 font that paints it, plus 8 to spare. A band 90 wide
// needs 98, so the ring's 112 wins; one 130 wide widens the column to 138 and pushes the rows
// right.
double TodayFocusMetrics::columnWidth() const {
    return std::max(kRingSize, QFontMetricsF(chartFont(font(), 13)).horizontalAdvance(band()) + 8);
}

// The rows are centred as a block: at a height of 180 the first starts at (180 - 160) / 2 = 10 and
// the others at 50, 90 and 130. With a 112 column they start at x = 8 + 112 + 28 = 148. A widget
// narrower than that gets rows of zero width, not negative.
QRectF TodayFocusMetrics::rowRect(int row) const {
    const double left = 8 + columnWidth() + 28;
    return QRectF(left, (height() - 4 * kRowHeight) / 2 + row * kRowHeight, std::max(0.0, width() - left),
                  kRowHeight);
}

std::vector<PaintedItem> TodayFocusMetrics::paintedItems() const {
    const auto texts = t();
    // The ring first: its number and band, then the four figures.
    std::vector<PaintedItem> items{
        {texts->dashboard.a11y_figure(QString::number(DashboardFigures::wholeScore(m_score)), band()),
         QRect(0, 0, int(8 + columnWidth()), height())}};
    // Both lists are fetched once and paired by index, so they must keep the same length and
    // order.
    const QStringList names = labels(), shown = values();
    for (int i = 0; i < 4; ++i)
        items.push_back({texts->dashboard.a11y_figure(names[i], shown[i]), rowRect(i).toAlignedRect()});
    return items;
}

void TodayFocusMetrics::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Ring and band, as one column centred vertically.
    const QFont bandFont = chartFont(font(), 13);
    const double bandHeight = QFontMetricsF(bandFont).height();
    const double columnWidth = this->columnWidth();
    // Ring, a gap of 8 and the band are centred together: at a height of 180 with a 16-high band,
    // the top is (180 - 112 - 8 - 16) / 2 = 22.
    const double top = (height() - kRingSize - 8 - bandHeight) / 2;
    // A pen is centred on its outline, so the box is inset by half the ring's width. The 102 box
    // plus 5 on each side gives the full 112.
    const QRectF ringBox(8 + (columnWidth - kRingSize) / 2 + kRingWidth / 2, top + kRingWidth / 2,
                         kRingSize - kRingWidth, kRingSize - kRingWidth);
    QColor track = kDeepWorkGreen;
    track.setAlphaF(0.15f);
    p.setPen(QPen(track, kRingWidth, Qt::SolidLine, Qt::FlatCap));
    p.drawEllipse(ringBox);
    const double fraction = std::clamp(m_score / 100, 0.0, 1.0);
    p.setPen(QPen(kDeepWorkGreen, kRingWidth, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, from three o'clock and counterclockwise.
    // Starting at 90 * 16 puts the start at the top, and the negative span runs clockwise: a score
    // of 75 spans -4320, three quarters of 5760.
    if (fraction > 0)
        p.drawArc(ringBox, 90 * 16, -int(std::round(fraction * 360 * 16)));
    QFont scoreFont = chartFont(font(), 30);
    scoreFont.setBold(true);
    p.setFont(scoreFont);
    p.setPen(m_style.textColor);
    p.drawText(ringBox, Qt::AlignCenter, QString::number(DashboardFigures::wholeScore(m_score)));
    p.setFont(bandFont);
    p.setPen(kDeepWorkGreen);
    p.drawText(QRectF(8, top + kRingSize + 8, columnWidth, bandHeight), Qt::AlignHCenter | Qt::AlignVCenter,
               band());

    // Four metric rows.
    const QStringList labels = this->labels();
    const ScreenIcon::Kind icons[] = {ScreenIcon::Kind::star, ScreenIcon::Kind::timer,
                                      ScreenIcon::Kind::clock, ScreenIcon::Kind::swapArrows};
    const QStringList shown = values();
    const double left = rowRect(0).left();
    const QFont labelFont = chartFont(font(), 12);
    QFont valueFont = chartFont(font(), 15);
    valueFont.setBold(true);
    // The text starts 40 into the row: the 30-wide icon box and a gap of 10.
    const double textWidth = std::max(0.0, width() - left - 40);
    for (int i = 0; i < 4; ++i) {
        const double y = rowRect(i).top();
        QColor box = m_style.textColor;
        box.setAlphaF(0.06f);
        // The previous turn of the loop left the text pen set, which would outline the box.
        p.setPen(Qt::NoPen);
        p.setBrush(box);
        p.drawRoundedRect(QRectF(left, y + 4, 30, 30), 8, 8);
        ScreenIcon::paint(p, QRectF(left + 7, y + 11, 16, 16), icons[i], m_style.mutedTextColor);
        p.setFont(labelFont);
        p.setPen(m_style.mutedTextColor);
        const QFontMetricsF lm(labelFont), vm(valueFont);
        p.drawText(QRectF(left + 40, y + 2, textWidth, lm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   lm.elidedText(labels[i], Qt::ElideRight, textWidth));
        p.setFont(valueFont);
        p.setPen(m_style.textColor);
        p.drawText(QRectF(left + 40, y + 2 + lm.height(), textWidth, vm.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, vm.elidedText(shown[i], Qt::ElideRight, textWidth));
    }
}
