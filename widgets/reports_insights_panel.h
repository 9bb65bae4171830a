#pragma once

#include "services/reports/report_figures.h"
#include "services/theme/app_theme.h"
#include "widgets/screen_icon.h"

#include <QColor>
#include <QRect>
#include <QString>
#include <QWidget>

#include <vector>

class QLabel;
class ReportCard;

// The reports' block "Focus Performance Insights": six small cards with one figure each (average focus
// score, focus duration, logged time, switches per hour, meeting load, peak focus hour), in one row on
// a wide screen and in a grid of three or two columns on narrower ones.
class ReportsInsightsPanel : public QWidget {
    Q_OBJECT
  public:
    // One card's texts and look; fixed English.
    struct Metric {
        QString label;
        QString value;
        QString unit; // empty: none
        ScreenIcon::Kind icon;
        QColor accent;
        friend bool operator==(const Metric&, const Metric&) = default;
    };

    explicit ReportsInsightsPanel(QWidget* parent = nullptr);

    void setInsights(const ReportFigures::Insights& insights);
    void setTheme(const AppTheme& theme);
    const std::vector<Metric>& metrics() const { return m_metrics; }
    // The cards' boxes in the panel's grid, in order.
    std::vector<QRect> cardRects() const;

    // --- the texts and the arrangement, apart from the painting ---
    static std::vector<Metric> metricsOf(const ReportFigures::Insights& insights);
    // 6 from a width of 850, 3 from 550, else 2.
    static int columnsFor(int width);
    // Width over height of a grid cell; none (0) for the single row, whose cards take the tallest height.
    static double cellAspect(int columns);
    // 16 for a value text of fewer than 9 characters, else 12.
    static int valueFontSize(const QString& value);
    // The cards' boxes for `count` cards in `width` pixels; `rowHeight` is the single row's height.
    static std::vector<QRect> arrange(int count, int width, int rowHeight);

  private:
    class Grid;

    ReportCard* m_frame;
    QLabel* m_heading;
    Grid* m_grid;
    std::vector<Metric> m_metrics;
};
