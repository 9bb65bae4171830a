#pragma once

#include "services/reports/report_range.h"

#include <QWidget>

#include <array>

class QPushButton;
struct AppTheme;

// The reports' interval selector: four segments, Daily to Yearly; the selected one is filled with the
// theme's primary colour. A tap reports the segment's interval.
class ReportIntervalSelector : public QWidget {
    Q_OBJECT
  public:
    explicit ReportIntervalSelector(QWidget* parent = nullptr);

    void setSelected(ReportInterval interval);
    ReportInterval selected() const { return m_selected; }
    void setTheme(const AppTheme& theme);
    QPushButton* segment(ReportInterval interval) const { return m_segments[size_t(interval)]; }

  signals:
    void intervalSelected(ReportInterval interval);

  private:
    void restyle();

    std::array<QPushButton*, 4> m_segments{};
    ReportInterval m_selected = ReportInterval::daily;
    QColor m_primary{0x3b, 0x82, 0xf6};
    QColor m_text{Qt::black};
    QColor m_border{Qt::lightGray};
};
