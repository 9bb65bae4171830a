/*
 * Builds one tour step as a card and paints its background, while the shadow is only prepared for
 * whoever draws beneath it. The constructor does the one-time work: accessible names, a style
 * sheet for the labels and the button, and the column of bar, title, text and button. Dark or
 * light is fixed at that point, since the style sheet is built from the flag. shadow() and
 * shadowOrigin() belong together: both use the same margin, so the image drawn at that origin
 * lines up with the card.
 */
#include "widgets/tour_callout.h"

#include "ui/theme_applier.h"
#include "widgets/accessible_control.h"
#include "widgets/soft_shadow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The purple also colours the button, the focus borders, the card's outline and its shadow; the
// blue is used only in the accent bar.
const QColor kDeepPurple(0x67, 0x3A, 0xB7);
const QColor kBlue(0x44, 0x8A, 0xFF);

// The gradient bar above the title.
class AccentBar final : public QWidget {
  public:
    explicit AccentBar(QWidget* parent) : QWidget(parent) { setFixedSize(32, 3); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(0, 0, width(), 0);
        gradient.setColorAt(0, kDeepPurple);
        gradient.setColorAt(1, kBlue);
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawRoundedRect(QRectF(rect()), 2, 2);
    }
};

} // namespace

QColor TourCallout::cardColor(bool isDark) {
    return isDark ? QColor(0x1E, 0x1E, 0x2E) : QColor(Qt::white);
}
QColor TourCallout::titleColor(bool isDark) {
    return isDark ? QColor(Qt::white) : QColor(0, 0, 0, 0xDD);
}
// Translucent white or black, about 60 % and 54 % opaque, so the text takes on some of the card's
// colour.
QColor TourCallout::bodyColor(bool isDark) {
    return isDark ? QColor(255, 255, 255, 0x99) : QColor(0, 0, 0, 0x8A);
}

// Focus must not shift the layout. The title always has a 2px border, transparent until focused,
// and the focused button trades padding for its border: 2 + 6 equals the usual 8, and 2 + 14 the
// usual 16. `onNext` may be empty; it is moved into the click handler, which owns it from then on.
TourCallout::TourCallout(const QString& title, const QString& body, bool isDark, std::function<void()> onNext,
                         QWidget* parent)
    : QWidget(parent), m_isDark(isDark) {
    setObjectName(QStringLiteral("tour-callout"));
    setMaximumWidth(kMaxWidth);
    // A step is a dialog to assistive technology, known by its title and described by its text: both are
    // heard as the keyboard comes into it.
    AccessibleRoles::setRole(this, QAccessible::Dialog);
    setAccessibleName(title);
    setAccessibleDescription(body);
    // Fixed colours of the tour's own, whatever the application's style sheet says.
    setStyleSheet(
        QStringLiteral("QLabel { background: transparent; border: none; }"
                       "QLabel#tour-callout-title { color: %1; font-size: 15px; font-weight: 700;"
                       " border: 2px solid transparent; border-radius: 4px; }"
                       "QLabel#tour-callout-title:focus { border-color: %4; }"
                       "QLabel#tour-callout-body { color: %2; font-size: 12px; }"
                       "QPushButton { background-color: %3; color: %4; border: none; border-radius: 8px;"
                       " padding: 8px 16px; font-size: 12px; font-weight: 700; }"
                       "QPushButton:hover { background-color: %5; }"
                       "QPushButton:focus { border: 2px solid %4; padding: 6px 14px; }")
            .arg(cssColor(titleColor(isDark)), cssColor(bodyColor(isDark)),
                 cssColor(withAlpha(kDeepPurple, 0.15)), cssColor(kDeepPurple),
                 cssColor(withAlpha(kDeepPurple, 0.25))));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(0);
    layout->addWidget(new AccentBar(this));
    layout->addSpacing(10);
    auto* titleLabel = m_title = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("tour-callout-title"));
    titleLabel->setWordWrap(true);
    // Plain text, so a title with angle brackets shows as written and is not read as markup.
    titleLabel->setTextFormat(Qt::PlainText);
    // A heading known by its text that holds the focus: it presses nothing, so Enter and Space there
    // do nothing; Escape still reaches the tour.
    AccessibleRoles::setRole(titleLabel, QAccessible::Heading);
    titleLabel->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(titleLabel);
    layout->addSpacing(8);
    auto* bodyLabel = new QLabel(this);
    bodyLabel->setObjectName(QStringLiteral("tour-callout-body"));
    bodyLabel->setWordWrap(true);
    // Rich text is used for the line height alone. The body is therefore escaped before it goes
    // into the markup: "a < b" must reach the reader as typed.
    bodyLabel->setTextFormat(Qt::RichText);
    bodyLabel->setText(
        QStringLiteral("<div style=\"line-height: 145%;\">%1</div>").arg(body.toHtmlEscaped()));
    layout->addWidget(bodyLabel);
    layout->addSpacing(16);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* next = m_next = new QPushButton(QStringLiteral("Next →"), this);
    next->setObjectName(QStringLiteral("tour-callout-next"));
    next->setCursor(Qt::PointingHandCursor);
    connect(next, &QPushButton::clicked, this, [onNext = std::move(onNext)] {
        if (onNext)
            onNext();
    });
    row->addWidget(next);
    layout->addLayout(row);
}

// The cached image is kept while its pixel size matches the card plus a margin on each side, times
// the device pixel ratio. A 280 by 160 card with a margin of 30 at ratio 2 needs 680 by 440. A
// resize or a move to a screen with another ratio therefore makes a new one. The reference points
// at the member, so a later call may replace what it refers to.
const QImage& TourCallout::shadow() {
    const qreal dpr = devicePixelRatioF();
    const int margin = softShadowMargin(kShadowBlur, kShadowSpread);
    if (m_shadow.isNull() || m_shadow.size() != (size() + QSize(2 * margin, 2 * margin)) * dpr)
        m_shadow = softShadow(size(), kRadius, kShadowSpread, kShadowBlur, withAlpha(kDeepPurple, 0.25), dpr);
    return m_shadow;
}

QPoint TourCallout::shadowOrigin() const {
    const int margin = softShadowMargin(kShadowBlur, kShadowSpread);
    // pos() is already in the parent's coordinates; the margin moves it up and left, as the shadow
    // starts outside the card.
    return pos() - QPoint(margin, margin);
}

void TourCallout::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(withAlpha(kDeepPurple, 0.4), 1));
    painter.setBrush(cardColor(m_isDark));
    // The inset of half a pixel puts the 1-wide outline on whole pixels and keeps it inside the
    // widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}
