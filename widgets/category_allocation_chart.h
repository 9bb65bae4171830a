#pragma once

#include "services/reports/report_data.h"
#include "widgets/category_allocation_geometry.h"
#include "widgets/chart_style.h"
#include "widgets/chart_transition.h"
#include "widgets/painted_items_accessible.h"

#include <QWidget>

#include <optional>

// The reports' bar chart of hours per functional group: the previous period's stacked bar on the left,
// the current period's on the right, with the legend under them. It only draws what it is given. Tab
// reaches it and the arrows show one bar's tooltip, then the other's; a screen reader hears both bars.
class CategoryAllocationChart : public QWidget, public PaintedItemSource {
    Q_OBJECT
  public:
    explicit CategoryAllocationChart(QWidget* parent = nullptr);

    // New values animate from the bars shown to the new heights.
    void setPeriods(const PeriodCategoryData& previousPeriod, const PeriodCategoryData& currentPeriod,
                    const QString& previousLabel, const QString& currentLabel);
    void setStyle(const ChartStyle& style);
    void finishAnimation();
    // The bar whose tooltip is shown (0 previous, 1 current); none while the pointer is on neither.
    std::optional<int> hoveredBar() const { return m_hovered; }
    // Where the bars stand at the present size (above the captions and the legend).
    QRectF plotArea() const;
    // Where everything goes at the present size and values; the captions' font.
    CategoryAllocationGeometry::Layout chartLayout() const;
    QFont captionFont() const;

    QSize sizeHint() const override { return {480, 260}; }

    std::vector<PaintedItem> paintedItems() const override;
    int currentPaintedItem() const override { return m_hovered.value_or(-1); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    // The summary a screen reader hears before the items.
    void describe();
    QFont legendFont() const;
    double legendHeight(double width) const;
    std::vector<double> legendEntryWidths() const;

    PeriodCategoryData m_previous, m_current;
    PeriodCategoryData m_fromPrevious, m_fromCurrent;
    QString m_previousLabel, m_currentLabel;
    ChartStyle m_style;
    ChartTransition m_transition{this};
    std::optional<int> m_hovered;
};
