/*
 * Covers the window with a dimmed backdrop and a sheet at its lower edge that shows one session
 * and lets the user file it under another category. The controller holds the state: its changed
 * signal runs update(), which reads that state anew and chooses what the picker area shows, while
 * the picker and the save button only call into the controller. Its saved signal closes the panel
 * and then shows a toast. The panel is a plain child widget and not a window, so it follows the
 * window's size, keeps Tab inside and returns the focus by its own code.
 */
#include "views/session_detail_panel.h"

#include "controllers/categories/category_color.h"
#include "i18n/translations.h"
#include "platform/async/fire_and_forget.h"
#include "ui/theme_applier.h"
#include "widgets/accessible_control.h"
#include "widgets/category_dot.h"
#include "widgets/chart_transition.h"
#include "widgets/circular_spinner.h"
#include "widgets/screen_icon.h"
#include "widgets/tinted_icon.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const QString kSessionDetailPanelTag = QStringLiteral("SessionDetailPanel");
// The action label's colours: amber for a session without a category, purple for one that is being
// reclassified. The leading FF is the alpha, so both are opaque.
const QColor kAmber = QColor::fromRgba(0xFFFFAB00);
const QColor kAccentPurple = QColor::fromRgba(0xFFB388FF);

// The sheet: rounded top corners on the theme's surface.
class Sheet : public QWidget {
  public:
    Sheet(const AppTheme& theme, QWidget* parent) : QWidget(parent), m_theme(theme) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_theme.colors.surface);
        // The rectangle reaches 20 px below the widget, as far as the corner radius, so the lower
        // corners are clipped away and the sheet ends straight. At a height of 400 it is drawn
        // down to 420, and the curves lie between the two.
        p.drawRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 20), 20, 20);
        QColor handle = m_theme.textColor;
        handle.setAlphaF(0.2f);
        p.setBrush(handle);
        // A centred bar of 40 by 4 px: at a width of 800 it runs from x 380 to 420. It ends at y
        // 14, above the content, which starts at the layout's top margin of 28.
        p.drawRoundedRect(QRectF(width() / 2.0 - 20, 10, 40, 4), 2, 2);
    }

  private:
    AppTheme m_theme;
};

// The text column takes the stretch, so the icon keeps its size. The caller adds its cards with
// equal stretch, which makes them share the row.
QWidget* metricCard(QWidget* parent, ScreenIcon::Kind icon, const QString& label, const QString& value,
                    const AppTheme& theme) {
    auto* card = new QFrame(parent);
    card->setProperty(ThemeRole::property, QByteArray(ThemeRole::card));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    auto* iconLabel = new QLabel(card);
    iconLabel->setPixmap(ScreenIcon::pixmap(icon, theme.colors.primary, 22, card->devicePixelRatioF()));
    row->addWidget(iconLabel);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* labelText = new QLabel(label, card);
    labelText->setProperty(ThemeRole::property, QByteArray(ThemeRole::secondaryText));
    auto* valueText = new QLabel(value, card);
    valueText->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 700;"));
    texts->addWidget(labelText);
    texts->addWidget(valueText);
    row->addLayout(texts, 1);
    return card;
}

} // namespace

// Takes over the controller, which from here on lives and dies with the panel. The panel deletes
// itself after close(), so the returned pointer must not be used beyond that.
SessionDetailPanel* SessionDetailPanel::open(SessionDetailController* controller, const AppTheme& theme,
                                             QWidget* window) {
    // Read before the panel takes the focus below; close() gives it back to this widget.
    QWidget* opener = QApplication::focusWidget();
    auto* panel = new SessionDetailPanel(controller, theme, window);
    panel->m_opener = opener;
    panel->show();
    panel->raise();
    // The first control: the category picker once it shows, else the close button.
    QWidget* first = panel->m_picker->isVisibleTo(panel) ? static_cast<QWidget*>(panel->m_picker)
                                                         : panel->m_closeButton;
    first->setFocus(Qt::PopupFocusReason);
    return panel;
}

