#pragma once

#include <QColor>
#include <QIcon>

// A category's colour as a filled dot of `diameter` logical pixels: the mark beside a category's name in
// every category menu and list.
QIcon categoryDotIcon(const QColor& color, int diameter = 8);

// The 8-pixel dot of a category menu item, centred in the 16-pixel icon place that menus and drop-downs
// give an item, so that they do not scale it up.
QIcon categoryMenuIcon(const QColor& color);
