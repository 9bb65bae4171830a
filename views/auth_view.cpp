/*
 * Builds the sign-in and sign-up card once in the constructor and leaves its changing content to
 * retranslate(), which sets texts, icons and menu ticks and then places the parts. User actions go
 * to the controller, a child of the view; its signals come back to retranslate() for a new
 * language and to updateMode() for a switch between signing in and registering. The backdrop and
 * the language button are in no layout, so layoutOverlay() positions them after a resize, a layout
 * request or new texts. Palette and style changes run retranslate() too, because the icons and the
 * link colour are fixed when they are made.
 */
#include "views/auth_view.h"

#include "i18n/locale_settings.h"
#include "i18n/native_language_name.h"
#include "i18n/translations.h"
#include "platform/async/fire_and_forget.h"
#include "ui/theme_applier.h"
#include "views/email_auth_form_view.h"
#include "widgets/accessible_control.h"
#include "widgets/card_backdrop.h"
#include "widgets/frosted_card.h"
#include "widgets/screen_icon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kCardWidth = 420;

// The logo tile: a rounded square in a gradient with a white timer.
QPixmap logoTile(const QColor& accent, qreal ratio) {
    const int size = 40;
    // The pixmap holds size times ratio device pixels, and the ratio set on it keeps the painting
    // in logical units: at ratio 2 it has 80 by 80 pixels but is still drawn on as 40 by 40.
    QPixmap tile(QSize(size, size) * ratio);
    tile.setDevicePixelRatio(ratio);
    // A new pixmap starts with undefined content, which would show in the corners outside the
    // rounded shape.
    tile.fill(Qt::transparent);
    QPainter p(&tile);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, size, size);
    gradient.setColorAt(0, accent);
    gradient.setColorAt(1, QColor("#8b5cf6"));
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, size, size), 11, 11);
    p.fillPath(shape, gradient);
    // The timer is centred across (9 + 22 + 9 = 40) and sits one unit above the middle, with 8
    // above it and 10 below.
    ScreenIcon::paint(p, QRectF(9, 8, 22, 22), ScreenIcon::Kind::timer, Qt::white);
    return tile;
}

QFrame* dividerLine(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setProperty(ThemeRole::property, QByteArray(ThemeRole::divider));
    line->setFixedHeight(1);
    line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return line;
}

// Rich text knows no palette roles: the link colour is written out.
QString agreementHtml(const std::vector<SignupAgreement::Piece>& pieces, const QColor& linkColour) {
    QString html;
    for (const auto& piece : pieces) {
        const QString text = piece.text.toHtmlEscaped();
        // The three-argument arg() fills the places in one pass. Chained calls would take a "%3"
        // inside an address for a place of their own.
        if (piece.isLink())
            html += QStringLiteral("<a href=\"%1\" style=\"font-weight:700; text-decoration:underline; "
                                   "color:%2;\">%3</a>")
                        .arg(piece.url->toHtmlEscaped(), linkColour.name(), text);
        else
            html += text;
    }
    return html;
}

} // namespace

