#include "widgets/date_picker_dialog.h"

#include "ui/dialog_frame.h"
#include "widgets/tinted_icon.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

DatePickerDialog::DatePickerDialog(QDate first, QDate last, QDate initial, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("datePicker"));
    auto* column = new QVBoxLayout(this);
    m_calendar = new QCalendarWidget(this);
    // The reports write dates in English (United States) whatever the interface language.
    m_calendar->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    m_calendar->setDateRange(first, last);
    m_calendar->setSelectedDate(initial);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // The month arrows in the application's own icons, not the style's, white like the month on the
    // accent-coloured bar they stand on.
    const QColor colour(Qt::white);
    for (const auto& [name, icon] : {std::pair{"qt_calendar_prevmonth", "chevron_left"},
                                     std::pair{"qt_calendar_nextmonth", "chevron_right"}})
        if (auto* arrow = m_calendar->findChild<QToolButton*>(QLatin1String(name))) {
            arrow->setIcon(QIcon(tintedIcon(QLatin1String(icon), 20, colour, devicePixelRatioF())));
            arrow->setIconSize(QSize(20, 20));
        }
    m_calendar->setStyleSheet(QStringLiteral("#qt_calendar_navigationbar QToolButton { color: white; }"));
    column->addWidget(m_calendar);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("datePickerOk"));
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("datePickerCancel"));
    stylePlainDialogButton(cancel);
    ok->setDefault(true);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_calendar, &QCalendarWidget::activated, this, &QDialog::accept);
    connect(this, &QDialog::accepted, this, [this] { emit datePicked(date()); });
    fixDialogFrame(this);
}

QDate DatePickerDialog::date() const {
    return m_calendar->selectedDate();
}

void DatePickerDialog::setDate(QDate date) {
    m_calendar->setSelectedDate(date);
}
