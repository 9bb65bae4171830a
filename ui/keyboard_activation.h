#pragma once

#include <QObject>

// Enter and Return press the focused button as Space does, everywhere in the application: the
// keyboard user's Enter works on every button, not only on a dialog's default one. A text field's
// Enter still goes to its dialog's default button.
class KeyboardActivation : public QObject {
    Q_OBJECT
  public:
    // Watches every key press of the running application for as long as it lives.
    explicit KeyboardActivation(QObject* parent = nullptr);
    // The application's own, made once; later calls do nothing.
    static void install();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
