#pragma once

#include <QFrame>

class QPushButton;
class QToolButton;
struct AppTheme;

// The reports' range selector: a chevron back, the range's label and a chevron forward. Only when the
// label opens the date picker (the daily interval) does it carry a calendar icon and answer a tap.
class ReportRangeSelector : public QFrame {
    Q_OBJECT
  public:
    explicit ReportRangeSelector(QWidget* parent = nullptr);

    void setRange(const QString& label, bool opensDatePicker);
    void setTheme(const AppTheme& theme);

    QToolButton* backButton() const { return m_back; }
    QToolButton* forwardButton() const { return m_forward; }
    QPushButton* labelButton() const { return m_label; }
    bool showsCalendarIcon() const { return m_opensDatePicker; }

  signals:
    // -1 back, +1 forward.
    void shiftRequested(int step);
    void datePickerRequested();

  private:
    void restyle();

    QToolButton* m_back = nullptr;
    QToolButton* m_forward = nullptr;
    QPushButton* m_label = nullptr;
    bool m_opensDatePicker = true;
    QColor m_primary{0x3b, 0x82, 0xf6};
    QColor m_text{Qt::black};
    QColor m_border{Qt::lightGray};
};
