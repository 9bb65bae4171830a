#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

// One of the shared screen parts' icons (widgets/icons/<name>.svg), drawn in one colour at `size`
// logical pixels for a screen of `devicePixelRatio`. An unknown name gives an empty pixmap.
QPixmap tintedIcon(const QString& name, int size, const QColor& color, qreal devicePixelRatio = 1.0);
