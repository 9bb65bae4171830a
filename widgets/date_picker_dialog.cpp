#include "widgets/date_picker_dialog.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QLocale>
#include <QVBoxLayout>

DatePickerDialog::DatePickerDialog(QDate first, QDate last, QDate initial, QWidget* parent)
    : QDialog(parent) {
    auto* column = new QVBoxLayout(this);
    m_calendar = new QCalendarWidget(this);
    // The reports write dates in English (United States) whatever the interface language.
    m_calendar->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    m_calendar->setDateRange(first, last);
    m_calendar->setSelectedDate(initial);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    column->addWidget(m_calendar);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_calendar, &QCalendarWidget::activated, this, &QDialog::accept);
    connect(this, &QDialog::accepted, this, [this] { emit datePicked(date()); });
}

QDate DatePickerDialog::date() const {
    return m_calendar->selectedDate();
}

void DatePickerDialog::setDate(QDate date) {
    m_calendar->setSelectedDate(date);
}
