/*
 * Checks that the date dialog keeps to its bounds and sends its pick on OK but not on Cancel.
 */
#include "widgets/date_picker_dialog.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace date_picker_dialog_test {

namespace {

TEST(DatePickerDialog, OffersItsBoundsAndReportsThePickOnlyWhenAccepted) {
    DatePickerDialog dialog(QDate(2020, 1, 1), QDate(2026, 3, 4), QDate(2025, 3, 4));
    auto* calendar = dialog.findChild<QCalendarWidget*>();
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->minimumDate(), QDate(2020, 1, 1));
    EXPECT_EQ(calendar->maximumDate(), QDate(2026, 3, 4));
    EXPECT_EQ(dialog.date(), QDate(2025, 3, 4));

    // Set up before the first open, so the count covers both the cancelled and the accepted round.
    QSignalSpy picked(&dialog, &DatePickerDialog::datePicked);
    dialog.open();
    dialog.setDate(QDate(2019, 5, 1)); // outside: held at the first date
    EXPECT_EQ(dialog.date(), QDate(2020, 1, 1));
    dialog.setDate(QDate(2024, 12, 24));
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(picked.size(), 0);

    // Opened again without setting a date: the one chosen before Cancel is still held, and OK
    // reports it.
    dialog.open();
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked[0][0].toDate(), QDate(2024, 12, 24));
}

} // namespace

} // namespace date_picker_dialog_test
