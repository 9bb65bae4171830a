#include "widgets/time_picker_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A wrapping number field shown with two digits ("07").
class TwoDigitSpinBox : public QSpinBox {
  public:
    TwoDigitSpinBox(int maximum, QWidget* parent) : QSpinBox(parent) {
        setRange(0, maximum);
        setWrapping(true);
        setAlignment(Qt::AlignCenter);
        setButtonSymbols(QAbstractSpinBox::NoButtons); // the column's own arrows step it
        setStyleSheet(
            QStringLiteral("font-size: 30px; font-weight: 600; min-width: 84px; min-height: 56px;"));
    }

  protected:
    QString textFromValue(int value) const override {
        return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
    }
};

// A number field with a step-up arrow above it and a step-down arrow below it.
QVBoxLayout* steppedColumn(QSpinBox* field, const QString& name) {
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    for (Qt::ArrowType arrow : {Qt::UpArrow, Qt::DownArrow}) {
        auto* step = new QToolButton(field->parentWidget());
        step->setObjectName(name + (arrow == Qt::UpArrow ? QStringLiteral("Up") : QStringLiteral("Down")));
        step->setArrowType(arrow);
        step->setAutoRaise(true);
        step->setAutoRepeat(true);
        step->setCursor(Qt::PointingHandCursor);
        step->setFixedSize(84, 24);
        QObject::connect(step, &QToolButton::clicked, field,
                         [field, arrow] { arrow == Qt::UpArrow ? field->stepUp() : field->stepDown(); });
        if (arrow == Qt::UpArrow) {
            column->addWidget(step, 0, Qt::AlignHCenter);
            column->addWidget(field);
        } else {
            column->addWidget(step, 0, Qt::AlignHCenter);
        }
    }
    return column;
}

} // namespace

TimePickerDialog::TimePickerDialog(QTime initial, const QString& title, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("timePicker"));
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(16);
    auto* heading = new QLabel(title, this);
    heading->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
    layout->addWidget(heading);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_hours = new TwoDigitSpinBox(23, this);
    m_hours->setObjectName(QStringLiteral("timePickerHours"));
    m_minutes = new TwoDigitSpinBox(59, this);
    m_minutes->setObjectName(QStringLiteral("timePickerMinutes"));
    auto* colon = new QLabel(QStringLiteral(":"), this);
    colon->setStyleSheet(QStringLiteral("font-size: 30px; font-weight: 600;"));
    row->addStretch();
    row->addLayout(steppedColumn(m_hours, QStringLiteral("timePickerHours")));
    row->addWidget(colon);
    row->addLayout(steppedColumn(m_minutes, QStringLiteral("timePickerMinutes")));
    row->addStretch();
    layout->addLayout(row);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    setTime(initial);
    m_hours->setFocus();
}

QTime TimePickerDialog::time() const {
    return QTime(m_hours->value(), m_minutes->value());
}

void TimePickerDialog::setTime(QTime time) {
    if (!time.isValid())
        time = QTime(0, 0);
    m_hours->setValue(time.hour());
    m_minutes->setValue(time.minute());
}

std::optional<QTime> TimePickerDialog::pick(QWidget* parent, QTime initial, const QString& title) {
    TimePickerDialog dialog(initial, title, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.time();
}