SessionDetailPanel::SessionDetailPanel(SessionDetailController* controller, const AppTheme& theme,
                                       QWidget* window)
    : QWidget(window), m_controller(controller), m_theme(theme), m_sheet(new Sheet(theme, this)) {
    PaintedItemsAccessible::install();
    setObjectName(kKey);
    // Its controls take the focus; the backdrop itself is no Tab stop.
    setFocusPolicy(Qt::NoFocus);
    // The panel owns the controller from here on: the slots below can use it without a check, and
    // both are deleted together.
    m_controller->setParent(this);
    setGeometry(window->rect());
    // No layout manages the panel inside the window, so its size follows only through this filter
    // (see eventFilter).
    window->installEventFilter(this);

    const auto texts = m_controller->context().texts();
    auto* layout = new QVBoxLayout(m_sheet);
    layout->setContentsMargins(28, 28, 28, 24);
    layout->setSpacing(12);

    auto* titleRow = new QHBoxLayout;
    auto* title = new QLabel(m_controller->titleText(), m_sheet);
    title->setObjectName(QStringLiteral("session-detail-title"));
    title->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: 800;"));
    // An explicit minimum replaces the label's own, which is the width of the whole text. A long
    // title is then cut off instead of pushing the close button out of the sheet.
    title->setMinimumWidth(40);
    titleRow->addWidget(title, 1);
    // Drawn as an icon: a glyph of the text font may be missing from the system's fonts.
    auto* closeButton = new QPushButton(m_sheet);
    closeButton->setIcon(QIcon(tintedIcon(QStringLiteral("close"), 18, theme.textColor, devicePixelRatioF())));
    closeButton->setIconSize(QSize(18, 18));
    m_closeButton = closeButton;
    closeButton->setObjectName(kCloseKey);
    closeButton->setAccessibleName(texts->dashboard.close());
    closeButton->setToolTip(texts->dashboard.close());
    closeButton->setFocusPolicy(Qt::StrongFocus);
    closeButton->setFlat(true);
    closeButton->setCursor(Qt::PointingHandCursor);
    closeButton->setFixedSize(32, 32);
    closeButton->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; border: none; color: %1; "
                       "font-size: 18px; border-radius: 16px; }"
                       "QPushButton:hover { background: %2; }"
                       "QPushButton:focus { border: 2px solid %3; }")
            .arg(cssColor(theme.textColor), cssColor(withAlpha(theme.textColor, 0.08)),
                 cssColor(theme.colors.primary)));
    titleRow->addWidget(closeButton);
    layout->addLayout(titleRow);
    if (const auto windowTitle = m_controller->windowTitleText()) {
        auto* subtitle = new QLabel(*windowTitle, m_sheet);
        subtitle->setObjectName(QStringLiteral("session-detail-window-title"));
        subtitle->setProperty(ThemeRole::property, QByteArray(ThemeRole::secondaryText));
        subtitle->setWordWrap(true);
        // Room for two wrapped lines: with a line spacing of 16 px the limit is 34 px, and further
        // lines are cut off.
        subtitle->setMaximumHeight(subtitle->fontMetrics().lineSpacing() * 2 + 2);
        layout->addWidget(subtitle);
    }

    auto* metrics = new QHBoxLayout;
    metrics->setSpacing(12);
    metrics->addWidget(metricCard(m_sheet, ScreenIcon::Kind::clock, texts->dashboard.duration(),
                                  m_controller->durationText(), theme),
                       1);
    metrics->addWidget(metricCard(m_sheet, ScreenIcon::Kind::schedule, texts->dashboard.time_range(),
                                  m_controller->timeRangeText(), theme),
                       1);
    layout->addLayout(metrics);

    auto* classification = new QLabel(texts->dashboard.classification(), m_sheet);
    classification->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 700;"));
    layout->addWidget(classification);
    auto* current = new QFrame(m_sheet);
    current->setObjectName(QStringLiteral("session-current-category"));
    current->setProperty(ThemeRole::property, QByteArray(ThemeRole::card));
    auto* currentRow = new QHBoxLayout(current);
    currentRow->setContentsMargins(14, 10, 14, 10);
    auto* currentDot = new QLabel(current);
    currentDot->setPixmap(categoryDotIcon(m_controller->currentCategoryColor(), 10).pixmap(QSize(10, 10)));
    currentRow->addWidget(currentDot);
    currentRow->addWidget(new QLabel(m_controller->currentCategoryName(), current), 1);
    layout->addWidget(current);

    const bool uncategorized = m_controller->isUncategorized();
    m_actionLabel = new QLabel(uncategorized ? texts->dashboard.uncategorized_activity()
                                             : texts->dashboard.reclassify_activity(),
                               m_sheet);
    m_actionLabel->setStyleSheet(
        QStringLiteral("font-weight: 700; color: %1;").arg(cssColor(uncategorized ? kAmber : kAccentPurple)));
    layout->addWidget(m_actionLabel);

    // Three pages share one place: a message for a failed load, the picker, and the spinner.
    // update() chooses between them.
    m_pickerStack = new QStackedWidget(m_sheet);
    m_pickerMessage = new QLabel(m_pickerStack);
    m_pickerMessage->setWordWrap(true);
    m_picker = new QComboBox(m_pickerStack);
    m_picker->setObjectName(kPickerKey);
    m_picker->setPlaceholderText(texts->dashboard.select_category_hint());
    // Read by what it chooses, also while no category is chosen yet.
    AccessibleRoles::setChoiceName(m_picker, texts->dashboard.select_category_hint());
    m_picker->setMinimumHeight(40);
    // While the categories load: a spinner in the picker's place.
    auto* loadingBox = new QWidget(m_pickerStack);
    auto* loadingRow = new QHBoxLayout(loadingBox);
    loadingRow->setContentsMargins(0, 0, 0, 0);
    m_pickerLoading = new CircularSpinner(loadingBox);
    m_pickerLoading->setObjectName(QStringLiteral("session-picker-loading"));
    m_pickerLoading->setFixedSize(24, 24);
    m_pickerLoading->setStrokeWidth(2.5);
    m_pickerLoading->setColor(theme.colors.primary);
    loadingRow->addWidget(m_pickerLoading, 0, Qt::AlignCenter);
    m_pickerStack->addWidget(m_pickerMessage);
    m_pickerStack->addWidget(m_picker);
    m_pickerStack->addWidget(loadingBox);
    // The same height for all pages, because the sheet is measured only in placeSheet(), which
    // does not run when the page changes.
    m_pickerStack->setFixedHeight(44);
    layout->addWidget(m_pickerStack);

    m_save = new QPushButton(texts->dashboard.save_apply_rule(), m_sheet);
    m_save->setObjectName(kSaveKey);
    m_save->setMinimumHeight(44);
    m_save->setCursor(Qt::PointingHandCursor);
    layout->addWidget(m_save);

    setAccessibleName(m_controller->titleText());
    connect(closeButton, &QPushButton::clicked, this, &SessionDetailPanel::close);
    // activated comes only from a choice of the user, unlike currentIndexChanged. The
    // setCurrentIndex calls in rebuildPicker() and update() therefore do not return to the
    // controller as new choices.
    connect(m_picker, &QComboBox::activated, m_controller, &SessionDetailController::selectCategory);
    connect(m_save, &QPushButton::clicked, this, [this] {
        fireAndForget(m_controller->save(), kSessionDetailPanelTag,
                      QStringLiteral("Saving the session's rule failed"));
    });
    connect(m_controller, &SessionDetailController::changed, this, &SessionDetailPanel::update);
    connect(m_controller, &SessionDetailController::saved, this, [this](const QString& message) {
        // A copy, so the toast after close() does not depend on the controller, which goes away
        // with the panel.
        const ScreenContext context = m_controller->context();
        close();
        context.showToast(AppToastVariant::success, message);
    });
    ThemeApplier::decorate(this, theme);
    // The changed signal reports only later changes, so the state at opening is drawn here. The
    // sheet is placed last, since its height comes from the finished content.
    update();
    placeSheet();
}

