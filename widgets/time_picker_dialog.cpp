/*
 * Builds a dialog that picks an hour and a minute on a 12-hour or 24-hour clock. The two number
 * fields hold what is shown, and m_pm holds the half of the day. setTime() splits a time into
 * these and time() joins them again, so the two must stay each other's inverse. The clock is fixed
 * at construction and decides the range of the hours and whether there is an AM/PM button. ask()
 * takes the clock from a locale, opens the dialog and passes on the time if it is accepted.
 */
#include "widgets/time_picker_dialog.h"

#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "ui/dialog_frame.h"
#include "widgets/tinted_icon.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A wrapping number field shown with two digits ("07").
class TwoDigitSpinBox : public QSpinBox {
  public:
    TwoDigitSpinBox(int minimum, int maximum, QWidget* parent) : QSpinBox(parent) {
        setRange(minimum, maximum);
        // Stepping up from 59 gives 0 and leaves the other field as it is; nothing carries into
        // the hour.
        setWrapping(true);
        setAlignment(Qt::AlignCenter);
        setButtonSymbols(QAbstractSpinBox::NoButtons); // the column's own arrows step it
        setStyleSheet(
            QStringLiteral("font-size: 30px; font-weight: 600; min-width: 84px; min-height: 56px;"));
    }

  protected:
    // Changes only the text: 7 reads "07" while value() stays 7.
    QString textFromValue(int value) const override {
        return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
    }
};

// A number field with a step-up arrow above it and a step-down arrow below it, drawn with the
// application's own icons in the text colour.
// `spoken`: what assistive technology reads for the field, its step-up and its step-down arrow.
QVBoxLayout* steppedColumn(QSpinBox* field, const QString& name, const QStringList& spoken) {
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    // The field must already have a parent: the arrows become its children and take their colour
    // and pixel ratio from it.
    QWidget* owner = field->parentWidget();
    const QColor colour = owner->palette().color(QPalette::WindowText);
    // Up comes first, and the field is added in that same pass, which puts it between the two
    // arrows.
    for (const bool up : {true, false}) {
        auto* step = new QToolButton(owner);
        step->setObjectName(name + (up ? QStringLiteral("Up") : QStringLiteral("Down")));
        step->setIcon(QIcon(tintedIcon(up ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), 20,
                                       colour, owner->devicePixelRatioF())));
        step->setIconSize(QSize(20, 20));
        step->setAutoRaise(true);
        // A held arrow emits clicked again and again, so the field keeps stepping.
        step->setAutoRepeat(true);
        step->setCursor(Qt::PointingHandCursor);
        step->setFixedSize(84, 24);
        // The list is ordered field, up, down; value() gives an empty string where an entry is
        // absent.
        step->setAccessibleName(spoken.value(up ? 1 : 2));
        QObject::connect(step, &QToolButton::clicked, field, [field, up] { up ? field->stepUp() : field->stepDown(); });
        column->addWidget(step, 0, Qt::AlignHCenter);
        if (up)
            column->addWidget(field);
    }
    field->setAccessibleName(spoken.value(0));
    return column;
}

} // namespace

