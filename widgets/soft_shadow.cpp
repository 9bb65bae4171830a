#include "widgets/soft_shadow.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace {

// One box blur of `radius` along rows (step 1) or columns (step = width), running sums: O(n).
void boxBlur(std::vector<int>& alpha, int width, int height, int radius, bool rows) {
    const int lines = rows ? height : width;
    const int length = rows ? width : height;
    const int step = rows ? 1 : width;
    std::vector<int> line(size_t(length), 0);
    const int window = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        int* start = alpha.data() + (rows ? l * width : l);
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = start[i * step];
        int sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < length) ? line[size_t(i)] : 0;
        for (int i = 0; i < length; ++i) {
            start[i * step] = sum / window;
            const int out = i - radius;
            const int in = i + radius + 1;
            sum += (in < length ? line[size_t(in)] : 0) - (out >= 0 ? line[size_t(out)] : 0);
        }
    }
}

// Every shadow drawn, for whoever checks that shadows are drawn once.
int g_shadowsDrawn = 0;
// Every pixel blurred, for whoever checks how much a shadow costs.
qint64 g_pixelsBlurred = 0;

// The radius of the three boxes that come close to a Gaussian of the toolkits' `blur`: a blur radius
// as they give it is about 1.7 standard deviations.
int boxRadius(double blur, double dpr) {
    const double sigma = blur * dpr / 1.7;
    return std::max(1, int(std::lround(std::sqrt(4 * sigma * sigma + 1) / 2)));
}

} // namespace

int softShadowsDrawn() {
    return g_shadowsDrawn;
}

qint64 softShadowPixelsBlurred() {
    return g_pixelsBlurred;
}

int softShadowMargin(double blur, int spread) {
    return int(std::ceil(blur)) + spread;
}

QImage softShadowWhole(QSize card, double cornerRadius, int spread, double blur, const QColor& color, double dpr) {
    const int margin = softShadowMargin(blur, spread);
    const QSize logical = card + QSize(2 * margin, 2 * margin);
    QImage mask(logical * dpr, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(dpr, dpr);
        QPainterPath shape;
        shape.addRoundedRect(
            QRectF(margin - spread, margin - spread, card.width() + 2 * spread, card.height() + 2 * spread),
            cornerRadius + spread, cornerRadius + spread);
        painter.fillPath(shape, Qt::black);
    }
    const int width = mask.width();
    const int height = mask.height();
    g_pixelsBlurred += qint64(width) * height;
    std::vector<int> alpha(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const uchar* row = mask.constScanLine(y);
        for (int x = 0; x < width; ++x)
            alpha[size_t(y) * size_t(width) + size_t(x)] = row[x];
    }
    // Three boxes, close to the Gaussian.
    const int box = boxRadius(blur, dpr);
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(alpha, width, height, box, true);
        boxBlur(alpha, width, height, box, false);
    }
    QImage out(mask.size(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(dpr);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int a = alpha[size_t(y) * size_t(width) + size_t(x)] * color.alpha() / 255;
            row[x] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), a));
        }
    }
    return out;
}


namespace {

// Away from the corners a shadow does not change along the card's sides: only a core as wide as the
// corners and the blur's reach is blurred, and its middle line is repeated to the card's size. Whole
// pixel ratios only, where the edges of any size fall on the same pixel grid; none where the card is no
// larger than its core.
std::optional<QSize> shadowCore(QSize card, double cornerRadius, int spread, double blur, double dpr) {
    if (dpr != std::floor(dpr) || dpr < 1)
        return std::nullopt;
    const int reach = int(std::ceil((cornerRadius + spread) * dpr)) + 3 * boxRadius(blur, dpr) + 2;
    const int side = 2 * int(std::ceil(reach / dpr));
    const QSize core(std::min(card.width(), side), std::min(card.height(), side));
    if (core == card)
        return std::nullopt;
    return core;
}

// The near edge of a line of `source` pixels stretched to `target`: pixels [0, middle) as they are, the
// middle one repeated, the far `tail` pixels shifted to the far side.
struct Stretch {
    int middle;
    int tail;
    explicit Stretch(int source) : middle(source / 2), tail(source - source / 2 - 1) {}
};

} // namespace