// Hides QWidget::close() for calls made through this class, so no close event is involved: the
// panel is hidden and then deleted.
void SessionDetailPanel::close() {
    // The focus goes back before the panel hides, so it does not wander to the next control behind.
    if (m_opener && m_opener->isVisible() && isAncestorOf(QApplication::focusWidget()))
        m_opener->setFocus(Qt::OtherFocusReason);
    hide();
    // Deferred, because the call can come from the close button's click, the controller's saved
    // signal or the panel's own mouse and key handlers, which still have to return.
    deleteLater();
}

// QWidget passes a child's Tab up to its parent, so the keys of the sheet's controls arrive here
// too.
bool SessionDetailPanel::focusNextPrevChild(bool next) {
    // Tab moves between the panel's own controls only, never to the page behind the backdrop.
    QWidget* focused = QApplication::focusWidget();
    // With the focus outside the panel, or nowhere, the search starts from the panel itself.
    if (!isAncestorOf(focused))
        focused = this;
    // The focus chain is a ring through the window's widgets, so the loop ends at its starting
    // point at the latest. Widgets behind the backdrop, hidden pages of the picker area and
    // disabled buttons are passed over: with Save disabled, Tab from the picker comes round to the
    // close button.
    QWidget* candidate = focused;
    do {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
    } while (candidate != focused && !(isAncestorOf(candidate) && candidate->isVisible() &&
                                       candidate->isEnabled() && candidate->focusPolicy() & Qt::TabFocus));
    if (candidate != focused)
        candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // True even when nothing else can take the focus; it marks the key as handled, so the search
    // does not go on outside the panel.
    return true;
}

