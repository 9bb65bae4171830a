#pragma once

#include <QString>

class QWidget;

// Tells assistive technology `text` at once, wherever the focus is: a change the screen shows without the
// focus moving (another period, a task scheduled or added). It is read from an alert line of `within`'s
// window, kept out of sight, shown anew for each announcement (the bridge on Linux passes an alert on as
// it shows).
void announce(QWidget* within, const QString& text);

// Tells why an action of the user did nothing (Delete on a row that holds nothing of theirs): shown as
// well as heard, in the same words. Where `within`'s window shows toasts it is one (which a screen reader
// hears as its alert); elsewhere it is announced.
void announceRefusal(QWidget* within, const QString& text);
