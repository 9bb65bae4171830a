#pragma once

#include "controllers/dashboard/dashboard_figures.h"
#include "widgets/chart_style.h"
#include "widgets/painted_items_accessible.h"

#include <QVariantAnimation>
#include <QWidget>

#include <map>

// The ranked applications or website domains of the day: one entry per key with its group's dot, its
// name, its duration and a bar to its share of the largest total. A bar grows to a new share over
// 800 ms; the list is as tall as its entries. A screen reader hears each entry with its time. Tab reaches
// the list (its panel scrolls it into view) and the arrows move over its entries.
class TopActivitiesList : public QWidget, public PaintedItemSource {
    Q_OBJECT
  public:
    static constexpr int kGrowMs = 800;

    TopActivitiesList(DashboardFigures::TopActivitiesType type, QWidget* parent = nullptr);

    void setEntries(std::vector<DashboardFigures::TopActivity> entries);
    const std::vector<DashboardFigures::TopActivity>& entries() const { return m_entries; }
    void setStyle(const ChartStyle& style);
    void finishAnimation();
    // The bar's fill of an entry as drawn now.
    double shownFraction(size_t index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }

    std::vector<PaintedItem> paintedItems() const override;
    QAccessible::Role paintedRole() const override { return QAccessible::List; }
    int currentPaintedItem() const override { return hasFocus() ? m_keyboardIndex : -1; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    QString emptyText() const;
    // Its name is its card's heading.
    void describe();

    DashboardFigures::TopActivitiesType m_type;
    std::vector<DashboardFigures::TopActivity> m_entries;
    std::map<QString, double> m_from; // per key, the fill the bar grows from
    ChartStyle m_style;
    QVariantAnimation m_animation;
    double m_progress = 1;
    int m_keyboardIndex = 0; // the entry the arrows are on
};
