#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

class QPushButton;

// An indeterminate circular progress indicator; it turns only while shown.
class CircularSpinner : public QWidget {
    Q_OBJECT

public:
    explicit CircularSpinner(QWidget* parent = nullptr);
    void setColor(const QColor& color);
    // The width of the arc; also its distance from the edge.
    void setStrokeWidth(qreal width);
    QSize sizeHint() const override { return {40, 40}; }
    bool isSpinning() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer m_timer;
    int m_angle = 0;
    qreal m_strokeWidth = 4;
    QColor m_color = QColor(QStringLiteral("#0078D4"));
};

// A small white spinner laid over the middle of `button`, hidden until the button is busy.
CircularSpinner* addButtonSpinner(QPushButton* button);
// While busy the button shows its spinner instead of `label` and takes no press; it keeps its name
// (`label`) and the focus.
void setButtonBusy(QPushButton* button, CircularSpinner* spinner, const QString& label, bool busy);