TimePickerDialog::TimePickerDialog(QTime initial, const QString& title, QWidget* parent, Clock clock,
                                   const QLocale* locale)
    : QDialog(parent), m_clock(clock) {
    // The locale is read only in this constructor, so the caller's object need not outlive it;
    // null means the default locale.
    const QLocale texts = locale ? *locale : QLocale();
    // The fallback keeps the period button from being blank in a locale without such a text.
    m_amText = texts.amText().isEmpty() ? QStringLiteral("AM") : texts.amText();
    m_pmText = texts.pmText().isEmpty() ? QStringLiteral("PM") : texts.pmText();
    setObjectName(QStringLiteral("timePicker"));
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(16);
    auto* heading = new QLabel(title, this);
    heading->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
    heading->setVisible(!title.isEmpty());
    layout->addWidget(heading);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    const bool twelve = clock == Clock::h12;
    // On the 12-hour clock midnight and noon both show as 12, so the field has no 0.
    m_hours = new TwoDigitSpinBox(twelve ? 1 : 0, twelve ? 12 : 23, this);
    m_hours->setObjectName(QStringLiteral("timePickerHours"));
    m_minutes = new TwoDigitSpinBox(0, 59, this);
    m_minutes->setObjectName(QStringLiteral("timePickerMinutes"));
    auto* colon = new QLabel(QStringLiteral(":"), this);
    colon->setStyleSheet(QStringLiteral("font-size: 30px; font-weight: 600;"));
    row->addStretch();
    const auto spoken = t();
    row->addLayout(steppedColumn(m_hours, QStringLiteral("timePickerHours"),
                                 {spoken->calendar.picker_hour(), spoken->calendar.picker_hour_up(),
                                  spoken->calendar.picker_hour_down()}));
    row->addWidget(colon);
    row->addLayout(steppedColumn(m_minutes, QStringLiteral("timePickerMinutes"),
                                 {spoken->calendar.picker_minute(), spoken->calendar.picker_minute_up(),
                                  spoken->calendar.picker_minute_down()}));
    if (twelve) {
        m_period = new QPushButton(this);
        m_period->setObjectName(QStringLiteral("timePickerPeriod"));
        m_period->setProperty("themeRole", QByteArray("outlined"));
        // As an auto-default button it would take Enter from OK while it has the focus.
        m_period->setAutoDefault(false);
        m_period->setCursor(Qt::PointingHandCursor);
        m_period->setFixedSize(64, 56);
        m_period->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));
        connect(m_period, &QPushButton::clicked, this, [this] {
            m_pm = !m_pm;
            showPeriod();
        });
        row->addSpacing(8);
        row->addWidget(m_period);
    }
    row->addStretch();
    layout->addLayout(row);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("timePickerOk"));
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("timePickerCancel"));
    stylePlainDialogButton(cancel);
    ok->setDefault(true); // Enter picks the time shown
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Has to follow the building of the fields and the period button, since it writes to them.
    setTime(initial);
    fixDialogFrame(this);
    m_hours->setFocus();
}

TimePickerDialog::Clock TimePickerDialog::clockOf(const QLocale& locale) {
    // The AM/PM marker in a Qt time format is written with an "a" in either case: "h:mm AP" gives
    // the 12-hour clock, "HH:mm" the 24-hour one.
    return locale.timeFormat(QLocale::ShortFormat).contains(QLatin1Char('a'), Qt::CaseInsensitive) ? Clock::h12
                                                                                                    : Clock::h24;
}

QTime TimePickerDialog::time() const {
    if (m_clock == Clock::h24)
        return QTime(m_hours->value(), m_minutes->value());
    // The remainder turns 12 into 0 before the half day is added: 12 AM gives 0, 12 PM gives 12
    // and 7 PM gives 19.
    return QTime(m_hours->value() % 12 + (m_pm ? 12 : 0), m_minutes->value());
}

void TimePickerDialog::setTime(QTime time) {
    // An invalid time is shown as midnight, so the fields start from a defined value.
    if (!time.isValid())
        time = QTime(0, 0);
    if (m_clock == Clock::h24) {
        m_hours->setValue(time.hour());
    } else {
        // Hours 0 and 12 both show 12 and only m_pm tells them apart; 15 becomes 3 with m_pm set.
        m_hours->setValue(time.hour() % 12 == 0 ? 12 : time.hour() % 12);
        m_pm = time.hour() >= 12;
        showPeriod();
    }
    m_minutes->setValue(time.minute());
}

void TimePickerDialog::showPeriod() {
    // On the 24-hour clock there is no button to update.
    if (m_period)
        m_period->setText(m_pm ? m_pmText : m_amText);
}

TimePickerDialog* TimePickerDialog::ask(QWidget* parent, QTime initial, const QString& title,
                                        const QLocale& locale, std::function<void(QTime)> chosen) {
    auto* picker = new TimePickerDialog(initial, title, parent, clockOf(locale), &locale);
    // The picker deletes itself on closing, so a caller must not use the returned pointer after
    // that without a guard.
    picker->setAttribute(Qt::WA_DeleteOnClose);
    // Tied to the picker: once it is gone (with its parent), nothing is called.
    connect(picker, &QDialog::accepted, picker, [picker, chosen = std::move(chosen)] {
        // The callback may be empty; it runs only on acceptance, so a cancelled picker reports
        // nothing.
        if (chosen)
            chosen(picker->time());
    });
    // Returns at once, unlike exec(): the answer arrives later through the callback.
    picker->open();
    return picker;
}
