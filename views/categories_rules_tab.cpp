#include "views/categories_rules_tab.h"

#include "controllers/categories/category_color.h"
#include "controllers/categories/rules_controller.h"
#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "platform/async/fire_and_forget.h"
#include "ui/dialog_frame.h"
#include "ui/theme_applier.h"
#include "views/categories_tab_body.h"
#include "views/rule_override_dialog.h"
#include "widgets/category_dot.h"
#include "widgets/load_state_stack.h"
#include "widgets/tinted_icon.h"
#include "widgets/transparent_scroll_area.h"

#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kCategoriesRulesTabTag = QStringLiteral("CategoriesView");
constexpr double kOverriddenOpacity = 0.45;

// A small rounded label: the priority badge, the "Overridden" badge, a criterion chip.
QLabel* pill(const QString& text, const QColor& color, double fillOpacity, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background-color: %2; border-radius: 6px; "
                                        "padding: 2px 8px; font-size: 11px; font-weight: 700; }")
                             .arg(cssColor(color), cssColor(withAlpha(color, fillOpacity))));
    return label;
}

} // namespace

RulesTab::RulesTab(RulesController* controller, QWidget* parent) : QWidget(parent), m_controller(controller) {
    setObjectName(QStringLiteral("rules-tab-content"));
    auto* content = new QWidget;
    auto* columns = new QHBoxLayout(content);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(24);

    auto* formScroll = new TransparentScrollArea;
    formScroll->setObjectName(QStringLiteral("rules-form"));
    formScroll->setContent(buildForm());
    columns->addWidget(formScroll, 4);

    auto* listScroll = new TransparentScrollArea;
    listScroll->setObjectName(QStringLiteral("rules-lists"));
    m_lists = new QWidget;
    m_listsLayout = new QVBoxLayout(m_lists);
    m_listsLayout->setContentsMargins(0, 0, 8, 0);
    m_listsLayout->setSpacing(8);
    listScroll->setContent(m_lists);
    columns->addWidget(listScroll, 6);

    m_body = new LoadStateStack(content, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_body);

    connect(controller, &RulesController::changed, this, &RulesTab::syncLists);
    connect(controller, &RulesController::formChanged, this, &RulesTab::syncForm);
    retranslate();
}

QLineEdit* RulesTab::addField(QVBoxLayout* layout, const QString& objectName, QLabel** caption) {
    *caption = new QLabel;
    (*caption)->setProperty(ThemeRole::property, QByteArray(ThemeRole::secondaryText));
    layout->addWidget(*caption);
    auto* field = new QLineEdit;
    field->setObjectName(objectName);
    field->setMinimumHeight(40);
    layout->addWidget(field);
    layout->addSpacing(6);
    return field;
}

QLabel* RulesTab::addError(QVBoxLayout* layout, const QString& objectName, int lines) {
    auto* error = new QLabel;
    error->setObjectName(objectName);
    error->setProperty(ThemeRole::property, QByteArray(ThemeRole::errorText));
    error->setWordWrap(true);
    error->setTextFormat(Qt::PlainText);
    reserveErrorLine(error, lines);
    error->hide();
    layout->addWidget(error);
    return error;
}

