#pragma once

#include "controllers/dashboard/dashboard_figures.h"
#include "widgets/chart_style.h"
#include "widgets/chart_transition.h"
#include "widgets/painted_items_accessible.h"

#include <QWidget>

// Today's time over the four functional groups: the doughnut with a legend beside it and, below both,
// the selected group's categories. Pointing at a section or clicking a legend entry selects a group;
// until then the largest is selected. Tab reaches it: the arrows move between the groups and Enter or
// Space selects one. It only draws the distribution it is given; a screen reader hears the groups and
// the breakdown as its items.
class MacroDoughnutChart : public QWidget, public PaintedItemSource {
    Q_OBJECT
  public:
    static inline const QString kKey = QStringLiteral("macro-doughnut-chart");

    explicit MacroDoughnutChart(QWidget* parent = nullptr);

    void setDistribution(DashboardFigures::MacroDistribution distribution);
    const DashboardFigures::MacroDistribution& distribution() const { return m_distribution; }
    void setStyle(const ChartStyle& style);
    void finishAnimation();

    // The position the user selected (-1: none); it stays when the data change.
    int touchedIndex() const { return m_touchedIndex; }
    int selectedIndex() const { return m_distribution.selectedIndex(m_touchedIndex); }
    // Where the doughnut and the legend entries are at the present size.
    QRectF doughnutArea() const;
    QRectF legendEntryRect(int index) const;

    // The group the keyboard is on (-1: none yet).
    int keyboardIndex() const { return m_keyboardIndex; }

    std::vector<PaintedItem> paintedItems() const override;
    int currentPaintedItem() const override;
    void pressPaintedItem(int index) override;

    // The text of a functional group in the present language.
    static QString groupDisplayName(const QString& group);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {480, heightForWidth(480)}; }
    QSize minimumSizeHint() const override { return {240, heightForWidth(240)}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    void setTouched(int index);
    void describe();
    int breakdownRows() const;

    DashboardFigures::MacroDistribution m_distribution;
    std::vector<double> m_fromPercents;
    int m_touchedIndex = -1;
    int m_keyboardIndex = -1;
    ChartStyle m_style;
    ChartTransition m_transition{this};
};
