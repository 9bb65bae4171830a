#include "platform/http/arriving_body.h"

#include <QIODevice>

#include <algorithm>
#include <utility>

namespace {
// A server that announces more than this is not believed: the room grows as pieces instead.
constexpr qint64 kMostReserved = 512LL * 1024 * 1024;
} // namespace

ArrivingBody::ArrivingBody(qint64 announced) {
    if (announced > 0 && announced <= kMostReserved)
        m_room.reserve(qsizetype(announced));
}

void ArrivingBody::take(QIODevice& from, qint64 piece) {
    for (;;) {
        // A read that finds nothing lets the network's thread hand over the next piece.
        const qint64 arrived = std::clamp<qint64>(from.bytesAvailable(), 1, piece);
        const qsizetype had = m_room.size();
        qint64 read = 0;
        if (m_pieces.empty() && had + arrived <= m_room.capacity()) {
            const char* before = m_room.constData();
            m_room.resize(had + arrived);
            read = from.read(m_room.data() + had, arrived);
            m_room.resize(had + std::max<qint64>(read, 0));
            m_counts.regrowths += m_room.constData() != before ? 1 : 0;
        } else {
            // Room of its own size: most answers without a length are short, and a piece's room for each
            // would be a block mapped of its own, kept as long as the answer.
            QByteArray next(qsizetype(arrived), Qt::Uninitialized);
            read = from.read(next.data(), arrived);
            if (read > 0) {
                next.truncate(qsizetype(read));
                m_pieces.push_back(std::move(next));
            }
        }
        if (read <= 0)
            return;
        m_size += read;
        m_counts.largestPiece = std::max(m_counts.largestPiece, read);
    }
}

std::vector<QByteArray> ArrivingBody::takeBlocks() {
    std::vector<QByteArray> blocks;
    blocks.reserve(m_pieces.size() + 1);
    if (!m_room.isEmpty())
        blocks.push_back(std::exchange(m_room, QByteArray()));
    for (QByteArray& piece : m_pieces)
        blocks.push_back(std::move(piece));
    m_pieces.clear();
    m_size = 0;
    return blocks;
}

QByteArray ArrivingBody::takeWhole() {
    if (!isScattered()) {
        QByteArray whole = m_pieces.empty() ? std::exchange(m_room, QByteArray()) : std::move(m_pieces.front());
        m_pieces.clear();
        m_size = 0;
        return whole;
    }
    m_counts.gatheredInPlace += m_size;
    return gather(takeBlocks());
}

QByteArray ArrivingBody::gather(std::vector<QByteArray> blocks) {
    qsizetype total = 0;
    for (const QByteArray& block : blocks)
        total += block.size();
    QByteArray whole;
    whole.reserve(total);
    for (QByteArray& block : blocks) {
        whole.append(block);
        block = QByteArray(); // let go as it goes: the whole and its blocks are never all held at once
    }
    return whole;
}
