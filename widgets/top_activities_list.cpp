/*
 * Paints the ranked rows by hand and animates their bars between two sets of entries. setEntries()
 * records where each bar stands, swaps in the new entries and restarts one animation that drives
 * m_progress from 0 to 1; shownFraction() blends from the recorded start to the new share, and
 * paintEvent() draws the result. m_keyboardIndex is kept within the entries by setEntries() and
 * keyPressEvent(), and is shown only while the list has the focus. Row positions come from the
 * index times a fixed height, in painting and in the accessible items alike, so both must change
 * together.
 */
#include "widgets/top_activities_list.h"

#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "utils/duration_text.h"
#include "widgets/accessible_control.h"
#include "widgets/chart_transition.h"

#include <QEasingCurve>
#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>

namespace {

constexpr int kActivityRowHeight = 42;
constexpr int kEmptyHeight = 80;

} // namespace

// The accessible name is set at once by describe(), before there are entries. The vertical policy
// is fixed and height-for-width is on, so a layout takes the height from heightForWidth(). The
// animation is only configured here; setEntries() starts it.
TopActivitiesList::TopActivitiesList(DashboardFigures::TopActivitiesType type, QWidget* parent)
    : QWidget(parent), m_type(type) {
    PaintedItemsAccessible::install();
    describe();
    setObjectName(type == DashboardFigures::TopActivitiesType::apps ? QStringLiteral("top-apps-list")
                                                                    : QStringLiteral("top-websites-list"));
    setFocusPolicy(Qt::TabFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_animation.setDuration(kGrowMs);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        update(); // only this list
    });
}

// Blends linearly, as the easing is already in m_progress. A bar going from 0.2 to 0.8 stands at
// 0.5 when progress is 0.5. A key with no recorded start begins at 0, and an index past the end
// gives 0.
double TopActivitiesList::shownFraction(size_t index) const {
    if (index >= m_entries.size())
        return 0;
    const auto from = m_from.find(m_entries[index].key);
    const double start = from == m_from.end() ? 0 : from->second;
    return start + (m_entries[index].fraction - start) * m_progress;
}

void TopActivitiesList::setEntries(std::vector<DashboardFigures::TopActivity> entries) {
    describe();
    // Each bar moves on from where it is drawn now; a new key grows from empty.
    std::map<QString, double> from;
    // This must run before m_entries, m_from and m_progress change, since shownFraction() reads
    // all three. A bar caught halfway through a move then continues from there and does not jump.
    for (size_t i = 0; i < m_entries.size(); ++i)
        from[m_entries[i].key] = shownFraction(i);
    bool moves = false;
    for (const auto& entry : entries) {
        const auto at = from.find(entry.key);
        // A key that was not in the old list, or a share that differs at all from what is drawn,
        // starts the animation. Keys that merely drop out do not.
        moves = moves || at == from.end() || at->second != entry.fraction;
    }
    const bool rowsChanged = entries.size() != m_entries.size();
    m_entries = std::move(entries);
    // A shorter list pulls the keyboard back to its last entry: index 4 becomes 2 when three
    // entries remain. An empty list gives 0, so the index alone does not prove that an entry
    // exists.
    m_keyboardIndex = std::clamp(m_keyboardIndex, 0, std::max(0, int(m_entries.size()) - 1));
    // This is safe to replace without restarting the animation: if nothing moves, each start
    // equals its target and the blend gives the same value at any progress.
    m_from = std::move(from);
    if (moves) {
        // Progress is reset by hand so that a paint before the first tick shows the old positions,
        // not the finished bars.
        m_progress = 0;
        m_animation.stop();
        m_animation.start();
    }
    // The height depends on the number of entries alone, so new values in the same number of rows
    // need no new layout.
    if (rowsChanged)
        updateGeometry();
    update();
    PaintedItemsAccessible::notifyChanged(this);
}

void TopActivitiesList::setStyle(const ChartStyle& style) {
    m_style = style;
    update();
}

// Stopping leaves the animation wherever it was, so the end value is set by hand; from then on the
// bars are drawn at their targets.
void TopActivitiesList::finishAnimation() {
    m_animation.stop();
    m_progress = 1;
    update();
}

// The width plays no part: five entries are 210 high at any width, and an empty list keeps 80 for
// its message.
int TopActivitiesList::heightForWidth(int) const {
    return m_entries.empty() ? kEmptyHeight : int(m_entries.size()) * kActivityRowHeight;
}

