#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

// The card beside a guided tour's highlighted control: an accent bar, the title, the text and a
// "Next →" button. Dark or light by the flag it is given. No step number and no way back.
class TourCallout : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kMaxWidth = 280;
    static constexpr int kPadding = 20;
    static constexpr int kRadius = 16;

    TourCallout(const QString& title, const QString& body, bool isDark, std::function<void()> onNext,
                QWidget* parent = nullptr);

    bool isDark() const { return m_isDark; }
    static QColor cardColor(bool isDark);
    static QColor titleColor(bool isDark);
    static QColor bodyColor(bool isDark);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool m_isDark;
};