QWidget* RulesTab::buildForm() {
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("rule-form-card"));
    card->setProperty(ThemeRole::property, QByteArray(ThemeRole::card));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(4);

    auto* headingRow = new QHBoxLayout;
    m_headingIcon = new QLabel;
    headingRow->addWidget(m_headingIcon);
    m_heading = new QLabel;
    m_heading->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700;"));
    headingRow->addWidget(m_heading, 1);
    layout->addLayout(headingRow);
    layout->addSpacing(12);

    m_appName = addField(layout, QStringLiteral("rule-app-name-field"), &m_appCaption);
    m_urlDomain = addField(layout, QStringLiteral("rule-url-domain-field"), &m_domainCaption);
    m_regex = addField(layout, QStringLiteral("rule-window-regex-field"), &m_regexCaption);
    m_regexError = addError(layout, QStringLiteral("rule-regex-error"), 3); // a pattern's problem takes three

    m_targetCaption = new QLabel;
    m_targetCaption->setProperty(ThemeRole::property, QByteArray(ThemeRole::secondaryText));
    layout->addWidget(m_targetCaption);
    m_target = new QComboBox;
    m_target->setObjectName(QStringLiteral("rule-target-category"));
    m_target->setMinimumHeight(40);
    // The field padding of the looks with deep fields leaves a 40 px choice less than a line of text
    // (its descenders cut off); the text is centred in the height instead.
    m_target->setStyleSheet(QStringLiteral("QComboBox { padding-top: 0px; padding-bottom: 0px; }"));
    layout->addWidget(m_target);
    m_categoryError = addError(layout, QStringLiteral("rule-category-error"), 1);
    layout->addSpacing(16);

    m_create = new QPushButton;
    m_create->setObjectName(QStringLiteral("rule-create-button"));
    m_create->setMinimumHeight(44);
    m_create->setCursor(Qt::PointingHandCursor);
    layout->addWidget(m_create);

    connect(m_appName, &QLineEdit::textEdited, m_controller, &RulesController::setAppName);
    connect(m_urlDomain, &QLineEdit::textEdited, m_controller, &RulesController::setUrlDomain);
    connect(m_regex, &QLineEdit::textEdited, m_controller, &RulesController::setWindowTitleRegex);
    connect(m_target, &QComboBox::activated, m_controller, &RulesController::selectTargetCategory);
    connect(m_create, &QPushButton::clicked, this, [this] {
        fireAndForget(m_controller->submitRuleForm(), kCategoriesRulesTabTag,
                      QStringLiteral("Creating the rule failed"));
    });

    auto* holder = new QWidget;
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->addWidget(card);
    holderLayout->addStretch();
    return holder;
}

void RulesTab::setTheme(const AppTheme& theme) {
    m_theme = theme;
    m_body->setSpinnerColor(theme.colors.primary);
    m_headingIcon->setPixmap(
        tintedIcon(QStringLiteral("playlist_add"), 22, theme.colors.primary, devicePixelRatioF()));
    m_boxItems.clear(); // the dots are drawn again
    syncLists();
}

void RulesTab::retranslate() {
    const auto texts = t();
    m_heading->setText(texts->categories.add_rule());
    m_appCaption->setText(texts->categories.app_name_label());
    m_domainCaption->setText(texts->categories.url_domain_label());
    m_regexCaption->setText(texts->categories.window_regex_label());
    m_targetCaption->setText(texts->categories.target_category());
    m_target->setPlaceholderText(texts->categories.target_category());
    m_create->setText(texts->categories.create_rule_btn());
    syncForm();
    syncLists();
}

void RulesTab::syncCategoryBox() {
    QStringList items;
    for (const Category& category : m_controller->categories())
        items << category.displayName + u'\n' + category.colorHex;
    const QSignalBlocker block(m_target);
    // Unchanged choices stay as they are, so a refresh does not close an open list.
    if (items != m_boxItems) {
        m_boxItems = items;
        m_target->clear();
        for (const Category& category : m_controller->categories())
            m_target->addItem(categoryMenuIcon(parseHexColor(category.colorHex)), category.displayName);
    }
    m_target->setCurrentIndex(m_controller->targetCategoryIndex());
}

void RulesTab::syncForm() {
    // Only what the controller changed (a cleared form): typing is never overwritten while it happens.
    for (auto [field, text] :
         {std::pair{m_appName, m_controller->appName()}, std::pair{m_urlDomain, m_controller->urlDomain()},
          std::pair{m_regex, m_controller->windowTitleRegex()}})
        if (field->text() != text)
            field->setText(text);
    if (m_target->currentIndex() != m_controller->targetCategoryIndex())
        m_target->setCurrentIndex(m_controller->targetCategoryIndex());
    m_regexError->setText(m_controller->regexError());
    m_regexError->setVisible(!m_controller->regexError().isEmpty());
    m_categoryError->setText(m_controller->categoryError());
    m_categoryError->setVisible(!m_controller->categoryError().isEmpty());
}

QLabel* RulesTab::caption(const QString& text) {
    auto* label = new QLabel(text);
    label->setProperty(ThemeRole::property, QByteArray(ThemeRole::secondaryText));
    label->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 700; letter-spacing: 1px;"));
    return label;
}

QLabel* RulesTab::emptyText(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setProperty(ThemeRole::property, QByteArray(ThemeRole::secondaryText));
    label->setContentsMargins(4, 4, 4, 12);
    return label;
}

