#pragma once

#include "services/reports/focus_trend_data_point.h"
#include "widgets/chart_style.h"
#include "widgets/chart_transition.h"
#include "widgets/painted_items_accessible.h"

#include <QWidget>

#include <optional>
#include <vector>

// The reports' line chart of focus score and focus hours per point, on one 0..100 scale with the score
// axis on the left and the hours axis on the right. It only draws the points it is given. Tab reaches
// it and the arrows show one point's tooltip after another; a screen reader hears every point.
class ReportsFocusTrendChart : public QWidget, public PaintedItemSource {
    Q_OBJECT
  public:
    explicit ReportsFocusTrendChart(QWidget* parent = nullptr);

    // New points animate from the curves shown to the new ones (a change of their number does not).
    void setPoints(std::vector<FocusTrendDataPoint> points);
    const std::vector<FocusTrendDataPoint>& points() const { return m_points; }
    void setStyle(const ChartStyle& style);
    // Ends a running animation at its target.
    void finishAnimation();
    // The point whose tooltip is shown; none while the pointer is away from every point.
    std::optional<int> hoveredIndex() const { return m_hovered; }

    QSize sizeHint() const override { return {600, 260}; }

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
    void hoverAt(double x);

    std::vector<FocusTrendDataPoint> m_points;
    ChartStyle m_style;
    std::vector<double> m_fromScore, m_fromHours, m_toScore, m_toHours;
    ChartTransition m_transition{this};
    std::optional<int> m_hovered;
};
