/*
 * Builds one card per category row of the controller and hands each choice or reset back to it
 * without waiting for the result. The controller's changed signal, a new theme and a new language
 * all end in rebuildRows, which replaces the old cards with ones made from the controller's
 * current rows. While the tab is hidden that work is only noted in a flag, and showEvent makes up
 * for it. The click handlers leave the cards alone: a card shows a new state only once it has been
 * rebuilt.
 */
#include "views/categories_classification_tab.h"

#include "controllers/categories/category_classification_controller.h"
#include "controllers/categories/category_color.h"
#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "platform/async/fire_and_forget.h"
#include "ui/theme_applier.h"
#include "views/categories_tab_body.h"
#include "widgets/category_dot.h"
#include "widgets/load_state_stack.h"
#include "widgets/segmented_choice.h"
#include "widgets/tinted_icon.h"
#include "widgets/transparent_scroll_area.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kCategoriesClassificationTabTag = QStringLiteral("CategoriesView");

// The order is a contract. Segment i is selected through int(row.shown) and turned back into a
// value through kCategoryClassifications[i], so these labels, that enum and that array must agree
// position by position.
QStringList classificationLabels() {
    const auto texts = t();
    return {texts->categories.classification_focus(), texts->categories.classification_work(),
            texts->categories.classification_neutral(), texts->categories.classification_distraction()};
}

} // namespace

CategoryClassificationTab::CategoryClassificationTab(CategoryClassificationController* controller,
                                                     QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("categories-classification-hint"));
    m_hint->setWordWrap(true);
    m_hint->setStyleSheet(QStringLiteral("font-size: 12px;"));
    m_hint->setProperty(ThemeRole::property, QByteArray(ThemeRole::secondaryText));
    layout->addWidget(m_hint);

    auto* scroll = new TransparentScrollArea;
    scroll->setObjectName(QStringLiteral("categories-tab-content"));
    m_rows = new QWidget;
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 8, 0);
    m_rowsLayout->setSpacing(8);
    // Takes up the free height below the cards so that they stay packed at the top. It has to
    // remain the last item, as rebuildRows inserts in front of it.
    m_rowsLayout->addStretch();
    scroll->setContent(m_rows);
    m_body = new LoadStateStack(scroll, this);
    layout->addWidget(m_body, 1);

    connect(controller, &CategoryClassificationController::changed, this,
            &CategoryClassificationTab::rebuildRows);
    // Comes last because it goes through rebuildRows, which needs the members set above. The tab
    // isn't visible yet, so this sets the hint and leaves the rows marked as outdated.
    retranslate();
}

// The cards have to be rebuilt, not just repainted: the tinted reset icon and the selector's
// colours are fixed from m_theme when a card is made.
void CategoryClassificationTab::setTheme(const AppTheme& theme) {
    m_theme = theme;
    m_body->setSpinnerColor(theme.colors.primary);
    rebuildRows();
}

void CategoryClassificationTab::retranslate() {
    m_hint->setText(t()->categories.classification_hint());
    rebuildRows();
}

void CategoryClassificationTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt already counts the widget as visible inside its show event, so rebuildRows gets past its
    // own visibility check here.
    if (m_rowsOutdated)
        rebuildRows();
}

void CategoryClassificationTab::rebuildRows() {
    // A row is a handful of widgets: hidden, the tab builds them once when shown, not on every change.
    if (!isVisible()) {
        m_rowsOutdated = true;
        return;
    }
    // Cleared even if the load state ends the build just below. In that case the rows in place
    // stay untouched until the next change, theme or language calls this again.
    m_rowsOutdated = false;
    if (!showTabLoadState(*m_body, m_controller->loadState()))
        return;
    // A choice rebuilds the rows, the focused one among them: focus stays on the same control.
    QWidget* focused = window()->focusWidget();
    // Object names carry the category id, so a name such as "category-classification-selector-7"
    // finds the same control in the new card. Focus isn't restored if that control has no name or
    // is gone, like the reset button of a row that no longer has a setting.
    const QString focusedName = focused && m_rows->isAncestorOf(focused) ? focused->objectName() : QString();
    removeRowsLater(*m_rowsLayout, 1); // the trailing stretch stays
    for (int i = 0; i < int(m_controller->rows().size()); ++i) {
        QWidget* row = buildRow(i);
        // Only the stretch is left in the layout at this point, so position i is always in front
        // of it: three rows land at 0, 1 and 2 and the stretch ends up at 3.
        m_rowsLayout->insertWidget(i, row);
        if (QWidget* again = focusedName.isEmpty() ? nullptr : row->findChild<QWidget*>(focusedName))
            again->setFocus(Qt::OtherFocusReason);
    }
}