void RulesTab::syncLists() {
    if (!showTabLoadState(*m_body, m_controller->loadState()))
        return;
    // A refresh may have renamed or recoloured a category as well as added one.
    syncCategoryBox();
    m_lists->setUpdatesEnabled(false);
    removeRowsLater(*m_listsLayout);
    const auto texts = t();
    QLabel* ownCaption = caption(m_controller->ownCaption());
    ownCaption->setObjectName(QStringLiteral("rules-own-caption"));
    m_listsLayout->addWidget(ownCaption);
    for (const RuleRow& row : m_controller->ownRows())
        m_listsLayout->addWidget(buildRow(row));
    if (m_controller->ownRows().empty())
        m_listsLayout->addWidget(emptyText(texts->categories.no_custom_overrides()));
    m_listsLayout->addSpacing(16);
    QLabel* defaultCaption = caption(m_controller->defaultCaption());
    defaultCaption->setObjectName(QStringLiteral("rules-default-caption"));
    m_listsLayout->addWidget(defaultCaption);
    for (const RuleRow& row : m_controller->defaultRows())
        m_listsLayout->addWidget(buildRow(row));
    if (m_controller->defaultRows().empty())
        m_listsLayout->addWidget(emptyText(texts->categories.no_system_taxonomy()));
    m_listsLayout->addStretch();
    m_lists->setUpdatesEnabled(true);
}

QWidget* RulesTab::buildRow(const RuleRow& row) {
    const auto texts = t();
    const QString id = row.rule.id.value_or(QString());
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("rule-row-") + id);
    card->setProperty(ThemeRole::property, QByteArray(ThemeRole::card));
    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(14, 10, 10, 10);
    layout->setSpacing(12);
    layout->addWidget(pill(row.priorityBadge, m_theme.colors.primary, 0.12, card), 0, Qt::AlignTop);

    auto* text = new QVBoxLayout;
    text->setSpacing(6);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    auto* dot = new QLabel(card);
    dot->setPixmap(categoryDotIcon(row.categoryColor, 8).pixmap(8, 8));
    head->addWidget(dot);
    auto* name = new QLabel(row.categoryName, card);
    name->setObjectName(QStringLiteral("rule-category"));
    name->setTextFormat(Qt::PlainText);
    name->setStyleSheet(
        QStringLiteral("QLabel { color: %1; font-size: 14px; font-weight: 600; %2 }")
            .arg(cssColor(row.categoryColor),
                 row.overridden ? QStringLiteral("text-decoration: line-through;") : QString()));
    head->addWidget(name);
    if (row.overridden)
        head->addWidget(pill(texts->categories.overridden(), m_theme.colors.onSurfaceVariant, 0.12, card));
    head->addStretch();
    text->addLayout(head);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    for (const QString& criterion : row.criteria)
        chips->addWidget(pill(criterion, m_theme.colors.onSurfaceVariant, 0.10, card));
    chips->addStretch();
    text->addLayout(chips);
    layout->addLayout(text, 1);

    if (row.own || !row.overridden) {
        auto* button = new QToolButton(card);
        button->setObjectName((row.own ? QStringLiteral("rule-delete-") : QStringLiteral("rule-override-")) +
                              id);
        button->setToolTip(row.own ? texts->categories.delete_tooltip()
                                   : texts->categories.override_tooltip());
        button->setIcon(
            QIcon(tintedIcon(row.own ? QStringLiteral("delete") : QStringLiteral("edit"), 18,
                             row.own ? m_theme.colors.error : m_theme.colors.primary, devicePixelRatioF())));
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(
            QStringLiteral("QToolButton { border: none; background: transparent; padding: 6px; }"));
        if (row.own)
            connect(button, &QToolButton::clicked, this, [this, rule = row.rule] {
                fireAndForget(m_controller->deleteRule(rule), kCategoriesRulesTabTag,
                              QStringLiteral("Deleting the rule failed"));
            });
        else
            connect(button, &QToolButton::clicked, this, [this, row] { openOverrideDialog(row); });
        layout->addWidget(button, 0, Qt::AlignVCenter);
    }
    if (row.overridden) {
        auto* faded = new QGraphicsOpacityEffect(card);
        faded->setOpacity(kOverriddenOpacity);
        card->setGraphicsEffect(faded);
    }
    return card;
}

RuleOverrideDialog* RulesTab::overrideDialog() const {
    return m_dialog;
}

void RulesTab::openOverrideDialog(const RuleRow& row) {
    if (m_dialog)
        return;
    m_dialog =
        new RuleOverrideDialog(row.rule, m_controller->categories(), m_controller->context(), m_theme, this);
    m_dialog->open();
}
