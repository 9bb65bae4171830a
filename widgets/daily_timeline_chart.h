#pragma once

#include "controllers/dashboard/daily_timeline_controller.h"
#include "widgets/chart_style.h"
#include "widgets/painted_items_accessible.h"
#include "widgets/timeline_geometry.h"
#include "widgets/timeline_painter.h"

#include <QPointer>
#include <QWidget>

class QGridLayout;
class QLabel;
class TimelineTooltip;

// The chart area of the timeline: paints through TimelinePainter and forwards the wheel, the pointer
// and clicks to the controller. The whole area takes input, the label strip included. Tab reaches it:
// the arrows move between the sessions by start, Enter or Space opens the session, + and − zoom as a
// notch of the wheel does; a screen reader hears every session as an item of the chart.
class TimelineCanvas : public QWidget, public PaintedItemSource {
    Q_OBJECT
  public:
    TimelineCanvas(DailyTimelineController* controller, QWidget* parent = nullptr);

    void setStyle(const ChartStyle& style);
    // Takes the controller's present state; repaints only when the painter says so.
    void sync();
    const TimelinePainter& painter() const { return m_painter; }
    const TimelineBarCache& bars() const { return m_bars; }

    std::vector<PaintedItem> paintedItems() const override;
    int currentPaintedItem() const override;
    void pressPaintedItem(int index) override;

  signals:
    void sessionClicked(const AppSession& session);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void announceCurrent();

    DailyTimelineController* m_controller;
    ChartStyle m_style;
    TimelinePainter m_painter;
    TimelineBarCache m_bars;
};

// The dashboard's "Interactive Timeline" card content: the title with the legend, the chart area and the
// tooltip of the hovered block, which floats over the window below the chart and lets the pointer through.
// A click on a session is reported; the panel opens the session's details.
class DailyTimelineChart : public QWidget {
    Q_OBJECT
  public:
    static inline const QString kChartKey = QStringLiteral("daily-timeline-chart");
    static inline const QString kTooltipKey = QStringLiteral("timeline-tooltip");

    explicit DailyTimelineChart(QWidget* parent = nullptr);
    ~DailyTimelineChart() override;

    DailyTimelineController* controller() const { return m_controller; }
    TimelineCanvas* canvas() const { return m_canvas; }
    // The tooltip while it is shown; null otherwise.
    QWidget* tooltip() const;

    void setData(std::shared_ptr<const std::vector<AppSession>> sessions, DateTime date,
                 std::vector<Task> tasks, std::optional<EffectiveCategories> categories);
    void setStyle(const ChartStyle& style);
    void retranslate();

  signals:
    void sessionClicked(const AppSession& session);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

  private:
    // The chart's name and summary for a screen reader.
    void describe();
    void updateTooltip();
    void placeLegend();

    DailyTimelineController* m_controller;
    QLabel* m_title;
    QWidget* m_legend;
    QGridLayout* m_header;
    TimelineCanvas* m_canvas;
    QPointer<TimelineTooltip> m_tooltip;
    ChartStyle m_style;
    bool m_legendWrapped = false;
};
