#pragma once

#include <QDialog>
#include <QTime>

#include <functional>

class QLocale;
class QPushButton;
class QSpinBox;

// Picks a time of day: hours and minutes, each with arrows, wheel and typing (wrapping around), in the
// clock convention of the field it fills (24 hours, or 12 hours with AM and PM), OK and Cancel.
class TimePickerDialog : public QDialog {
    Q_OBJECT
  public:
    enum class Clock { h24, h12 };

    TimePickerDialog(QTime initial, const QString& title, QWidget* parent = nullptr, Clock clock = Clock::h24,
                     const QLocale* locale = nullptr);

    QTime time() const;
    void setTime(QTime time);
    Clock clock() const { return m_clock; }

    // The convention a field shows times of `locale` in (its short time format).
    static Clock clockOf(const QLocale& locale);

    // Opens a picker over `parent` with open() (no nested event loop), in the convention of `locale`,
    // and calls `chosen` once it is accepted. The picker belongs to `parent`: a parent that goes takes
    // it along, and `chosen` never runs.
    static TimePickerDialog* ask(QWidget* parent, QTime initial, const QString& title, const QLocale& locale,
                                 std::function<void(QTime)> chosen);

  private:
    void showPeriod();

    Clock m_clock;
    QSpinBox* m_hours = nullptr;
    QSpinBox* m_minutes = nullptr;
    QPushButton* m_period = nullptr; // AM or PM, on a 12-hour clock only
    bool m_pm = false;
    QString m_amText, m_pmText;
};
