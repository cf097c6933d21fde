#include "audiobook/LYRPassthroughEditList.h"

#include <algorithm>
#include <cstdlib>

LYRPassthroughEditList::Packet LYRPassthroughEditList::write(const Held& packet)
{
    if (packet.played > 0)
        m_audioEnd = m_written + packet.lead + packet.played;
    m_written += m_packetTicks;
    return {packet.data, m_packetTicks};
}

LYRPassthroughEditList::Held LYRPassthroughEditList::kept(const Held& packet)
{
    return {QByteArray(packet.data.constData(), packet.data.size()), packet.lead, packet.played};
}

QList<LYRPassthroughEditList::Packet> LYRPassthroughEditList::addPacket(const platform::MediaPacket& packet, qint64 ticks)
{
    QList<Packet> out;
    addPacket(packet, ticks, &out);
    return out;
}

void LYRPassthroughEditList::addPacket(const platform::MediaPacket& packet, qint64 ticks, QList<Packet>* out)
{
    if (m_packetTicks <= 0)
        m_packetTicks = ticks;
    const qint64 trimStart = qint64(double(packet.trimAtStart) * m_ticksPerSample + 0.5);
    const qint64 trimEnd = qint64(double(packet.trimAtEnd) * m_ticksPerSample + 0.5);
    const Held held{packet.data, std::min(trimStart, ticks), std::max<qint64>(0, ticks - trimStart - trimEnd)};
    if (held.played == 0) {
        // Priming or pre-roll: the latest one before the audio may serve the join. Padding after the
        // audio never does.
        if (trimStart > 0)
            m_preroll = kept(held);
        return;
    }
    const bool last = packet.segmentIndex >= m_lastPiece;
    const bool tail = held.lead + held.played < m_packetTicks;
    if (m_origin < 0) {
        begin(held, tail && !last, out);
        return;
    }
    // A piece's first packet that begins before its audio (the end of the priming, or a cut inside a
    // packet) is part of the join.
    if (held.lead > 0) {
        m_played += held.played;
        resolveJoin(held, last && tail, out);
        return;
    }
    if (m_tail || m_preroll)
        resolveJoin(std::nullopt, false, out);
    m_played += held.played;
    if (tail && !last)
        m_tail = kept(held);
    else
        out->append(write(held));
}

void LYRPassthroughEditList::begin(const Held& packet, bool held, QList<Packet>* out)
{
    if (m_preroll)
        out->append(write(*m_preroll));
    m_preroll.reset();
    m_origin = m_written + packet.lead;
    m_played += packet.played;
    if (held)
        m_tail = kept(packet);
    else
        out->append(write(packet));
}

void LYRPassthroughEditList::resolveJoin(const std::optional<Held>& first, bool firstNeeded, QList<Packet>* out)
{
    // The packets that may go in, most wanted first: the later piece's first packet (audio of its own),
    // its pre-roll (with it, that piece decodes as in its own file), the earlier piece's last packet.
    QList<const Held*> wanted;
    if (first)
        wanted.append(&*first);
    if (m_preroll)
        wanted.append(&*m_preroll);
    if (m_tail)
        wanted.append(&*m_tail);
    // As many as bring the track nearest its audio; at a tie the fewer.
    qsizetype count = firstNeeded ? 1 : 0;
    const qint64 place = m_origin + m_played;
    for (qsizetype n = count + 1; n <= wanted.size(); ++n)
        if (std::abs(m_written + n * m_packetTicks - place) < std::abs(m_written + count * m_packetTicks - place))
            count = n;
    // In the order of the media: the earlier piece's last packet, the pre-roll, the first packet.
    for (qsizetype i = count - 1; i >= 0; --i)
        out->append(write(*wanted.at(i)));
    m_tail.reset();
    m_preroll.reset();
}

QList<platform::Mp4Edit> LYRPassthroughEditList::edits(qint32 movieTimescale, qint32 mediaTimescale) const
{
    if (m_origin < 0 || m_audioEnd <= m_origin || movieTimescale <= 0 || mediaTimescale <= 0)
        return {};
    const qint64 end = std::clamp(m_origin + m_played, m_audioEnd, m_written);
    const auto ticks = [&](qint64 mediaTicks, bool up) {
        const __int128 scaled = __int128(mediaTicks) * movieTimescale;
        return qint64((scaled + (up ? mediaTimescale - 1 : 0)) / mediaTimescale);
    };
    qint64 duration = ticks(end - m_origin, true);
    // A tick of the movie is longer than a frame: rounded up, the edit may not run past the packets.
    if (__int128(duration) * mediaTimescale > __int128(m_written - m_origin) * movieTimescale)
        duration = ticks(end - m_origin, false);
    if (duration <= 0)
        return {};
    return {{duration, m_origin}};
}
