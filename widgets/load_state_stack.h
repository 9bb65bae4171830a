#pragma once

#include <QStackedWidget>

class CircularSpinner;
class QLabel;

// A tab's body while its data loads: a centred spinner, a centred failure text, or the content.
class LoadStateStack : public QStackedWidget {
    Q_OBJECT
  public:
    explicit LoadStateStack(QWidget* content, QWidget* parent = nullptr);

    void showLoading();
    void showFailure(const QString& text);
    void showContent();
    bool isShowingContent() const { return currentWidget() == m_content; }
    QString failureText() const;
    void setSpinnerColor(const QColor& color);

  private:
    CircularSpinner* m_spinner;
    QLabel* m_failure;
    QWidget* m_content;
};
