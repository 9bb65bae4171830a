#pragma once

#include "services/reports/report_figures.h"
#include "services/theme/app_theme.h"

#include <QColor>
#include <QWidget>

#include <array>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;
class ReportCard;

// The reports' last block: the period's top applications and top website domains side by side, each a
// ranked list with a time and a bar per entry, five entries a page with page controls.
class HabitSpotlightGrid : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kPageSize = 5;

    // What one card shows of its list at one page.
    struct Row {
        QString name;
        qint64 seconds = 0;
        QColor color;
        double fraction = 0; // of the list's largest entry
    };
    struct Page {
        std::vector<Row> rows;
        int pageCount = 0;
        bool showControls = false; // more than one page
        bool previousEnabled = false;
        bool nextEnabled = false;
        QString pageText; // "Page 1 of 2"
    };

    enum List { apps, domains };

    explicit HabitSpotlightGrid(QWidget* parent = nullptr);

    // New lists show their first pages again.
    void setUsage(const ReportFigures::TopUsage& usage);
    void setTheme(const AppTheme& theme);

    int page(List list) const { return m_pages[list]; }
    void setPage(List list, int page);
    Page shownPage(List list) const {
        return pageOf(list == apps ? m_usage.apps : m_usage.domains, m_pages[list]);
    }
    ReportCard* card(List list) const { return m_cards[list]; }
    QPushButton* previousButton(List list) const { return m_previous[list]; }
    QPushButton* nextButton(List list) const { return m_next[list]; }

    // The entries of `page` (0-based) with their colours and bar fractions, and the page controls.
    static Page pageOf(const ReportFigures::RankedUsage& usage, int page);
    // "45s", "12m", "2h 5m".
    static QString durationText(qint64 seconds);

  private:
    void rebuild(List list);

    ReportFigures::TopUsage m_usage;
    AppTheme m_theme;
    std::array<int, 2> m_pages{0, 0};
    std::array<ReportCard*, 2> m_cards{};
    std::array<QWidget*, 2> m_rows{};
    std::array<QWidget*, 2> m_controls{};
    std::array<QPushButton*, 2> m_previous{};
    std::array<QPushButton*, 2> m_next{};
    std::array<QLabel*, 2> m_pageLabels{};
};