QString TopActivitiesList::emptyText() const {
    const auto texts = t();
    return m_type == DashboardFigures::TopActivitiesType::apps ? texts->dashboard.no_apps_logged()
                                                               : texts->dashboard.no_websites_logged();
}

void TopActivitiesList::describe() {
    const auto texts = t();
    AccessibleRoles::setReading(this, m_type == DashboardFigures::TopActivitiesType::apps ? texts->dashboard.top_apps()
                                                                                          : texts->dashboard.top_websites());
}

void TopActivitiesList::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        describe();
}

// An empty list still yields one item, its message over the whole area, so a reader finds
// something there.
std::vector<PaintedItem> TopActivitiesList::paintedItems() const {
    if (m_entries.empty())
        return {{emptyText(), rect()}};
    const auto texts = t();
    std::vector<PaintedItem> items;
    for (size_t i = 0; i < m_entries.size(); ++i)
        items.push_back({texts->dashboard.a11y_figure(m_entries[i].key, durationText(m_entries[i].seconds)),
                         QRect(0, int(i) * kActivityRowHeight, width(), kActivityRowHeight), QAccessible::ListItem,
                         true});
    return items;
}

// Keys that are no arrow step go to the base class, which lets the parent have them. An arrow at
// either end changes nothing and sends no notice, but is still taken here: from index 0, a step of
// -1 clamps back to 0.
void TopActivitiesList::keyPressEvent(QKeyEvent* event) {
    const int step = arrowStep(event->key());
    const int count = int(m_entries.size());
    if (!step) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int next = std::clamp(m_keyboardIndex + step, 0, std::max(0, count - 1));
    if (count > 0 && next != m_keyboardIndex) {
        m_keyboardIndex = next;
        update();
        PaintedItemsAccessible::notifyCurrent(this, m_keyboardIndex);
    }
}

void TopActivitiesList::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
    // An empty list reports -1, since index 0 would name an entry that is not there.
    PaintedItemsAccessible::notifyCurrent(this, m_entries.empty() ? -1 : m_keyboardIndex);
}

void TopActivitiesList::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void TopActivitiesList::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont body = chartFont(font(), 13);
    p.setFont(body);
    if (m_entries.empty()) {
        const auto texts = t();
        p.setPen(m_style.mutedTextColor);
        p.drawText(rect(), Qt::AlignCenter, emptyText());
        if (hasFocus())
            paintFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), m_style, 8);
        return;
    }
    const QFontMetricsF metrics(body);
    QFont bold = body;
    bold.setBold(true);
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const auto& entry = m_entries[i];
        const double y = double(i) * kActivityRowHeight;
        p.setPen(Qt::NoPen);
        p.setBrush(entry.color);
        p.drawEllipse(QPointF(5, y + 11), 4, 4);
        const QString duration = durationText(entry.seconds);
        // Measured in bold, as it is drawn; the regular font's width could cut the text short.
        const double durationWidth = QFontMetricsF(bold).horizontalAdvance(duration);
        p.setFont(bold);
        p.setPen(m_style.textColor);
        p.drawText(QRectF(width() - durationWidth - 1, y, durationWidth + 1, 22),
                   Qt::AlignRight | Qt::AlignVCenter, duration);
        p.setFont(body);
        // The 32 is the 16 to the left of the name, past the dot, and 16 kept clear before the
        // duration. In a list 400 wide with a duration of 50, the name gets 318 and is elided
        // beyond that.
        const double keyWidth = width() - durationWidth - 32;
        p.drawText(QRectF(16, y, keyWidth, 22), Qt::AlignLeft | Qt::AlignVCenter,
                   metrics.elidedText(entry.key, Qt::ElideRight, keyWidth));
        const QRectF track(0, y + 26, width(), 6);
        QColor trackColor = m_style.textColor;
        trackColor.setAlphaF(0.06f);
        p.setPen(Qt::NoPen);
        p.setBrush(trackColor);
        p.drawRoundedRect(track, 3, 3);
        p.setBrush(entry.color);
        // The blend is limited to the track, so a share outside 0 to 1 cannot draw past it. A
        // share of 0.25 on a 400 track fills 100.
        const double fill = std::clamp(shownFraction(i), 0.0, 1.0) * track.width();
        if (fill > 0)
            p.drawRoundedRect(QRectF(track.left(), track.top(), fill, track.height()), 3, 3);
        if (hasFocus() && int(i) == m_keyboardIndex)
            paintFocusRing(p, QRectF(0, y, width(), kActivityRowHeight).adjusted(1, 0, -1, -2), m_style);
    }
}
