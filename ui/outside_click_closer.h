#pragma once

#include <QAbstractNativeEventFilter>
#include <QPointer>

class QDialog;

// Closes a window-modal dialog, as its Cancel would, when the user clicks the window it blocks: Qt
// drops such clicks before any widget sees them, so they are caught as the window system's own
// events. Only X11 clicks are seen; elsewhere a click outside does nothing.
class OutsideClickCloser : public QAbstractNativeEventFilter {
  public:
    explicit OutsideClickCloser(QDialog* dialog);
    ~OutsideClickCloser() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // Lives as long as `dialog`.
    static void install(QDialog* dialog);

  private:
    QPointer<QDialog> m_dialog;
};
