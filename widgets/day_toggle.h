#pragma once

#include <QAbstractButton>

// A round on/off button with a letter, such as a weekday: filled in the accent colour while
// on, grey while off. `name` is what the letter stands for, told to assistive technology.
class DayToggle : public QAbstractButton {
    Q_OBJECT
  public:
    DayToggle(const QString& letter, const QString& name, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {42, 42}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
};
