#pragma once

#include <QAbstractButton>

// A round on/off button with a letter, such as a weekday: filled in the accent colour while
// on, grey while off.
class DayToggle : public QAbstractButton {
    Q_OBJECT
  public:
    explicit DayToggle(const QString& letter, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {42, 42}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
};
