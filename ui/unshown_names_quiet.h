#pragma once

#include <QAccessible>

// Screens build and name their widgets before they first show: Qt tells assistive technology each of
// those names as a change (a screen's start alone sent about twenty-five). A screen reader has not met
// a widget that never showed, and reads it whole once it shows, so those changes are noise. While one
// of these lives, a change of name or description of a widget that is hidden and has never shown is
// not told; everything else passes on as before (to the update handler found at install, else to the
// platform's bridge). A widget that showed once and is hidden again is still told of: a screen reader
// may keep what it read of it.
class UnshownNamesQuiet {
  public:
    UnshownNamesQuiet();
    ~UnshownNamesQuiet();
    UnshownNamesQuiet(const UnshownNamesQuiet&) = delete;
    UnshownNamesQuiet& operator=(const UnshownNamesQuiet&) = delete;

  private:
    static void handle(QAccessibleEvent* event);

    QAccessible::UpdateHandler m_previous = nullptr;
};
