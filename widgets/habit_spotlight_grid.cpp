#include "widgets/habit_spotlight_grid.h"

#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "services/metrics/chart_data_helper.h"
#include "widgets/chart_style.h"
#include "widgets/painted_items_accessible.h"
#include "widgets/report_card.h"
#include "widgets/screen_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// One entry: a dot in the colour, the name, the time at the right end, and the bar under them.
class SpotlightRow : public QWidget, public PaintedItemSource {
  public:
    SpotlightRow(HabitSpotlightGrid::Row row, QColor text, QColor muted, QColor track, QWidget* parent)
        : QWidget(parent), m_row(std::move(row)), m_text(text), m_muted(muted), m_track(track) {
        PaintedItemsAccessible::install();
        setFixedHeight(40);
        setObjectName(QStringLiteral("spotlight-row"));
        setAccessibleName(t()->dashboard.a11y_figure(m_row.name, HabitSpotlightGrid::durationText(m_row.seconds)));
    }

    // A screen reader hears the entry as one text: its name and its time.
    std::vector<PaintedItem> paintedItems() const override { return {}; }
    QAccessible::Role paintedRole() const override { return QAccessible::StaticText; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QFont nameFont = font();
        nameFont.setPixelSize(13);
        nameFont.setWeight(QFont::DemiBold);
        const QFontMetrics metrics(nameFont);
        const QString time = HabitSpotlightGrid::durationText(m_row.seconds);
        const int timeWidth = metrics.horizontalAdvance(time);
        const int lineHeight = metrics.height();
        p.setPen(Qt::NoPen);
        p.setBrush(m_row.color);
        p.drawEllipse(QPointF(4, lineHeight / 2.0 + 4), 4, 4);
        p.setFont(nameFont);
        p.setPen(m_text);
        const QRect nameBox(16, 4, width() - 16 - timeWidth - 12, lineHeight);
        p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
                   metrics.elidedText(m_row.name, Qt::ElideRight, nameBox.width()));
        p.setPen(m_muted);
        p.drawText(QRect(width() - timeWidth, 4, timeWidth, lineHeight), Qt::AlignRight | Qt::AlignVCenter,
                   time);
        const QRectF bar(0, lineHeight + 10, width(), 6);
        p.setPen(Qt::NoPen);
        p.setBrush(m_track);
        p.drawRoundedRect(bar, 3, 3);
        p.setBrush(m_row.color);
        p.drawRoundedRect(
            QRectF(bar.topLeft(), QSizeF(bar.width() * std::clamp(m_row.fraction, 0.0, 1.0), 6)), 3, 3);
    }

  private:
    HabitSpotlightGrid::Row m_row;
    QColor m_text, m_muted, m_track;
};

} // namespace

HabitSpotlightGrid::HabitSpotlightGrid(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(24);
    const std::array<QString, 2> headings{QStringLiteral("Period Top Applications"),
                                          QStringLiteral("Period Top Website Domains")};
    const std::array<QString, 2> names{QStringLiteral("apps"), QStringLiteral("domains")};
    for (int list : {apps, domains}) {
        auto* card = new ReportCard(headings[size_t(list)], this);
        card->setObjectName(QStringLiteral("spotlight-%1-card").arg(names[size_t(list)]));
        m_cards[size_t(list)] = card;
        m_rows[size_t(list)] = new QWidget(card);
        auto* rows = new QVBoxLayout(m_rows[size_t(list)]);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(6);
        card->body()->addWidget(m_rows[size_t(list)]);

        auto* controls = new QWidget(card);
        auto* controlsRow = new QHBoxLayout(controls);
        controlsRow->setContentsMargins(0, 4, 0, 0);
        auto* previous = new QPushButton(QStringLiteral("Previous"), controls);
        previous->setObjectName(QStringLiteral("spotlight-%1-previous").arg(names[size_t(list)]));
        auto* label = new QLabel(controls);
        label->setObjectName(QStringLiteral("spotlight-%1-page").arg(names[size_t(list)]));
        label->setAlignment(Qt::AlignCenter);
        auto* next = new QPushButton(QStringLiteral("Next"), controls);
        next->setObjectName(QStringLiteral("spotlight-%1-next").arg(names[size_t(list)]));
        next->setLayoutDirection(Qt::RightToLeft); // the arrow after the text
        for (QPushButton* button : {previous, next}) {
            button->setFlat(true);
            button->setCursor(Qt::PointingHandCursor);
        }
        controlsRow->addWidget(previous);
        controlsRow->addStretch(1);
        controlsRow->addWidget(label);
        controlsRow->addStretch(1);
        controlsRow->addWidget(next);
        card->body()->addWidget(controls);
        card->body()->addStretch(1);
        m_controls[size_t(list)] = controls;
        m_previous[size_t(list)] = previous;
        m_next[size_t(list)] = next;
        m_pageLabels[size_t(list)] = label;
        const auto which = List(list);
        connect(previous, &QPushButton::clicked, this,
                [this, which] { setPage(which, std::max(0, m_pages[which] - 1)); });
        connect(next, &QPushButton::clicked, this, [this, which] {
            setPage(which, std::min(shownPage(which).pageCount - 1, m_pages[which] + 1));
        });
        row->addWidget(card, 1, Qt::AlignTop);
    }
    rebuild(apps);
    rebuild(domains);
}

