#pragma once

#include <QColor>
#include <QIcon>

// A category's colour as a filled dot of `diameter` logical pixels: the mark beside a category's name in
// every category menu and list.
QIcon categoryDotIcon(const QColor& color, int diameter = 8);
