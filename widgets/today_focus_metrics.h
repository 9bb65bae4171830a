#pragma once

#include "widgets/chart_style.h"
#include "widgets/painted_items_accessible.h"

#include <QWidget>

class QLabel;

// Today's focus figures: a ring filled to the score with the whole score inside and its band below,
// beside four rows (score, focus duration, time logged, context switches). A screen reader hears each
// figure with its label ("Focus Duration, 1h 12m").
class TodayFocusMetrics : public QWidget, public PaintedItemSource {
    Q_OBJECT
  public:
    static inline const QString kKey = QStringLiteral("today-focus-metrics");

    explicit TodayFocusMetrics(QWidget* parent = nullptr);

    void setMetrics(double focusScore, qint64 deepWorkSeconds, qint64 trackedSeconds, qint64 switches);
    void setStyle(const ChartStyle& style);
    void retranslate();

    // The four rows' labels and values, top to bottom.
    QStringList labels() const;
    QStringList values() const;
    QString band() const;

    QSize sizeHint() const override { return {420, 180}; }
    QSize minimumSizeHint() const override { return {300, 180}; }

    std::vector<PaintedItem> paintedItems() const override;
    QAccessible::Role paintedRole() const override { return QAccessible::Grouping; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    static constexpr double kRowHeight = 40;
    // The ring's column (ring and band) is as wide as the wider of the two.
    double columnWidth() const;
    QRectF rowRect(int row) const;

    double m_score = 0;
    qint64 m_deepWork = 0, m_tracked = 0, m_switches = 0;
    QString m_loggedLabel;
    ChartStyle m_style;
};