// Refills the box only when the controller holds another list, told by its address. Other changes,
// such as a save starting, leave the rows alone.
void SessionDetailPanel::rebuildPicker() {
    const std::vector<Category>* list = m_controller->categories().valueOrNull();
    if (list == m_pickerSource)
        return;
    m_pickerSource = list;
    m_picker->clear();
    if (!list)
        return;
    for (const Category& category : *list)
        m_picker->addItem(categoryMenuIcon(parseHexColor(category.colorHex)), category.displayName);
    // No row is chosen after a refill, which lets the placeholder show; update() then restores the
    // picked category, if there is one.
    m_picker->setCurrentIndex(-1);
}

// Brings the picker area and the save button in line with the controller. It can run at any time
// after the constructor has built the widgets, as it reads the whole state anew.
void SessionDetailPanel::update() {
    const AsyncValue<std::vector<Category>>& categories = m_controller->categories();
    // An error counts only once nothing is loading any more. During a retry the spinner shows when
    // there is no list yet, and the picker stays when there is one.
    const bool failed = categories.hasError() && !categories.isLoading();
    if (failed) {
        m_pickerMessage->setText(m_controller->context().texts()->dashboard.error(categories.errorText()));
        m_pickerStack->setCurrentWidget(m_pickerMessage);
    } else if (!categories.hasValue()) {
        // The stack's page is the box around the spinner, not the spinner itself, hence the
        // parent.
        m_pickerStack->setCurrentWidget(m_pickerLoading->parentWidget());
    } else {
        rebuildPicker();
        // The choice stays on the category picked, also when the list was read again.
        const auto& selected = m_controller->selectedCategory();
        if (selected) {
            // Looked up by name, because a list read again may have its rows in another order.
            // When the name is gone the result is -1 and the box is left as it is.
            const int at = m_picker->findText(selected->displayName);
            if (at >= 0 && m_picker->currentIndex() != at)
                m_picker->setCurrentIndex(at);
        }
        m_pickerStack->setCurrentWidget(m_picker);
    }
    // Disabled while a save runs, so a second press cannot store a second rule.
    m_save->setEnabled(m_controller->canSave());
    // Locked as well, so the choice cannot change under a running save.
    m_picker->setEnabled(!m_controller->isSaving());
    // Asks Qt for a repaint. The qualifier is needed: a bare update() would call this method again
    // without end.
    QWidget::update();
}

void SessionDetailPanel::placeSheet() {
    // The sheet takes the full width and the height its content asks for, and sits on the lower
    // edge: in a panel 800 px high, a sheet of 420 starts at y 380.
    const int height = m_sheet->sizeHint().height();
    m_sheet->setGeometry(0, this->height() - height, width(), height);
}

bool SessionDetailPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) {
        // The resize event arrives when the window already has its new size, so its rect can be
        // used at once. The panel must be resized first, since placeSheet() measures against it.
        setGeometry(parentWidget()->rect());
        placeSheet();
    }
    // The base class does not swallow the event, so the window still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void SessionDetailPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Black at 128 of 255, about half opaque, so the page behind stays visible. The sheet is a
    // child and is painted over it afterwards.
    p.fillRect(rect(), QColor(0, 0, 0, 128));
}

void SessionDetailPanel::mousePressEvent(QMouseEvent* event) {
    // Presses that the sheet's labels and gaps do not handle also travel up to the panel, so the
    // position decides: only one on the backdrop closes it. Either way the press ends here and
    // does not reach the page behind.
    if (!m_sheet->geometry().contains(event->position().toPoint()))
        close();
}

void SessionDetailPanel::keyPressEvent(QKeyEvent* event) {
    // Escape gets here from a focused control that leaves the key unhandled. Other keys go to the
    // base class, which ignores them and so lets them travel on to the window.
    if (event->key() == Qt::Key_Escape)
        close();
    else
        QWidget::keyPressEvent(event);
}
