#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

// A group of choices that is one Tab stop, as a group of radio buttons: Tab reaches one item (at first
// `stop`, later the one last focused), the arrow keys, Home and End move the focus among the items in
// their order. Choosing stays with the item's own Enter, Space or click.
class RovingFocus : public QObject {
    Q_OBJECT
  public:
    // Lives as long as `group`, the widget that holds the items.
    static RovingFocus* attach(QWidget* group, const QList<QWidget*>& items, QWidget* stop);

    // The item Tab reaches.
    void setStop(QWidget* stop);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    RovingFocus(QWidget* group, const QList<QWidget*>& items);

    QList<QPointer<QWidget>> m_items;
};
