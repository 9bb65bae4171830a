#pragma once

#include "services/reports/report_range.h"

#include <QWidget>

#include <array>

class QPushButton;
struct AppTheme;

// The reports' interval selector: four segments, Daily to Yearly; the selected one is filled with the
// theme's primary colour. A tap reports the segment's interval. For the keyboard and assistive technology
// it is a radio group: one Tab stop (the selected segment), the arrows move to a neighbour and choose it,
// Enter and Space choose the focused one.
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

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void restyle();
    void choose(ReportInterval interval);

    std::array<QPushButton*, 4> m_segments{};
    ReportInterval m_selected = ReportInterval::daily;
    QColor m_primary{0x3b, 0x82, 0xf6};
    QColor m_text{Qt::black};
    QColor m_border{Qt::lightGray};
};
