#pragma once

#include <QWidget>

#include <functional>

class QHBoxLayout;

// The side of a resizable panel its handle sits on.
enum class ResizeHandleEdge { leading, trailing };

// A panel of a given width whose inner edge carries a 6 px handle: dragging it sideways reports new
// widths, measured from where the drag began, so the edge follows the pointer without drift. The panel
// keeps no width of its own: its owner stores the reported width and sets it back.
class ResizableSidebar : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kHandleWidth = 6;

    struct Options {
        double minWidth = 0;
        double maxWidth = 0;
        ResizeHandleEdge handleEdge = ResizeHandleEdge::trailing;
        QString handleKey;
    };

    ResizableSidebar(Options options, std::function<void(double)> onWidthChanged, QWidget* parent = nullptr);

    // What the panel holds, beside its handle. Made as the panel's child, it is not restyled as a whole
    // when it moves in, as a content made elsewhere is.
    void setContent(QWidget* content);

    void setPanelWidth(double width);
    double panelWidth() const { return m_width; }
    QWidget* handle() const { return m_handle; }

    // The width a drag reports: the start width plus the travel (negated for a leading handle),
    // within the bounds.
    static double dragWidth(double startWidth, double startX, double x, ResizeHandleEdge edge,
                            double minWidth, double maxWidth);

  private:
    class Handle;

    Options m_options;
    std::function<void(double)> m_onWidthChanged;
    double m_width = 0;
    QWidget* m_handle;
    QHBoxLayout* m_row;
};