// The index must be valid for the controller's rows, and the row's category must have an id, since
// neither is checked. The card is made without a parent and gets one when rebuildRows puts it in
// the layout.
QWidget* CategoryClassificationTab::buildRow(int index) {
    const CategoryClassificationController::Row& row = m_controller->rows()[index];
    const qint64 id = *row.category.id;
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("category-classification-%1").arg(id));
    card->setProperty(ThemeRole::property, QByteArray(ThemeRole::card));
    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(16, 10, 12, 10);
    layout->setSpacing(10);

    auto* dot = new QLabel(card);
    dot->setPixmap(categoryDotIcon(parseHexColor(row.category.colorHex), 10).pixmap(10, 10));
    layout->addWidget(dot);
    auto* name = new QLabel(row.category.displayName, card);
    // Shows the name literally. By default a QLabel would render a name that looks like markup as
    // rich text.
    name->setTextFormat(Qt::PlainText);
    name->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 600;"));
    layout->addWidget(name, 1);

    if (row.setting) {
        auto* reset = new QToolButton(card);
        reset->setObjectName(QStringLiteral("category-reset-%1").arg(id));
        reset->setToolTip(t()->categories.classification_reset_tooltip());
        reset->setIcon(QIcon(
            tintedIcon(QStringLiteral("restart"), 18, m_theme.colors.onSurfaceVariant, devicePixelRatioF())));
        reset->setAutoRaise(true);
        reset->setCursor(Qt::PointingHandCursor);
        reset->setStyleSheet(
            QStringLiteral("QToolButton { border: none; background: transparent; padding: 4px; }"));
        // The setting is copied into the handler because row refers into the controller's list,
        // which may have changed by the time of the click.
        connect(reset, &QToolButton::clicked, this, [this, setting = *row.setting] {
            fireAndForget(m_controller->resetClassification(setting), kCategoriesClassificationTabTag,
                          QStringLiteral("Reset failed"));
        });
        layout->addWidget(reset);
    }

    auto* selector = new SegmentedChoice(classificationLabels(), card);
    selector->setObjectName(QStringLiteral("category-classification-selector-%1").arg(id));
    selector->setColors(m_theme.colors.primary, m_theme.textColor, m_theme.dividerColor, 8);
    selector->setSelected(int(row.shown));
    selector->setAccessibleName(row.category.displayName);
    QStringList names;
    // Each segment is named with its category, for example "Reading: Work", so that a screen
    // reader tells apart the same four choices repeated on every card.
    for (const QString& label : classificationLabels())
        names << row.category.displayName + QStringLiteral(": ") + label;
    selector->setSegmentNames(names);
    // The setting goes along as an optional, empty when the user has none for this category. The
    // choice indexes the array unchecked, which relies on the selector having exactly the segments
    // of classificationLabels.
    connect(selector, &SegmentedChoice::chosen, this,
            [this, category = row.category, setting = row.setting](int choice) {
                fireAndForget(
                    m_controller->updateClassification(category, setting, kCategoryClassifications[choice]),
                    kCategoriesClassificationTabTag, QStringLiteral("Saving the classification failed"));
            });
    layout->addWidget(selector);
    ThemeApplier::decorate(card, m_theme);
    return card;
}
