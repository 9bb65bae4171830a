#pragma once

#include <QDate>
#include <QDialog>

class QCalendarWidget;

// Picks a calendar date between two bounds, with OK and Cancel. Open it with open(); `datePicked`
// reports the date when OK is pressed, a cancel reports nothing.
class DatePickerDialog : public QDialog {
    Q_OBJECT
  public:
    DatePickerDialog(QDate first, QDate last, QDate initial, QWidget* parent = nullptr);

    QDate date() const;
    void setDate(QDate date);

  signals:
    void datePicked(QDate date);

  private:
    QCalendarWidget* m_calendar = nullptr;
};
