#include "widgets/screen_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <array>
#include <cmath>

namespace {

using Kind = ScreenIcon::Kind;

// The union of a few discs and a bar: the outline of a cloud in the 24-unit box.
QPainterPath cloud() {
    QPainterPath a, b, c, base;
    a.addEllipse(QPointF(8.5, 13.5), 4, 4);
    b.addEllipse(QPointF(13.5, 10), 5.5, 5.5);
    c.addEllipse(QPointF(18, 14), 3.5, 3.5);
    base.addRoundedRect(QRectF(8.5, 12, 9.5, 5.5), 1, 1);
    return a.united(b).united(c).united(base);
}

void tick(QPainter& p, QPointF a, QPointF b, QPointF c) {
    const QPointF points[] = {a, b, c};
    p.drawPolyline(points, 3);
}

void arrowArc(QPainter& p, const QPointF& centre, qreal radius, qreal startDeg, qreal spanDeg) {
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPainterPath arc;
    arc.arcMoveTo(box, startDeg);
    arc.arcTo(box, startDeg, spanDeg);
    p.drawPath(arc);
    // An arrow head at the end of the arc, pointing along it.
    QPainterPath end;
    end.arcMoveTo(box, startDeg + spanDeg);
    const QPointF tip = end.currentPosition();
    const qreal rad = qDegreesToRadians(startDeg + spanDeg);
    const qreal dir = spanDeg < 0 ? -1 : 1;
    // Tangent of a counter-clockwise arc in screen coordinates (y down).
    const QPointF tangent(-std::sin(rad) * dir, -std::cos(rad) * dir);
    const QPointF normal(-tangent.y(), tangent.x());
    const QPointF back = tip - tangent * 3.5;
    const QPointF head[] = {back + normal * 3, tip, back - normal * 3};
    p.drawPolyline(head, 3);
}

void drawGoogle(QPainter& p) {
    const QRectF ring(5, 5, 14, 14);
    QPen pen(Qt::black, 3.6, Qt::SolidLine, Qt::FlatCap);
    auto segment = [&](const char* colour, qreal start, qreal span) {
        pen.setColor(QColor(QString::fromLatin1(colour)));
        p.setPen(pen);
        p.drawArc(ring, int(start * 16), int(span * 16));
    };
    segment("#ea4335", 42, 110);  // top
    segment("#fbbc05", 152, 62);  // left
    segment("#34a853", 214, 104); // bottom
    segment("#4285f4", 318, 42);  // right, up to the bar
    pen.setColor(QColor(QStringLiteral("#4285f4")));
    p.setPen(pen);
    p.drawLine(QPointF(12.2, 12), QPointF(20.8, 12));
}

} // namespace

