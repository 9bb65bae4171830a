#pragma once

#include <QStringList>

class QWidget;

// Where the keyboard is inside a part of a screen that is built anew (a language, a theme or a
// choice rebuilds its widgets): told by the object names around the focused widget, so that its
// counterpart in the new widgets takes the focus again instead of the focus falling out of the screen.
struct FocusSpot {
    // The focused widget's named ancestors within the area, nearest first (the widget itself first when
    // it is named).
    QStringList names;
    // The focused widget among the Tab stops of the nearest named one; 0 when that is the widget itself.
    int stop = -1;

    bool isEmpty() const { return names.isEmpty(); }
    // The spot of the focus within `area`; empty when the focus is elsewhere. While another window (a
    // dialog) has the keyboard, the spot of the focus `area`'s window gives back when it is active again.
    static FocusSpot of(QWidget* area);
    // Gives the focus to the spot's counterpart under `area` (the nearest one still there); false when
    // none is found.
    bool restore(QWidget* area) const;
};

// Gives the focus to `area`'s own choice (the widget it focused while being built), else to its first
// Tab stop, or, when that is one of a group of which one is chosen (the window's sections), to the
// chosen one: where the user is. False when it has none.
bool focusFirstStop(QWidget* area);

// The item of `item`'s group that reads as chosen and takes the focus, when `item` is an unchosen one
// of such a group; else null.
QWidget* chosenBeside(QWidget* item);
