/*
 * Builds one task's card once, in the constructor, from the task and its options: a frame holds a
 * row of status icon, text column and, where the options call for it, a badge. After that only
 * colours and fonts change, through setTheme, which the constructor also calls so that the chip
 * has usable looks before a caller supplies a theme. Frame, text lines and icon paint themselves
 * from fields that setTheme fills, while the badge is a label with a style sheet. Text is cut at
 * paint time, so a resize needs no extra work.
 */
#include "widgets/task_chip.h"

#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "widgets/accessible_control.h"
#include "widgets/screen_icon.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Not taken from the theme: setTheme changes only the grey of an unfinished icon.
const QColor kDoneGreen(0x10, 0xac, 0x84);

} // namespace

// The outer box (the focus ring while selected) around the card.
class TaskChip::Frame : public QWidget {
  public:
    using QWidget::QWidget;
    bool selected = false;
    QColor ring{0x3b, 0x82, 0xf6};
    QColor fill{Qt::white};
    QColor border{Qt::lightGray};

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A 2 pixel pen straddles its path, so an inset of 1 keeps the whole stroke inside: at
        // width 100 the path runs from 1 to 99 and the ring covers 0 to 100.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (selected) {
            p.setPen(QPen(ring, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box, 8, 8);
        }
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        // The card is inset by 1 + 3 = 4 pixels whether selected or not, so selecting a task never
        // shifts or resizes it.
        p.drawRoundedRect(box.adjusted(3, 3, -3, -3), 6, 6);
    }
};

// One line of text, cut with an ellipsis to the width it gets.
class TaskChip::Line : public QWidget {
  public:
    Line(QString text, QWidget* parent) : QWidget(parent), m_text(std::move(text)) {
        // The ignored width lets the layout make the line narrower than its text; the height comes
        // from setLook.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    void setLook(const QColor& color, int pixelSize, bool bold, bool struck) {
        m_color = color;
        QFont f = font();
        f.setPixelSize(pixelSize);
        f.setBold(bold);
        f.setStrikeOut(struck);
        m_font = f;
        // The line offers no size hint of its own, so this height, taken from the font, is what
        // reserves its room in the column.
        setFixedHeight(QFontMetrics(f).height());
        update();
    }
    QString shownText() const { return elided(m_text, m_font, width()); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(m_font);
        p.setPen(m_color);
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
    }

  private:
    QString m_text;
    QColor m_color{Qt::black};
    QFont m_font;
};

namespace {

// The status icon: a filled green check when done, an empty grey circle otherwise. Assistive technology
// reads it as the check box "Completed", checked when done; a tap on it is the chip's tap.
class StatusIcon : public AccessibleControl {
  public:
    StatusIcon(bool done, QWidget* parent) : AccessibleControl(QAccessible::CheckBox, parent), m_done(done) {
        setFixedSize(18, 18);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(t()->calendar.status_completed());
        setAccessibleChecked(done);
    }
    QColor grey{Qt::gray};

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        ScreenIcon::paint(p, QRectF(rect()),
                          m_done ? ScreenIcon::Kind::checkCircleFilled : ScreenIcon::Kind::circleOutline,
                          m_done ? kDoneGreen : grey);
    }

  private:
    bool m_done;
};

} // namespace

TaskChip::TaskChip(Task task, Options options, QWidget* parent)
    : QWidget(parent), m_task(std::move(task)), m_options(std::move(options)), m_ring(new Frame(this)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    outer->addWidget(m_ring);
    m_ring->selected = m_options.isSelected;
    if (m_options.isSelected)
        m_ring->setObjectName(QStringLiteral("backlog-task-focus-ring-") + m_task.id.value_or(QString()));

    auto* row = new QHBoxLayout(m_ring);
    // Measured from the frame, whose card starts 4 pixels in: the content sits 10 pixels from the
    // card's sides and 6 from its top and bottom.
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(10);
    m_icon = new StatusIcon(m_options.isCompleted, m_ring);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new Line(m_task.title, m_ring);
    texts->addWidget(m_title);
    if (m_options.subtitle) {
        m_subtitle = new Line(*m_options.subtitle, m_ring);
        texts->addWidget(m_subtitle);
    }
    // The texts take all the width that the icon and badge leave.
    row->addLayout(texts, 1);
    if (!m_options.isCompleted && m_options.copyCount > 0) {
        const auto tr = t();
        m_badge = new QLabel(tr->calendar.scheduled_copies_badge(m_options.copyCount), m_ring);
        m_badge->setObjectName(QStringLiteral("backlog-copy-badge-") + m_task.id.value_or(QString()));
        m_badge->setToolTip(tr->calendar.scheduled_copies_tooltip(m_options.copyCount));
        row->addWidget(m_badge, 0, Qt::AlignVCenter);
    }
    // Comes last because it reaches into the title, icon and any subtitle or badge, and gives the
    // text lines their height.
    setTheme(AppTheme{});
}

void TaskChip::setTheme(const AppTheme& theme) {
    const bool dark = theme.brightness() == Brightness::dark;
    const QColor text = theme.textColor.isValid() ? theme.textColor : QColor(Qt::black);
    const QColor muted =
        theme.colors.onSurfaceVariant.isValid() ? theme.colors.onSurfaceVariant : QColor(Qt::gray);
    // Unlike the other colours, an invalid primary leaves the ring as it was, at first the frame's
    // own blue.
    if (theme.colors.primary.isValid())
        m_ring->ring = theme.colors.primary;
    m_ring->fill =
        theme.cardColor.isValid() ? theme.cardColor : QColor(dark ? QColor(0x1f, 0x24, 0x2c) : Qt::white);
    m_ring->border = theme.dividerColor.isValid() ? theme.dividerColor : QColor(Qt::lightGray);
    // The cast holds because the constructor alone sets m_icon, and to a StatusIcon.
    static_cast<StatusIcon*>(m_icon)->grey = muted;
    m_title->setLook(m_options.isCompleted ? muted : text, 13, true, m_options.isCompleted);
    if (m_subtitle)
        m_subtitle->setLook(muted, 11, false, false);
    if (m_badge) {
        const QColor pill = theme.colors.primaryContainer.isValid() ? theme.colors.primaryContainer
                                                                    : QColor(0xdb, 0xe4, 0xff);
        const QColor onPill =
            theme.colors.onPrimaryContainer.isValid() ? theme.colors.onPrimaryContainer : QColor(Qt::black);
        // HexArgb keeps the alpha: half-transparent white is written as #80ffffff.
        m_badge->setStyleSheet(
            QStringLiteral("QLabel { background: %1; color: %2; border-radius: 9px; padding: 1px 8px;"
                           " font-size: 11px; font-weight: 700; }")
                .arg(pill.name(QColor::HexArgb), onPill.name(QColor::HexArgb)));
    }
    // Setting the colour fields schedules no paint; updating the frame repaints it and the icon
    // lying on it.
    m_ring->update();
}

QWidget* TaskChip::ring() const {
    return m_ring;
}

QString TaskChip::elided(const QString& text, const QFont& font, int width) {
    // A negative width counts as 0; text that fits comes back unchanged.
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, std::max(0, width));
}
