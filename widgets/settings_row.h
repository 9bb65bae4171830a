#pragma once

#include <QWidget>

class QLabel;

// One row of a settings card: an optional leading part, a bold title with a muted subtitle below it,
// and an optional trailing control. A row made clickable reports a click anywhere on it, and is a
// button for the keyboard too: Tab stops on it, showing a ring, and Enter or Space clicks it.
class SettingsRow : public QWidget {
    Q_OBJECT
  public:
    SettingsRow(const QString& title, const QString& subtitle, QWidget* trailing = nullptr,
                QWidget* parent = nullptr);

    void setLeading(QWidget* leading);
    void setClickable(bool clickable);
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    // A second, smaller line below the subtitle.
    QLabel* addDetailLine(const QString& text);

  signals:
    void clicked();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QLabel* m_title;
    QLabel* m_subtitle;
    class QVBoxLayout* m_texts;
    class QHBoxLayout* m_layout;
    bool m_clickable = false;
};
