#pragma once

#include "ui/dismissible_dialog.h"

#include <QCoreApplication>
#include <QDialog>

#include <gtest/gtest.h>

// A dialog as every dialog of the application stands: one size the user cannot change, no maximise
// button, and modal to its window (a dismissible dialog blocks its window itself).
inline void expectFixedDialogFrame(QDialog* dialog) {
    ASSERT_NE(dialog, nullptr);
    QCoreApplication::processEvents(); // pending layout requests settle the size
    const QString name = dialog->objectName();
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize()) << name.toStdString();
    EXPECT_EQ(dialog->size(), dialog->minimumSize()) << name.toStdString();
    const Qt::WindowFlags flags = dialog->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint) << name.toStdString();
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint) << name.toStdString();
    if (!qobject_cast<DismissibleDialog*>(dialog)) {
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal) << name.toStdString();
    }
}
