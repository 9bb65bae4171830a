#include "widgets/task_details_panel.h"

#include "controllers/calendar/task_details.h"
#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "platform/async/fire_and_forget.h"
#include "services/metrics/chart_data_helper.h"
#include "ui/theme_applier.h"
#include "utils/us_date_format.h"
#include "widgets/accessible_control.h"
#include "widgets/date_picker_dialog.h"
#include "widgets/screen_icon.h"
#include "widgets/time_picker_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <functional>

namespace {

// One entry of a drop-down choice: its text, its data, and its look (an icon, told apart by `look`).
struct Choice {
    QString text;
    QVariant data;
    QString look;
    std::function<QIcon()> icon;
};

constexpr int kLookRole = Qt::UserRole + 100;

// Fills `box` with `choices` and chooses `current`, leaving alone what is already so: a refresh that
// changes nothing is not heard as a new choice (a drop-down tells each change of its entry).
void fillChoice(QComboBox* box, const std::vector<Choice>& choices, int current) {
    bool same = box->count() == int(choices.size());
    for (int i = 0; same && i < box->count(); ++i)
        same = box->itemText(i) == choices[size_t(i)].text && box->itemData(i) == choices[size_t(i)].data &&
               box->itemData(i, kLookRole).toString() == choices[size_t(i)].look;
    if (!same) {
        box->clear();
        for (const Choice& choice : choices) {
            box->addItem(choice.icon ? choice.icon() : QIcon(), choice.text, choice.data);
            box->setItemData(box->count() - 1, choice.look, kLookRole);
        }
    }
    if (box->currentIndex() != current && current < box->count())
        box->setCurrentIndex(current);
}


const QString kTaskDetailsPanelTag = QStringLiteral("TaskDetailsPanel");

QPixmap dot(const QColor& color) {
    QPixmap pixmap(8, 8);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(0, 0, 8, 8));
    return pixmap;
}

// The date and time area: two lines that wrap on a narrow panel; a click, Enter or Space edits the
// schedule.
class ClickableText : public QLabel {
  public:
    ClickableText(std::function<void()> onClick, QWidget* parent)
        : QLabel(parent), m_onClick(std::move(onClick)) {
        setWordWrap(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onClick();
    }
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
            event->modifiers() == Qt::NoModifier) {
            if (!event->isAutoRepeat())
                m_onClick();
            return event->accept();
        }
        QLabel::keyPressEvent(event);
    }
    void focusInEvent(QFocusEvent* event) override {
        QLabel::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QLabel::focusOutEvent(event);
        update();
    }
    void paintEvent(QPaintEvent* event) override {
        QLabel::paintEvent(event);
        if (!hasFocus())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette().color(QPalette::WindowText), 2));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    }

  private:
    std::function<void()> m_onClick;
};

// A choice or value may be narrower than its text when the panel is: the layout keeps it at least
// this wide and gives it its full width whenever there is room.
constexpr int kShrunkValueWidth = 48;
// Labels up to this wide stay on one line.
constexpr int kUnbrokenLabelWidth = 88;

} // namespace

