#pragma once

#include "services/toast/toast_controller.h"

#include <QPointer>
#include <QWidget>

class QAbstractItemView;
class QHBoxLayout;
class QLabel;
class QPushButton;

// Draws the toast a ToastController holds, floating over the bottom of its host widget: 480 wide,
// centred, rounded, in the variant's colour, with the variant's icon, the message and an optional
// action button. It follows the host's size and hides while there is no toast. It never covers the
// control the keyboard is on: over that, it floats at the top of the host instead.
class ToastOverlay : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWidth = 480;
    static constexpr int kBottomMargin = 24;
    static constexpr int kRadius = 10;

    ToastOverlay(ToastController* controller, QWidget* host);
    ~ToastOverlay() override;

    ToastController* controller() const { return m_controller; }
    static QColor backgroundOf(AppToastVariant variant);
    static QString iconOf(AppToastVariant variant);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void follow();
    void place();
    // Where the keyboard is, on the host: the focused control, or a list's current row.
    QRect focusedRect() const;
    void followCurrentRow(QAbstractItemView* view);

    QPointer<ToastController> m_controller;
    QWidget* m_host;
    QLabel* m_icon;
    QLabel* m_message;
    QPushButton* m_action;
    AppToastVariant m_variant = AppToastVariant::info;
    QMetaObject::Connection m_rowFollow;
};
