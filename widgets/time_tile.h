#pragma once

#include <QAbstractButton>

// A tile that shows a caption over a time of day and opens a picker when tapped.
class TimeTile : public QAbstractButton {
    Q_OBJECT
  public:
    explicit TimeTile(QWidget* parent = nullptr);

    void setCaption(const QString& caption);
    const QString& caption() const { return m_caption; }
    QSize sizeHint() const override { return {180, 76}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString m_caption;
};