QImage softShadow(QSize card, double cornerRadius, int spread, double blur, const QColor& color, double dpr) {
    ++g_shadowsDrawn;
    const std::optional<QSize> core = shadowCore(card, cornerRadius, spread, blur, dpr);
    if (!core)
        return softShadowWhole(card, cornerRadius, spread, blur, color, dpr);
    const QImage small = softShadowWhole(*core, cornerRadius, spread, blur, color, dpr);
    const int margin = softShadowMargin(blur, spread);
    QImage out((card + QSize(2 * margin, 2 * margin)) * dpr, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(dpr);
    // Source index of each target column and row.
    const auto mapping = [](int target, int source) {
        std::vector<int> from(static_cast<size_t>(target));
        const Stretch stretch(source);
        for (int i = 0; i < target; ++i)
            from[size_t(i)] = i < stretch.middle ? i
                                                 : (i >= target - stretch.tail ? source - (target - i) : stretch.middle);
        return from;
    };
    const std::vector<int> columns = mapping(out.width(), small.width());
    const std::vector<int> rows = mapping(out.height(), small.height());
    for (int y = 0; y < out.height(); ++y) {
        const auto* source = reinterpret_cast<const QRgb*>(small.constScanLine(rows[size_t(y)]));
        auto* target = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            target[x] = source[columns[size_t(x)]];
    }
    return out;
}

void SoftShadowCache::paint(QPainter& painter, QPointF topLeft, QSize card, double cornerRadius, int spread,
                            double blur, const QColor& color, double dpr) {
    const std::optional<QSize> core = shadowCore(card, cornerRadius, spread, blur, dpr);
    if (!core) {
        painter.drawImage(topLeft, shadow(card, cornerRadius, spread, blur, color, dpr));
        return;
    }
    const QImage small = shadow(*core, cornerRadius, spread, blur, color, dpr);
    const int margin = softShadowMargin(blur, spread);
    const QSize whole = (card + QSize(2 * margin, 2 * margin)) * dpr;
    // Three spans each way in device pixels: the near edge, the stretched middle line, the far edge.
    const auto spans = [](int target, int source) {
        const Stretch stretch(source);
        struct Span {
            int to, length, from, fromLength;
        };
        return std::array<Span, 3>{Span{0, stretch.middle, 0, stretch.middle},
                                   Span{stretch.middle, target - stretch.middle - stretch.tail, stretch.middle, 1},
                                   Span{target - stretch.tail, stretch.tail, source - stretch.tail, stretch.tail}};
    };
    painter.save();
    // Whole device pixels, each taken from one pixel of the core, as the image of the whole shadow holds them.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.translate(topLeft);
    painter.scale(1 / dpr, 1 / dpr);
    for (const auto& x : spans(whole.width(), small.width()))
        for (const auto& y : spans(whole.height(), small.height()))
            if (x.length > 0 && y.length > 0)
                painter.drawImage(QRect(x.to, y.to, x.length, y.length), small,
                                  QRect(x.from, y.from, x.fromLength, y.fromLength));
    painter.restore();
}

SoftShadowCache& SoftShadowCache::shared() {
    static SoftShadowCache cache;
    return cache;
}

QImage SoftShadowCache::shadow(QSize card, double cornerRadius, int spread, double blur, const QColor& color,
                               double dpr) {
    const Key key{card.width(), card.height(), cornerRadius, spread, blur, color.rgba(), dpr};
    const auto found = std::find_if(m_kept.begin(), m_kept.end(), [&key](const auto& kept) { return kept.first == key; });
    if (found != m_kept.end())
        return found->second;
    QImage image = softShadow(card, cornerRadius, spread, blur, color, dpr);
    m_kept.emplace_back(key, image);
    if (m_kept.size() > kKept)
        m_kept.pop_front();
    return image;
}
