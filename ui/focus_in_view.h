#pragma once

#include <QObject>

class QWidget;

// Whatever gives a control the focus (Tab, a click, a screen that focuses its first field, a
// screen reader), the control is scrolled into view in every scroll area around it: the keyboard
// user always sees where the focus is.
class FocusInView : public QObject {
    Q_OBJECT
  public:
    // Follows the running application's focus for as long as it lives.
    explicit FocusInView(QObject* parent = nullptr);
    // The application's own, made once; later calls do nothing.
    static void install();
    // Scrolls `widget` into view in each scroll area it sits in, the innermost first.
    static void reveal(QWidget* widget);
};