void ScreenIcon::paint(QPainter& painter, const QRectF& rect, Kind kind, const QColor& color) {
    const qreal side = std::min(rect.width(), rect.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.center().x() - side / 2, rect.center().y() - side / 2);
    painter.scale(side / 24.0, side / 24.0);
    QPen pen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    QPainter& p = painter;

    switch (kind) {
    case Kind::timer:
        p.drawEllipse(QPointF(12, 13.5), 7.5, 7.5);
        p.drawLine(QPointF(12, 13.5), QPointF(12, 9.5));
        p.drawLine(QPointF(9.5, 3), QPointF(14.5, 3));
        p.drawLine(QPointF(12, 3), QPointF(12, 6));
        p.drawLine(QPointF(18.5, 6.5), QPointF(19.8, 5.2));
        break;
    case Kind::globe:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawEllipse(QPointF(12, 12), 4, 9);
        p.drawLine(QPointF(3, 12), QPointF(21, 12));
        p.drawLine(QPointF(4.5, 7.5), QPointF(19.5, 7.5));
        p.drawLine(QPointF(4.5, 16.5), QPointF(19.5, 16.5));
        break;
    case Kind::envelope:
        p.drawRoundedRect(QRectF(3, 5.5, 18, 13), 2, 2);
        tick(p, {3.8, 6.8}, {12, 13}, {20.2, 6.8});
        break;
    case Kind::padlock: {
        p.drawRoundedRect(QRectF(5, 11, 14, 10), 2, 2);
        QPainterPath shackle;
        shackle.moveTo(8, 11);
        shackle.lineTo(8, 8);
        shackle.arcTo(QRectF(8, 4, 8, 8), 180, -180);
        shackle.lineTo(16, 11);
        p.drawPath(shackle);
        p.drawLine(QPointF(12, 15), QPointF(12, 17));
        break;
    }
    case Kind::google:
        drawGoogle(p);
        break;
    case Kind::codeBrackets:
        tick(p, {8, 7}, {3, 12}, {8, 17});
        tick(p, {16, 7}, {21, 12}, {16, 17});
        p.drawLine(QPointF(14, 5), QPointF(10, 19));
        break;
    case Kind::palette: {
        QPainterPath outline;
        outline.moveTo(12, 3);
        outline.cubicTo(17, 3, 21, 6.5, 21, 11);
        outline.cubicTo(21, 14, 18.5, 15.5, 16, 15.5);
        outline.cubicTo(14, 15.5, 13.5, 17, 14.2, 18.2);
        outline.cubicTo(15, 19.8, 14, 21, 12, 21);
        outline.cubicTo(7, 21, 3, 17, 3, 12);
        outline.cubicTo(3, 7, 7, 3, 12, 3);
        p.drawPath(outline);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        for (const QPointF& dot : {QPointF(7.5, 12), QPointF(9, 7.8), QPointF(13.5, 6.8), QPointF(17, 9.5)})
            p.drawEllipse(dot, 1.4, 1.4);
        break;
    }
    case Kind::dashboard:
        p.drawRoundedRect(QRectF(3, 3, 8, 10), 1.5, 1.5);
        p.drawRoundedRect(QRectF(13, 3, 8, 6), 1.5, 1.5);
        p.drawRoundedRect(QRectF(13, 11, 8, 10), 1.5, 1.5);
        p.drawRoundedRect(QRectF(3, 15, 8, 6), 1.5, 1.5);
        break;
    case Kind::notePen:
        p.drawRoundedRect(QRectF(3, 4, 12, 16), 2, 2);
        p.drawLine(QPointF(6, 9), QPointF(12, 9));
        p.drawLine(QPointF(6, 13), QPointF(10, 13));
        p.drawLine(QPointF(20.5, 7.5), QPointF(13.5, 17.5));
        tick(p, {13.5, 17.5}, {12.8, 20}, {15.2, 18.6});
        break;
    case Kind::bubbleChart:
        p.drawEllipse(QPointF(8.5, 14.5), 5, 5);
        p.drawEllipse(QPointF(16, 7.5), 4, 4);
        p.drawEllipse(QPointF(18, 17), 2.5, 2.5);
        break;
    case Kind::laptop:
        p.drawRoundedRect(QRectF(5, 5, 14, 10), 1.5, 1.5);
        p.drawRoundedRect(QRectF(2.5, 17, 19, 2.5), 1, 1);
        break;
    case Kind::backup:
        arrowArc(p, {12, 12}, 8, 150, -300);
        tick(p, {12, 8}, {12, 12}, {15, 14});
        break;
    case Kind::cloudCheck:
        p.drawPath(cloud());
        tick(p, {10, 13.5}, {12.3, 15.6}, {16, 11.5});
        break;
    case Kind::check:
        tick(p, {5, 12.5}, {10, 17.5}, {19, 7});
        break;
    case Kind::checkCircleFilled:
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 12), 11, 11);
        pen.setColor(Qt::white);
        pen.setWidthF(2.4);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        tick(p, {7, 12.5}, {10.5, 16}, {17, 8.5});
        break;
    case Kind::warning: {
        QPainterPath triangle;
        triangle.moveTo(12, 3.5);
        triangle.lineTo(21.5, 20);
        triangle.lineTo(2.5, 20);
        triangle.closeSubpath();
        p.drawPath(triangle);
        p.drawLine(QPointF(12, 9.5), QPointF(12, 14));
        p.drawPoint(QPointF(12, 17));
        break;
    }
    case Kind::refresh:
        arrowArc(p, {12, 12}, 7.5, 60, 280);
        break;
    case Kind::clock:
        p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
        tick(p, {12, 7}, {12, 12}, {15.5, 14});
        break;
    case Kind::schedule:
        p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
        tick(p, {12, 6.5}, {12, 12}, {16.5, 12});
        break;
    case Kind::star: {
        QPolygonF star;
        for (int i = 0; i < 10; ++i) {
            const qreal radius = i % 2 == 0 ? 9 : 4;
            const qreal angle = qDegreesToRadians(-90 + 36.0 * i);
            star << QPointF(12 + radius * std::cos(angle), 12.5 + radius * std::sin(angle));
        }
        p.drawPolygon(star);
        break;
    }
    case Kind::swapArrows:
        p.drawLine(QPointF(4, 8.5), QPointF(19, 8.5));
        tick(p, {15.5, 5}, {19, 8.5}, {15.5, 12});
        p.drawLine(QPointF(20, 15.5), QPointF(5, 15.5));
        tick(p, {8.5, 12}, {5, 15.5}, {8.5, 19});
        break;
    case Kind::shield: {
        QPainterPath outline;
        outline.moveTo(12, 3);
        outline.lineTo(20, 6);
        outline.lineTo(20, 12);
        outline.cubicTo(20, 16.5, 16.5, 19.8, 12, 21);
        outline.cubicTo(7.5, 19.8, 4, 16.5, 4, 12);
        outline.lineTo(4, 6);
        outline.closeSubpath();
        p.drawPath(outline);
        tick(p, {8.5, 12}, {11, 14.5}, {15.5, 9.5});
        break;
    }
    case Kind::accessibility:
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 4.5), 1.6, 1.6);
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(5, 8.5), QPointF(19, 8.5));
        p.drawLine(QPointF(12, 8.5), QPointF(12, 14));
        p.drawLine(QPointF(12, 14), QPointF(8.5, 21));
        p.drawLine(QPointF(12, 14), QPointF(15.5, 21));
        break;
    case Kind::insights:
        p.drawPolyline(
            std::array<QPointF, 4>{QPointF(3, 17), QPointF(9, 11), QPointF(13, 15), QPointF(21, 7)}.data(),
            4);
        tick(p, {16, 7}, {21, 7}, {21, 12});
        break;
    case Kind::sparkle: {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        const auto star4 = [&p](QPointF c, qreal r) {
            QPainterPath path;
            path.moveTo(c.x(), c.y() - r);
            path.quadTo(c, QPointF(c.x() + r, c.y()));
            path.quadTo(c, QPointF(c.x(), c.y() + r));
            path.quadTo(c, QPointF(c.x() - r, c.y()));
            path.quadTo(c, QPointF(c.x(), c.y() - r));
            p.drawPath(path);
        };
        star4({10, 13}, 8);
        star4({18.5, 5.5}, 3.5);
        break;
    }
    case Kind::history:
        arrowArc(p, {12.5, 12}, 8, 200, -320);
        tick(p, {12.5, 8}, {12.5, 12}, {15.5, 14});
        break;
    case Kind::group:
        p.drawEllipse(QPointF(9, 8), 3.2, 3.2);
        p.drawArc(QRectF(3, 13.5, 12, 10), 0, 180 * 16);
        p.drawEllipse(QPointF(16.5, 8.5), 2.6, 2.6);
        p.drawArc(QRectF(14, 14, 8, 8), 0, 110 * 16);
        break;
    case Kind::bolt: {
        QPainterPath path;
        path.moveTo(13.5, 2.5);
        path.lineTo(5, 13.5);
        path.lineTo(11.5, 13.5);
        path.lineTo(10.5, 21.5);
        path.lineTo(19, 10.5);
        path.lineTo(12.5, 10.5);
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case Kind::lightbulb: {
        QPainterPath bulb;
        bulb.moveTo(9, 16);
        bulb.cubicTo(9, 13.5, 5.5, 12, 5.5, 8.5);
        bulb.cubicTo(5.5, 5, 8.5, 2.5, 12, 2.5);
        bulb.cubicTo(15.5, 2.5, 18.5, 5, 18.5, 8.5);
        bulb.cubicTo(18.5, 12, 15, 13.5, 15, 16);
        bulb.closeSubpath();
        p.drawPath(bulb);
        p.drawLine(QPointF(9.5, 19), QPointF(14.5, 19));
        p.drawLine(QPointF(10.5, 21.5), QPointF(13.5, 21.5));
        break;
    }
    case Kind::arrowBack:
        p.drawLine(QPointF(20, 12), QPointF(4.5, 12));
        tick(p, {11, 5.5}, {4.5, 12}, {11, 18.5});
        break;
    case Kind::arrowForward:
        p.drawLine(QPointF(4, 12), QPointF(19.5, 12));
        tick(p, {13, 5.5}, {19.5, 12}, {13, 18.5});
        break;
    case Kind::circleOutline:
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        break;
    }
    painter.restore();
}

QPixmap ScreenIcon::pixmap(Kind kind, const QColor& color, int size, qreal devicePixelRatio) {
    QPixmap image(QSize(size, size) * devicePixelRatio);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, QRectF(0, 0, size, size), kind, color);
    return image;
}
