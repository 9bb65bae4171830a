#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <vector>

class QIODevice;

// An answer's body while it arrives on the thread that reads it (the window's). The room for the length the
// server announced is reserved once and filled piece by piece, never moved or regrown: regrowing a body of
// tens of megabytes copies all that came before, maps a larger block and unmaps the old one, each time, on
// that thread. What does not fit (no length announced, or an answer the network layer unpacks to more than
// it announced) is kept as pieces of their own, gathered into one body once it is whole, where the caller
// chooses (`gatheredAside`).
class ArrivingBody {
  public:
    // What reading the body cost the thread that read it.
    struct Counts {
        int regrowths = 0;           // times the body's storage moved while it arrived
        qint64 gatheredInPlace = 0;  // bytes copied to join pieces on the reading thread
        qint64 largestPiece = 0;     // the most taken from the network in one read
    };

    // `announced`: the length the server gave (its Content-Length), or below zero when it gave none.
    explicit ArrivingBody(qint64 announced);

    // Reads what has arrived, one piece of at most `piece` bytes at a time, until nothing is left.
    void take(QIODevice& from, qint64 piece);
    qint64 size() const { return m_size; }
    // Whether it arrived in more than one block, so that gathering it copies it.
    bool isScattered() const { return !m_pieces.empty() && (m_pieces.size() > 1 || !m_room.isEmpty()); }
    // The whole body; joins its blocks here when it is scattered (small bodies only: see `gatheredAside`).
    QByteArray takeWhole();
    // Its blocks, handed over to be joined elsewhere (a worker's thread), where they are also freed.
    std::vector<QByteArray> takeBlocks();
    const Counts& counts() const { return m_counts; }

    // The blocks joined in order, on the calling thread.
    static QByteArray gather(std::vector<QByteArray> blocks);

  private:
    QByteArray m_room; // reserved once for the announced length
    std::vector<QByteArray> m_pieces;
    qint64 m_size = 0;
    Counts m_counts;
};
