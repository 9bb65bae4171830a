#include "widgets/soft_shadow.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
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

} // namespace

int softShadowsDrawn() {
    return g_shadowsDrawn;
}

int softShadowMargin(double blur, int spread) {
    return int(std::ceil(blur)) + spread;
}

QImage softShadow(QSize card, double cornerRadius, int spread, double blur, const QColor& color, double dpr) {
    ++g_shadowsDrawn;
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
    std::vector<int> alpha(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const uchar* row = mask.constScanLine(y);
        for (int x = 0; x < width; ++x)
            alpha[size_t(y) * size_t(width) + size_t(x)] = row[x];
    }
    // A blur radius as the toolkits give it is about 1.7 standard deviations; three boxes of this
    // radius come close to that Gaussian.
    const double sigma = blur * dpr / 1.7;
    const int box = std::max(1, int(std::lround(std::sqrt(4 * sigma * sigma + 1) / 2)));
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
