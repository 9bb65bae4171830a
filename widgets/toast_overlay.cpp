#include "widgets/toast_overlay.h"

#include "services/toast/toast_controller.h"
#include "widgets/accessible_control.h"
#include "widgets/tinted_icon.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

ToastOverlay::ToastOverlay(ToastController* controller, QWidget* host)
    : QWidget(host), m_controller(controller), m_host(host), m_icon(new QLabel(this)),
      m_message(new QLabel(this)), m_action(new QPushButton(this)) {
    setObjectName(QStringLiteral("app-toast"));
    setAttribute(Qt::WA_StyledBackground, false);
    // Its own colours win over the application's style sheet: the toast looks the same in every theme.
    setStyleSheet(
        QStringLiteral("QLabel { color: #ffffff; font-size: 13px; background: transparent; border: none; }"
                       "QPushButton { background: transparent; color: #FFD740; border: none;"
                       " padding: 6px 8px; font-size: 13px; font-weight: 600; }"
                       "QPushButton:hover { background: rgba(255, 215, 64, 30); border-radius: 6px; }"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 12, 12);
    layout->setSpacing(12);
    m_icon->setFixedSize(20, 20);
    m_message->setObjectName(QStringLiteral("app-toast-message"));
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_action->setObjectName(QStringLiteral("app-toast-action"));
    m_action->setCursor(Qt::PointingHandCursor);
    layout->addWidget(m_icon, 0, Qt::AlignVCenter);
    layout->addWidget(m_message, 1);
    layout->addWidget(m_action, 0, Qt::AlignVCenter);
    connect(m_action, &QPushButton::clicked, this, [this] {
        if (m_controller)
            m_controller->pressAction();
    });
    // A notice heard by a screen reader as it comes, as an alert read by its message.
    AccessibleRoles::setRole(this, QAccessible::AlertMessage);
    connect(controller, &ToastController::changed, this, &ToastOverlay::follow);
    // The toast keeps clear of the control the keyboard is on, wherever the focus goes while it shows.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        followCurrentRow(qobject_cast<QAbstractItemView*>(now));
        if (!isHidden())
            place();
    });
    host->installEventFilter(this);
    follow();
}

ToastOverlay::~ToastOverlay() {
    // Its own buttons give up the focus as they go: it no longer follows the focus by then.
    disconnect(qApp, nullptr, this, nullptr);
    QObject::disconnect(m_rowFollow);
}

QColor ToastOverlay::backgroundOf(AppToastVariant variant) {
    switch (variant) {
    case AppToastVariant::success:
        return QColor(0x2E, 0x7D, 0x32);
    case AppToastVariant::error:
        return QColor(0xC6, 0x28, 0x28);
    case AppToastVariant::info:
        break;
    }
    return QColor(0x32, 0x32, 0x36);
}

QString ToastOverlay::iconOf(AppToastVariant variant) {
    switch (variant) {
    case AppToastVariant::success:
        return QStringLiteral("check_circle");
    case AppToastVariant::error:
        return QStringLiteral("error");
    case AppToastVariant::info:
        break;
    }
    return QStringLiteral("info");
}

void ToastOverlay::follow() {
    const auto& toast = m_controller ? m_controller->current() : std::optional<ToastRequest>();
    if (!toast) {
        hide();
        return;
    }
    m_variant = toast->variant;
    m_icon->setPixmap(tintedIcon(iconOf(m_variant), 20, Qt::white, devicePixelRatioF()));
    m_message->setText(toast->message);
    setAccessibleName(toast->message);
    m_action->setVisible(toast->actionLabel.has_value());
    m_action->setText(toast->actionLabel.value_or(QString()));
    place();
    // Each toast appears anew, even one replacing another: a screen reader tells an alert as it shows.
    hide();
    show();
    raise();
    update();
    AccessibleRoles::raiseAlert(this);
}

QRect ToastOverlay::focusedRect() const {
    QWidget* focused = QApplication::focusWidget();
    if (!focused || focused == this || isAncestorOf(focused) || !m_host->isAncestorOf(focused))
        return {};
    // In a list the keyboard is on one row, not on the whole list.
    if (auto* view = qobject_cast<QAbstractItemView*>(focused); view && view->currentIndex().isValid()) {
        const QRect row = view->visualRect(view->currentIndex()).intersected(view->viewport()->rect());
        return QRect(view->viewport()->mapTo(m_host, row.topLeft()), row.size());
    }
    return QRect(focused->mapTo(m_host, QPoint(0, 0)), focused->size());
}

void ToastOverlay::followCurrentRow(QAbstractItemView* view) {
    QObject::disconnect(m_rowFollow);
    if (view && view->selectionModel())
        m_rowFollow = connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
            if (!isHidden())
                place();
        });
}

void ToastOverlay::place() {
    const int width = std::min(kWidth, std::max(0, m_host->width() - 2 * kBottomMargin));
    const int height = layout()->hasHeightForWidth() ? layout()->heightForWidth(width) : sizeHint().height();
    const int left = (m_host->width() - width) / 2;
    QRect where(left, m_host->height() - kBottomMargin - height, width, height);
    // Over the bottom of the window, unless the focused control is there: then over its top.
    if (where.intersects(focusedRect()))
        where.moveTop(kBottomMargin);
    setGeometry(where);
}

bool ToastOverlay::eventFilter(QObject* watched, QEvent* event) {
    // Not isVisible(): a toast shown before the window is first laid out belongs to a hidden host, and
    // must still follow the host's first real size.
    if (watched == m_host && event->type() == QEvent::Resize && !isHidden())
        place();
    return QWidget::eventFilter(watched, event);
}

void ToastOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(backgroundOf(m_variant));
    painter.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
}
