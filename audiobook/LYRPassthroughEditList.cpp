#include "audiobook/LYRPassthroughEditList.h"

#include <algorithm>

void LYRPassthroughEditList::addPacket(const platform::MediaPacket& packet, qint64 ticks)
{
    if (packet.segmentIndex != m_lastSegment || m_pieces.isEmpty()) {
        m_pieces.append({m_mediaTicks, 0, 0});
        m_lastSegment = packet.segmentIndex;
    }
    Piece& piece = m_pieces.last();
    const qint64 trimStart = qint64(double(packet.trimAtStart) * m_ticksPerSample + 0.5);
    const qint64 trimEnd = qint64(double(packet.trimAtEnd) * m_ticksPerSample + 0.5);
    // Priming may span several packets (two for 2048 frames of AAC): all that precede played audio.
    if (piece.played == 0)
        piece.priming += std::min(trimStart, ticks);
    piece.played += std::max<qint64>(0, ticks - trimStart - trimEnd);
    m_mediaTicks += ticks;
}

QList<platform::Mp4Edit> LYRPassthroughEditList::edits() const
{
    QList<platform::Mp4Edit> list;
    for (const Piece& piece : m_pieces)
        if (piece.played > 0)
            list.append({piece.played, piece.mediaStart + piece.priming});
    return list;
}