AuthView::AuthView(AuthController::Dependencies dependencies, QWidget* parent)
    : QWidget(parent), m_controller(new AuthController(std::move(dependencies), this)) {
    setObjectName(QStringLiteral("authView"));
    m_backdrop = new CardBackdrop(DecorativeBackground::Direction::vertical, QMargins(24, 56, 24, 32), this);
    FrostedCard* card = m_backdrop->card();
    card->setObjectName(QStringLiteral("authCard"));
    card->setFixedWidth(kCardWidth);

    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(32, 32, 32, 28);
    column->setSpacing(14);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    m_logo = new QLabel(card);
    m_title = new QLabel(card);
    m_title->setObjectName(QStringLiteral("auth.title"));
    AccessibleRoles::setRole(m_title, QAccessible::Heading); // the screen's title: a screen reader's way in
    m_title->setStyleSheet(QStringLiteral("font-size: 24px; font-weight: 800; letter-spacing: 3px;"));
    titleRow->addStretch();
    titleRow->addWidget(m_logo);
    titleRow->addWidget(m_title);
    titleRow->addStretch();
    column->addLayout(titleRow);
    column->addSpacing(8);

    m_form = new EmailAuthFormView(m_controller->form(), card);
    column->addWidget(m_form);

    m_agreement = new QLabel(card);
    m_agreement->setObjectName(QStringLiteral("auth.signup_agreement"));
    m_agreement->setProperty(ThemeRole::property, QByteArray(ThemeRole::secondaryText));
    m_agreement->setStyleSheet(QStringLiteral("font-size: 12px;"));
    m_agreement->setAlignment(Qt::AlignCenter);
    m_agreement->setWordWrap(true);
    m_agreement->setTextFormat(Qt::RichText);
    m_agreement->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // QLabel emits linkActivated only while it does not open links itself; the controller gets the
    // address that way.
    m_agreement->setOpenExternalLinks(false);
    connect(m_agreement, &QLabel::linkActivated, this,
            [this](const QString& url) { m_controller->openLink(url); });
    column->addWidget(m_agreement);

    auto* orRow = new QHBoxLayout;
    orRow->setSpacing(10);
    m_orContinue = new QLabel(card);
    m_orContinue->setObjectName(QStringLiteral("auth.or_continue"));
    m_orContinue->setProperty(ThemeRole::property, QByteArray(ThemeRole::secondaryText));
    m_orContinue->setStyleSheet(QStringLiteral("font-size: 12px;"));
    // Equal stretch on both lines keeps the caption between them in the middle.
    orRow->addWidget(dividerLine(card), 1, Qt::AlignVCenter);
    orRow->addWidget(m_orContinue);
    orRow->addWidget(dividerLine(card), 1, Qt::AlignVCenter);
    column->addLayout(orRow);

    m_google = new QPushButton(card);
    m_google->setObjectName(QStringLiteral("auth.google_btn"));
    m_google->setProperty(ThemeRole::property, QByteArray(ThemeRole::outlined));
    m_google->setMinimumHeight(44);
    m_google->setCursor(Qt::PointingHandCursor);
    m_google->setIconSize(QSize(20, 20));
    connect(m_google, &QPushButton::clicked, this,
            [this] { fireAndForget(m_controller->signInWithGoogle(), AuthController::kTag); });
    column->addWidget(m_google);

    // A child of the view and not of the card, as it stands in the screen's corner.
    m_language = new QToolButton(this);
    m_language->setObjectName(QStringLiteral("auth.language_tooltip"));
    m_language->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_language->setPopupMode(QToolButton::InstantPopup);
    m_language->setCursor(Qt::PointingHandCursor);
    m_language->setIconSize(QSize(18, 18));
    // With the focus the border grows from 1 to 2 and the padding shrinks by 1, so the button
    // keeps its size: 1 + 12 and 2 + 11 are both 13.
    m_language->setStyleSheet(
        QStringLiteral("QToolButton { padding: 6px 12px; border-radius: 15px; min-height: 18px; "
                       "background: palette(base); border: 1px solid palette(mid); }"
                       "QToolButton:focus { border: 2px solid palette(highlight); padding: 5px 11px; }"
                       "QToolButton::menu-indicator { image: none; width: 0; }"));
    m_languageMenu = new QMenu(m_language);
    // The entries follow the order of AppLocale::values(); retranslate() relies on it when it
    // compares an entry's position with the locale's index.
    for (AppLocale locale : AppLocale::values()) {
        QAction* entry = m_languageMenu->addAction(nativeLanguageName(locale));
        entry->setObjectName(QStringLiteral("auth.language.") + locale.languageCode());
        entry->setCheckable(true);
        connect(entry, &QAction::triggered, this, [this, locale] { m_controller->chooseLocale(locale); });
    }
    m_language->setMenu(m_languageMenu);

    // A new language rebuilds the texts once the change has settled (the menu may still be open).
    connect(m_controller, &AuthController::localeChanged, this, &AuthView::retranslate, Qt::QueuedConnection);
    connect(m_controller, &AuthController::signInModeChanged, this, &AuthView::updateMode);
    // Both calls need the parts made above. They give the screen its first texts and mode, since
    // the connections hear only what changes from here on.
    retranslate();
    updateMode();
}

void AuthView::retranslate() {
    const auto texts = t();
    const QColor accent = palette().color(QPalette::Highlight);
    m_logo->setPixmap(logoTile(accent, devicePixelRatioF()));
    m_title->setText(texts->auth.title());
    m_agreement->setText(agreementHtml(m_controller->agreementPieces(), accent));
    m_orContinue->setText(texts->auth.or_continue());
    m_google->setText(texts->auth.google_btn());
    m_google->setIcon(
        QIcon(ScreenIcon::pixmap(ScreenIcon::Kind::google, Qt::black, 20, devicePixelRatioF())));

    const AppLocale current = m_controller->currentLocale();
    m_language->setToolTip(texts->auth.language_tooltip());
    m_language->setText(nativeLanguageName(current));
    m_language->setIcon(QIcon(ScreenIcon::pixmap(
        ScreenIcon::Kind::globe, palette().color(QPalette::WindowText), 18, devicePixelRatioF())));
    const QList<QAction*> entries = m_languageMenu->actions();
    // setChecked() does not emit triggered, so setting the ticks does not choose a language again.
    for (int i = 0; i < entries.size(); ++i)
        entries[i]->setChecked(i == current.index());
    m_form->refresh(); // the password messages follow the language
    // A new language name changes the width the button needs.
    layoutOverlay();
}

void AuthView::updateMode() {
    m_agreement->setVisible(!m_controller->isSignIn());
}

void AuthView::layoutOverlay() {
    m_backdrop->setGeometry(rect());
    // The style sheet's padding is not in the tool button's size hint: make room for it.
    const QSize hint = m_language->sizeHint();
    // The size is worked out from the text, the icon, 2 * 12 of side padding and 12 to spare: a
    // text 60 wide gives 60 + 18 + 24 + 12 = 114. The larger of this and the hint is used.
    const int needed = m_language->fontMetrics().horizontalAdvance(m_language->text()) +
                       m_language->iconSize().width() + 2 * 12 + 12;
    m_language->resize(std::max(hint.width(), needed), std::max(hint.height(), 32));
    // Needs the width set just before, as the button is placed 20 from the right edge.
    m_language->move(width() - m_language->width() - 20, 16);
    // The backdrop covers the whole view, so the button has to lie above it to be seen and
    // clicked.
    m_language->raise();
}

// The null test covers a layout request that comes before the button is made; the backdrop, which
// layoutOverlay() also uses, is made earlier than the button.
bool AuthView::event(QEvent* event) {
    // The language button is placed by hand: follow its size when its text or style changes.
    if (event->type() == QEvent::LayoutRequest && m_language)
        layoutOverlay();
    return QWidget::event(event);
}

void AuthView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutOverlay();
}

void AuthView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Icons are drawn in the palette's colours.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        if (m_title)
            retranslate();
}
