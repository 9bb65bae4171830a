#include "widgets/resizable_sidebar.h"

#include <QHBoxLayout>
#include <QMouseEvent>

#include <algorithm>

// Paints nothing; shows the resize cursor and turns horizontal drags into widths.
class ResizableSidebar::Handle : public QWidget {
  public:
    explicit Handle(ResizableSidebar* owner) : QWidget(owner), m_owner(owner) {
        setFixedWidth(kHandleWidth);
        setCursor(Qt::SizeHorCursor);
    }

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton)
            return;
        m_dragging = true;
        m_startWidth = m_owner->m_width;
        m_startX = event->globalPosition().x();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!m_dragging)
            return;
        const Options& o = m_owner->m_options;
        const double width = dragWidth(m_startWidth, m_startX, event->globalPosition().x(), o.handleEdge,
                                       o.minWidth, o.maxWidth);
        if (m_owner->m_onWidthChanged)
            m_owner->m_onWidthChanged(width);
    }
    void mouseReleaseEvent(QMouseEvent*) override { m_dragging = false; }

  private:
    ResizableSidebar* m_owner;
    bool m_dragging = false;
    double m_startWidth = 0;
    double m_startX = 0;
};

ResizableSidebar::ResizableSidebar(Options options, std::function<void(double)> onWidthChanged, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_onWidthChanged(std::move(onWidthChanged)) {
    m_handle = new Handle(this);
    m_handle->setObjectName(m_options.handleKey);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    m_row->addWidget(m_handle);
}

void ResizableSidebar::setContent(QWidget* content) {
    m_row->insertWidget(m_options.handleEdge == ResizeHandleEdge::leading ? 1 : 0, content, 1);
}

void ResizableSidebar::setPanelWidth(double width) {
    m_width = width;
    setFixedWidth(int(std::lround(width)));
}

double ResizableSidebar::dragWidth(double startWidth, double startX, double x, ResizeHandleEdge edge,
                                   double minWidth, double maxWidth) {
    double travel = x - startX;
    if (edge == ResizeHandleEdge::leading)
        travel = -travel;
    return std::clamp(startWidth + travel, minWidth, maxWidth);
}
