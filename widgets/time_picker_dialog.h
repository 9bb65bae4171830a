#pragma once

#include <QDialog>
#include <QTime>

#include <optional>

class QSpinBox;

// Picks a time of day: hours and minutes, each with arrows, wheel and typing (wrapping
// around), OK and Cancel.
class TimePickerDialog : public QDialog {
    Q_OBJECT
  public:
    TimePickerDialog(QTime initial, const QString& title, QWidget* parent = nullptr);

    QTime time() const;
    void setTime(QTime time);

    // Shows the picker modally; the chosen time, or none when dismissed.
    static std::optional<QTime> pick(QWidget* parent, QTime initial, const QString& title);

  private:
    QSpinBox* m_hours = nullptr;
    QSpinBox* m_minutes = nullptr;
};