void HabitSpotlightGrid::setUsage(const ReportFigures::TopUsage& usage) {
    m_usage = usage;
    m_pages = {0, 0};
    rebuild(apps);
    rebuild(domains);
}

void HabitSpotlightGrid::setTheme(const AppTheme& theme) {
    m_theme = theme;
    for (ReportCard* card : m_cards)
        card->setCardTheme(theme);
    const QColor muted = theme.colors.onSurfaceVariant;
    for (QPushButton* button : {m_previous[0], m_previous[1], m_next[0], m_next[1]}) {
        const bool back = button == m_previous[0] || button == m_previous[1];
        button->setIcon(
            QIcon(ScreenIcon::pixmap(back ? ScreenIcon::Kind::arrowBack : ScreenIcon::Kind::arrowForward,
                                     theme.colors.primary, 14, devicePixelRatioF())));
        button->setStyleSheet(
            QStringLiteral("QPushButton { background: transparent; color: %1; font-size: 12px; font-weight: "
                           "600; border: 2px solid transparent; border-radius: 6px;"
                           " padding: 2px 6px; } QPushButton:disabled { color: %2; }"
                           " QPushButton:focus { border-color: %1; }")
                .arg(theme.colors.primary.name(), withOpacity(muted, 0.45).name(QColor::HexArgb)));
    }
    for (QLabel* label : m_pageLabels)
        label->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(muted.name(QColor::HexArgb)));
    rebuild(apps);
    rebuild(domains);
}

void HabitSpotlightGrid::setPage(List list, int page) {
    if (m_pages[list] == page)
        return;
    m_pages[list] = page;
    rebuild(list);
}

void HabitSpotlightGrid::rebuild(List list) {
    QWidget* rows = m_rows[list];
    // The rows never hold the button that asked for the new page: they can go at once.
    for (QWidget* child : rows->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete child;
    const Page page = shownPage(list);
    const bool dark = m_theme.brightness() == Brightness::dark;
    const QColor text = m_theme.textColor.isValid() ? m_theme.textColor : QColor(Qt::black);
    const QColor muted =
        m_theme.colors.onSurfaceVariant.isValid() ? m_theme.colors.onSurfaceVariant : QColor(Qt::gray);
    const QColor track = dark ? QColor(255, 255, 255, 18) : QColor(0, 0, 0, 13);
    if (page.rows.empty()) {
        auto* empty = new QLabel(list == apps ? QStringLiteral("No application usage logged in this period")
                                              : QStringLiteral("No website usage logged in this period"),
                                 rows);
        empty->setObjectName(QStringLiteral("spotlight-empty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        empty->setStyleSheet(
            QStringLiteral("font-size: 13px; color: %1; padding: 24px 0;").arg(muted.name(QColor::HexArgb)));
        rows->layout()->addWidget(empty);
    }
    for (const Row& row : page.rows)
        rows->layout()->addWidget(new SpotlightRow(row, text, muted, track, rows));
    m_controls[list]->setVisible(page.showControls);
    m_previous[list]->setEnabled(page.previousEnabled);
    m_next[list]->setEnabled(page.nextEnabled);
    m_pageLabels[list]->setText(page.pageText);
}

HabitSpotlightGrid::Page HabitSpotlightGrid::pageOf(const ReportFigures::RankedUsage& usage, int page) {
    Page out;
    const int count = int(usage.entries.size());
    out.pageCount = (count + kPageSize - 1) / kPageSize;
    const double reference =
        usage.entries.empty() ? 1.0 : double(std::max<qint64>(1, usage.entries.front().second));
    for (int i = page * kPageSize; i < std::min(count, (page + 1) * kPageSize); ++i) {
        const auto& [name, seconds] = usage.entries[size_t(i)];
        const auto category = usage.categories.find(name);
        const Category* shown = category == usage.categories.end() ? nullptr : category->second.get();
        out.rows.push_back(
            {name, seconds, ChartDataHelper::getGroupColor(shown), double(seconds) / reference});
    }
    out.showControls = out.pageCount > 1;
    out.previousEnabled = page > 0;
    out.nextEnabled = page < out.pageCount - 1;
    out.pageText = QStringLiteral("Page %1 of %2").arg(page + 1).arg(out.pageCount);
    return out;
}

QString HabitSpotlightGrid::durationText(qint64 seconds) {
    if (seconds < 60)
        return QStringLiteral("%1s").arg(seconds);
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return QStringLiteral("%1m").arg(minutes);
    return QStringLiteral("%1h %2m").arg(minutes / 60).arg(minutes % 60);
}