TaskDetailsPanel::TaskDetailsPanel(CalendarController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    setObjectName(QStringLiteral("task-details-panel"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);
    m_empty = new QLabel(m_stack);
    m_empty->setObjectName(QStringLiteral("task-details-empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setMargin(24);
    m_empty->setProperty(ThemeRole::property, QByteArray(ThemeRole::secondaryText));
    m_stack->addWidget(m_empty);
}

void TaskDetailsPanel::ensureContent() {
    if (m_content)
        return;
    auto* scroll = new QScrollArea(m_stack);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No Tab stop of its own: it scrolls to the field that takes the focus.
    scroll->setFocusPolicy(Qt::NoFocus);
    m_content = buildContent(scroll->viewport());
    // Styled before it is first polished: each of its widgets is styled once.
    applyContentTheme();
    scroll->setWidget(m_content);
    m_stack->addWidget(scroll);
}

QWidget* TaskDetailsPanel::buildContent(QWidget* parent) {
    // Made in its place: a content made elsewhere is restyled, every field of it, as it moves in.
    auto* content = new QWidget(parent);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);

    auto* identity = new QWidget(content);
    identity->setObjectName(QStringLiteral("task-details-identity-card"));
    auto* identityLayout = new QVBoxLayout(identity);
    identityLayout->setContentsMargins(12, 12, 12, 12);
    m_title = new QLineEdit(identity);
    m_title->setObjectName(QStringLiteral("task-details-title"));
    m_title->setFrame(false);
    // Enter, and leaving the field, both submit the title.
    connect(m_title, &QLineEdit::editingFinished, this, &TaskDetailsPanel::submitTitle);
    // A press anywhere else while the field has focus leaves it (and so submits) before that press
    // acts: a tapped block becomes the shown task only after the typed title went to its own task.
    m_title->installEventFilter(this);
    identityLayout->addWidget(m_title);
    m_dateTime = new ClickableText([this] { editSchedule(); }, identity);
    m_dateTime->setObjectName(QStringLiteral("task-details-datetime"));
    identityLayout->addWidget(m_dateTime);
    column->addWidget(identity);
    column->addSpacing(12);

    auto* metrics = new QWidget(content);
    metrics->setObjectName(QStringLiteral("task-details-metrics-card"));
    auto* rows = new QVBoxLayout(metrics);
    rows->setContentsMargins(12, 12, 12, 12);
    rows->setSpacing(10);
    // Each row on its own, so a wide choice in one row leaves the labels of the others their width.
    const auto addRow = [&](QWidget* value) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* label = new QLabel(metrics);
        label->setProperty(ThemeRole::property, QByteArray(ThemeRole::secondaryText));
        // A long label wraps rather than pushing its value past the panel's edge.
        label->setWordWrap(true);
        m_labels.push_back(label);
        value->setMinimumWidth(kShrunkValueWidth);
        row->addWidget(label, 1);
        row->addWidget(value, 0, Qt::AlignRight | Qt::AlignVCenter);
        rows->addLayout(row);
    };
    m_status = new QComboBox(metrics);
    m_status->setObjectName(QStringLiteral("task-details-status-dropdown"));
    m_category = new QComboBox(metrics);
    m_category->setObjectName(QStringLiteral("task-details-category-dropdown"));
    m_planned = new QComboBox(metrics);
    m_planned->setObjectName(QStringLiteral("task-details-planned-dropdown"));
    for (QComboBox* choice : {m_status, m_category, m_planned}) {
        // As wide as the shown choice, not the longest one; the list shows every choice in full.
        choice->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        choice->setMinimumWidth(kShrunkValueWidth);
    }
    m_plannedText = new QLabel(metrics);
    auto* planned = new QWidget(metrics);
    auto* plannedLayout = new QHBoxLayout(planned);
    plannedLayout->setContentsMargins(0, 0, 0, 0);
    plannedLayout->addWidget(m_planned);
    plannedLayout->addWidget(m_plannedText);
    m_tracked = new QLabel(metrics);
    m_focus = new QLabel(metrics);
    m_switches = new QLabel(metrics);
    // The values that are texts, not choices, take the look of the choices: a pill.
    for (QLabel* value : {m_plannedText, m_tracked, m_focus, m_switches})
        value->setObjectName(QStringLiteral("pill"));
    addRow(m_status);
    addRow(m_category);
    addRow(planned);
    addRow(m_tracked);
    addRow(m_focus);
    addRow(m_switches);
    column->addWidget(metrics);
    m_cards = {identity, metrics};

    connect(m_status, &QComboBox::activated, this, [this](int index) {
        if (!m_task || !m_controller)
            return;
        const TaskStatus picked = TaskStatus(TaskStatus::Value(m_status->itemData(index).toInt()));
        if (picked == m_task->statusEnum())
            return;
        if (picked == TaskStatus::completed)
            run(m_controller->complete(*m_task), QStringLiteral("Failed to complete the task"));
        else if (picked == TaskStatus::scheduled)
            run(m_controller->reopen(*m_task), QStringLiteral("Failed to reopen the task"));
        else
            run(m_controller->unschedule(*m_task), QStringLiteral("Failed to unschedule the task"));
    });
    connect(m_category, &QComboBox::activated, this, [this](int index) {
        if (!m_task || !m_controller)
            return;
        const std::shared_ptr<const Category> shown = TaskDetails::shownCategory(
            *m_task,
            m_controller->data().effectiveCategories ? &*m_controller->data().effectiveCategories : nullptr);
        const auto choices = TaskDetails::categoryChoices(m_controller->data().categories, shown);
        if (index < 0 || index >= int(choices.size()))
            return;
        run(m_controller->changeCategory(*m_task, choices[std::size_t(index)]),
            QStringLiteral("Failed to change the category"));
    });
    connect(m_planned, &QComboBox::activated, this, [this](int index) {
        if (!m_task || !m_controller)
            return;
        const qint64 minutes = m_planned->itemData(index).toLongLong();
        if (minutes == TaskDetails::plannedMinutes(*m_task))
            return;
        run(m_controller->changePlanned(*m_task, minutes),
            QStringLiteral("Failed to change the planned length"));
    });

    column->addSpacing(20);
    m_complete = new QPushButton(content);
    m_complete->setObjectName(QStringLiteral("task-details-complete-button"));
    m_complete->setMinimumWidth(kShrunkValueWidth);
    connect(m_complete, &QPushButton::clicked, this, [this] {
        if (m_task && m_controller)
            run(m_controller->complete(*m_task), QStringLiteral("Failed to complete the task"));
    });
    column->addWidget(m_complete);
    column->addSpacing(8);
    m_unschedule = new QPushButton(content);
    m_unschedule->setObjectName(QStringLiteral("task-details-unschedule-button"));
    m_unschedule->setProperty(ThemeRole::property, QByteArray(ThemeRole::outlined));
    m_unschedule->setMinimumWidth(kShrunkValueWidth);
    connect(m_unschedule, &QPushButton::clicked, this, [this] {
        if (m_task && m_controller)
            run(m_controller->unschedule(*m_task), QStringLiteral("Failed to unschedule the task"));
    });
    column->addWidget(m_unschedule);
    column->addStretch(1);
    return content;
}

void TaskDetailsPanel::setTheme(const AppTheme& theme) {
    m_theme = theme;
    // Without its cards there is nothing to restyle: they take the theme when they are built.
    if (!m_content)
        return;
    applyContentTheme();
    refresh();
}

void TaskDetailsPanel::applyContentTheme() {
    const AppTheme& theme = m_theme;
    for (QWidget* card : m_cards)
        card->setAttribute(Qt::WA_StyledBackground);
    // One sheet for the whole content, restyled once: the title without the inner margins of the
    // screen's boxed fields (a title as wide as the card shows whole, its start not scrolled away while
    // typing and its last letter not cut off), the cards, and the values as pills.
    m_content->setStyleSheet(
        QStringLiteral("QLineEdit#task-details-title { background: transparent; border: none; padding-left: 0px; "
                       "padding-right: 0px; font-size: 20px; font-weight: 700; }"
                       "QLabel#task-details-datetime { color: %1; padding: 4px 2px; }"
                       "#task-details-identity-card, #task-details-metrics-card { background: %2; "
                       "border-radius: 12px; }"
                       "QComboBox, QLabel#pill { background: %3; border: none; border-radius: 12px; "
                       "padding: 2px 10px; }")
            .arg(cssColor(theme.colors.onSurfaceVariant), cssColor(theme.colors.surfaceVariant),
                 cssColor(QColor::fromRgbF(theme.colors.surface.redF(), theme.colors.surface.greenF(),
                                           theme.colors.surface.blueF(), 0.5))));
    m_complete->setIcon(QIcon(ScreenIcon::pixmap(ScreenIcon::Kind::check, theme.colors.onPrimary, 16)));
    m_unschedule->setIcon(QIcon(ScreenIcon::pixmap(ScreenIcon::Kind::history, theme.colors.primary, 16)));
}

void TaskDetailsPanel::refresh() {
    if (!m_controller)
        return;
    const CalendarController::Data& data = m_controller->data();
    const std::optional<Task>& next = data.shownTask;
    const auto texts = t();
    m_empty->setText(texts->calendar.details_empty());
    if (!next) {
        // The field keeps what was typed; a task that comes back shows its own title.
        m_task.reset();
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    ensureContent();
    // A title is stored only by the user's Enter or by leaving the field, never by a refresh: another
    // task replaces the text, the same task keeps what is being typed, and an untouched field follows
    // the stored title (a rename from elsewhere shows, and a later Enter cannot undo it). While an
    // entered title is being stored, the field keeps it: a rebuild then may still carry the old one.
    const bool saving = next->id && m_titlesBeingSaved.contains(*next->id);
    if (!m_task || m_task->id != next->id || (!m_title->isModified() && !saving)) {
        m_title->setText(next->title);
        // A title longer than the field shows its beginning, not its end.
        m_title->setCursorPosition(0);
    }
    m_task = next;
    const Task& task = *m_task;
    m_stack->setCurrentIndex(1);

    const bool timed = TaskDetails::hasTimes(task);
    m_dateTime->setVisible(timed);
    if (timed)
        m_dateTime->setText(
            formatUsDate(*task.scheduledStart, QStringLiteral("dddd, d MMMM yyyy")) + QLatin1Char('\n') +
            formatUsTime(*task.scheduledStart, QStringLiteral("h:mm AP")) + QStringLiteral(" \u2013 ") +
            formatUsTime(*task.scheduledEnd, QStringLiteral("h:mm AP")));

    const QStringList labels{texts->calendar.status_label(),      texts->calendar.category_label(),
                             texts->calendar.planned_label(),     texts->calendar.tracked_label(),
                             texts->calendar.focus_score_label(), texts->calendar.switches_label()};
    AccessibleRoles::setReading(m_title, texts->calendar.task_title_label());
    AccessibleRoles::setReading(m_dateTime, m_dateTime->text().replace(QLatin1Char('\n'), QStringLiteral(", ")));
    AccessibleRoles::setChoiceName(m_status, labels[0]);
    AccessibleRoles::setChoiceName(m_category, labels[1]);
    AccessibleRoles::setChoiceName(m_planned, labels[2]);
    for (std::size_t i = 0; i < m_labels.size(); ++i) {
        m_labels[i]->setText(labels[int(i)]);
        // A short label keeps its line; the choice beside it gives way first.
        m_labels[i]->setMinimumWidth(
            std::min(m_labels[i]->fontMetrics().horizontalAdvance(labels[int(i)]) + 2, kUnbrokenLabelWidth));
    }

    std::vector<Choice> statuses;
    for (TaskStatus status : TaskDetails::statusChoices(task))
        statuses.push_back({TaskDetails::statusText(status), int(TaskStatus::Value(status)), {}, {}});
    fillChoice(m_status, statuses, 0);

    const EffectiveCategories* effective = data.effectiveCategories ? &*data.effectiveCategories : nullptr;
    const std::shared_ptr<const Category> shown = TaskDetails::shownCategory(task, effective);
    int selected = 0;
    const auto choices = TaskDetails::categoryChoices(data.categories, shown);
    std::vector<Choice> categories;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        const std::shared_ptr<const Category>& category = choices[i];
        if (!category) {
            categories.push_back({texts->calendar.category_none(), {}, {}, {}});
            continue;
        }
        const QColor colour = ChartDataHelper::getGroupColor(category.get());
        categories.push_back({category->displayName.isEmpty() ? texts->calendar.category_none() : category->displayName,
                              {}, colour.name(QColor::HexArgb), [colour] { return QIcon(dot(colour)); }});
        if (shown && category->id == shown->id)
            selected = int(i);
    }
    fillChoice(m_category, categories, selected);

    const bool editable = TaskDetails::plannedEditable(task);
    m_planned->setVisible(editable);
    m_plannedText->setVisible(!editable);
    m_plannedText->setText(TaskDetails::formatDuration(TaskDetails::plannedSeconds(task)));
    const qint64 current = TaskDetails::plannedMinutes(task);
    std::vector<Choice> durations;
    int chosen = 0;
    for (qint64 minutes : TaskDetails::plannedChoices(task)) {
        if (minutes == current)
            chosen = int(durations.size());
        durations.push_back({TaskDetails::formatDuration(minutes * 60), minutes, {}, {}});
    }
    fillChoice(m_planned, durations, chosen);

    const TaskDetails::Figures figures = TaskDetails::figures(task, data.sessions, effective, data.now);
    m_tracked->setText(TaskDetails::formatDuration(figures.trackedSeconds));
    m_focus->setText(QString::number(figures.focusScore));
    m_switches->setText(QString::number(figures.switchCount));

    m_complete->setText(texts->calendar.complete_button());
    m_complete->setVisible(task.statusEnum() != TaskStatus::completed);
    m_unschedule->setText(texts->calendar.unschedule_tooltip());
    m_unschedule->setVisible(task.scheduledStart.has_value());
}

bool TaskDetailsPanel::eventFilter(QObject* watched, QEvent* event) {
    if (!m_title)
        return QWidget::eventFilter(watched, event);
    if (watched == m_title && event->type() == QEvent::FocusIn)
        qApp->installEventFilter(this);
    else if (watched == m_title && event->type() == QEvent::FocusOut)
        qApp->removeEventFilter(this);
    else if (event->type() == QEvent::MouseButtonPress && m_title->hasFocus()) {
        auto* pressed = qobject_cast<QWidget*>(watched);
        if (pressed && pressed != m_title && !m_title->isAncestorOf(pressed) && pressed->window() == window())
            m_title->clearFocus();
    }
    return QWidget::eventFilter(watched, event);
}

void TaskDetailsPanel::run(QCoro::Task<void> action, const QString& what) {
    // The action holds what it needs; nothing of the panel is touched once it has started.
    fireAndForget(std::move(action), kTaskDetailsPanelTag, what);
}

void TaskDetailsPanel::submitTitle() {
    if (!m_task || !m_controller)
        return;
    // What was typed is settled: the field follows the stored title again.
    m_title->setModified(false);
    const TaskDetails::TitleSubmit outcome = TaskDetails::submitTitle(*m_task, m_title->text());
    if (outcome.outcome == TaskDetails::TitleSubmit::restore)
        m_title->setText(outcome.title);
    else if (outcome.outcome == TaskDetails::TitleSubmit::rename) {
        const QString taskId = m_task->id.value_or(QString());
        m_titlesBeingSaved.append(taskId);
        run(keepTitleIfNotStored(QPointer<TaskDetailsPanel>(this), taskId, outcome.title,
                                 m_controller->renameTask(*m_task, outcome.title)),
            QStringLiteral("Failed to rename the task"));
    }
}

QCoro::Task<void> TaskDetailsPanel::keepTitleIfNotStored(QPointer<TaskDetailsPanel> panel, QString taskId,
                                                         QString typed, QCoro::Task<void> rename) {
    std::exception_ptr failure;
    try {
        co_await std::move(rename);
    } catch (...) {
        failure = std::current_exception();
    }
    if (panel)
        panel->m_titlesBeingSaved.removeOne(taskId);
    if (!failure)
        co_return;
    // The screen said why; what was typed stays in the field, to be saved again.
    if (panel && panel->m_task && panel->m_task->id == taskId) {
        panel->m_title->setText(typed);
        panel->m_title->setModified(true);
    }
    std::rethrow_exception(failure);
}

void TaskDetailsPanel::editSchedule() {
    if (!m_task || !TaskDetails::hasTimes(*m_task))
        return;
    const Task task = *m_task;
    const DateTime start = *task.scheduledStart;
    const DateTime end = *task.scheduledEnd;
    // Each picker belongs to the panel, so a panel that is closed takes the rest of the chain with it.
    auto* datePicker = new DatePickerDialog(QDate(2000, 1, 1), QDate(2100, 1, 1),
                                            QDate(start.year(), start.month(), start.day()), this);
    datePicker->setAttribute(Qt::WA_DeleteOnClose);
    connect(datePicker, &DatePickerDialog::datePicked, this, [this, task, start, end](QDate date) {
        auto* startPicker = new TimePickerDialog(QTime(start.hour(), start.minute()), QString(), this);
        startPicker->setAttribute(Qt::WA_DeleteOnClose);
        connect(startPicker, &QDialog::accepted, this, [this, task, end, date, startPicker] {
            const QTime from = startPicker->time();
            auto* endPicker = new TimePickerDialog(QTime(end.hour(), end.minute()), QString(), this);
            endPicker->setAttribute(Qt::WA_DeleteOnClose);
            connect(endPicker, &QDialog::accepted, this, [this, task, date, from, endPicker] {
                const QTime to = endPicker->time();
                const TaskDetails::Schedule schedule =
                    TaskDetails::editedSchedule(date.year(), date.month(), date.day(), from.hour(),
                                                from.minute(), to.hour(), to.minute());
                if (m_controller)
                    run(m_controller->rescheduleTask(task, schedule.start, schedule.end),
                        QStringLiteral("Failed to reschedule the task"));
            });
            endPicker->open();
        });
        startPicker->open();
    });
    datePicker->open();
}
