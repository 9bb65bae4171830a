/*
 * Lays out a form that shows the criteria of one tracking rule and lets the user pick a category
 * for it. Everything is built in the constructor, and the dialog keeps no state of its own: the
 * criteria, the category list and the selection come from the controller, and a change of the box
 * goes back to it as a row number. Save only starts the controller's work; it is the controller's
 * saved signal that closes the dialog, so a save that does not report leaves it open.
 */
#include "views/rule_override_dialog.h"

#include "controllers/categories/category_color.h"
#include "controllers/categories/rule_override_controller.h"
#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "platform/async/fire_and_forget.h"
#include "ui/dialog_frame.h"
#include "ui/theme_applier.h"
#include "widgets/accessible_control.h"
#include "widgets/category_dot.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

RuleOverrideDialog::RuleOverrideDialog(TrackingRule defaultRule, std::vector<Category> categories,
                                       CategoriesScreenContext context, const AppTheme& theme,
                                       QWidget* parent)
    : QDialog(parent), m_controller(new RuleOverrideController(std::move(defaultRule), std::move(categories),
                                                               std::move(context), this)),
      m_box(new QComboBox(this)) {
    const auto texts = t();
    setObjectName(QStringLiteral("rule-override-dialog"));
    // Both accept() and reject() delete the dialog through this flag, and the controller and the
    // widgets go with it as its children. A pointer to the dialog must not be kept past its
    // closing.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(texts->categories.override_title());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(10);

    auto* title = new QLabel(texts->categories.override_title(), this);
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 700;"));
    layout->addWidget(title);
    auto* subtitle = new QLabel(texts->categories.override_subtitle(), this);
    subtitle->setProperty(ThemeRole::property, QByteArray(ThemeRole::secondaryText));
    layout->addWidget(subtitle);
    for (const QString& line : m_controller->criteriaLines()) {
        auto* label = new QLabel(line, this);
        label->setStyleSheet(QStringLiteral("font-weight: 700;"));
        // Without this the label would guess the format, and a criterion that looks like markup
        // would be rendered instead of shown as written.
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(label);
    }

    layout->addSpacing(8);
    auto* boxLabel = new QLabel(texts->categories.override_new_category(), this);
    boxLabel->setBuddy(m_box);
    layout->addWidget(boxLabel);
    m_box->setObjectName(QStringLiteral("rule-override-category"));
    // Known by its label first, then by the category chosen.
    AccessibleRoles::setChoiceName(m_box, boxLabel->text());
    m_box->setMinimumWidth(420 - 48); // the dialog takes its width from its content
    m_box->setPlaceholderText(texts->categories.override_new_category());
    // Read back from the controller, because the constructor's own parameter has been moved into
    // it. The rows keep the order of that list, so row 2 is the controller's category at index 2.
    for (const Category& category : m_controller->categories())
        m_box->addItem(categoryMenuIcon(parseHexColor(category.colorHex)), category.displayName);
    // Filled and preselected before the connect below, so neither step comes back to the
    // controller as a choice of the user.
    m_box->setCurrentIndex(m_controller->selectedIndex());
    layout->addWidget(m_box);
    connect(m_box, &QComboBox::currentIndexChanged, m_controller, &RuleOverrideController::select);

    layout->addSpacing(12);
    auto* actions = new QHBoxLayout;
    actions->addStretch();
    auto* cancel = new QPushButton(texts->categories.cancel(), this);
    cancel->setObjectName(QStringLiteral("rule-override-cancel"));
    cancel->setProperty(ThemeRole::property, QByteArray(ThemeRole::outlined));
    auto* save = new QPushButton(texts->categories.override_save(), this);
    save->setObjectName(QStringLiteral("rule-override-save"));
    // In a dialog a focused push button becomes the default one unless this is off, so Enter stays
    // with Save.
    cancel->setAutoDefault(false);
    save->setDefault(true);
    actions->addWidget(cancel);
    actions->addWidget(save);
    layout->addLayout(actions);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, [this] {
        fireAndForget(m_controller->save(), QStringLiteral("CategoriesView"),
                      QStringLiteral("Override failed"));
    });
    connect(m_controller, &RuleOverrideController::saved, this, &QDialog::accept);
    ThemeApplier::decorate(this, theme);
    fixDialogFrame(this);
}
