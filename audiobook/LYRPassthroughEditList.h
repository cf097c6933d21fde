#pragma once
// The layout of AAC packets copied unchanged from several pieces into one track, so that every player
// plays it whole and alike. The pieces follow one another in the sample table with nothing between them,
// under one edit (ISO/IEC 14496-12 8.6.6): FFmpeg plays a packet whole where an edit ends inside it, so
// no player may be asked for more than that single edit. The track begins as the first piece does in its
// own file, with the packet of pre-roll before its audio (without it a decoder fades the audio in), and
// the edit starts where that piece's audio does; the writer makes the movie last to the edit's end in
// media time, where GStreamer's qtdemux (1.22) stops. The edit lasts what the pieces' played lengths add
// up to, as the chapters do, but never ends before the last piece's audio nor after the last packet.
//
// Packets go in or stay out whole. At each later join the packets only partly played or not played there
// (the earlier piece's last packet, partly padding; the later piece's pre-roll and its first packet when
// that begins with priming or before a cut) go in as many as put the later piece nearest where the
// pieces' played lengths put it: every piece starts within half a packet of its place and the error
// never builds up over many joins. The later piece's first packet is the most wanted, then its pre-roll,
// with which it decodes as in its own file.
#include "platform/media/AssetReader.h"
#include "platform/media/Mp4Writer.h"

#include <QByteArray>
#include <QList>

#include <optional>

class LYRPassthroughEditList {
public:
    // A packet to write, with the duration to write it with, in media ticks.
    struct Packet {
        QByteArray data;
        qint64 ticks = 0;
    };

    // `ticksPerSample`: media ticks of the written track per sample of the source (trims count samples).
    // `packetTicks`: what one packet decodes to, in media ticks (1024 frames of AAC); every packet is
    // written with that length, whatever shorter one its source file gave its last packet, so that the
    // track's times are those of the decoded audio. `pieceCount`: the pieces that will be fed (the last
    // one's final packet goes in at once, as the edit ends the track inside it).
    LYRPassthroughEditList(double ticksPerSample, qint64 packetTicks, int pieceCount)
        : m_ticksPerSample(ticksPerSample), m_packetTicks(packetTicks), m_lastPiece(pieceCount - 1)
    {
    }

    // Takes the next packet of the pieces, `ticks` media ticks long in its source, and answers the
    // packets to write now, in order (the packets at a join are held until the next piece's audio comes).
    QList<Packet> addPacket(const platform::MediaPacket& packet, qint64 ticks);
    // The same, appending to `out`: a caller that clears and reuses its list allocates nothing per
    // packet. The packets answered may share the data of `packet` (valid as long as it is); those held
    // for a join are copied.
    void addPacket(const platform::MediaPacket& packet, qint64 ticks, QList<Packet>* out);
    // The edit: from the first piece's first played frame, in media ticks, for the pieces' played
    // lengths in the movie timescale (see above), rounded up to whole ticks of it where the packets
    // reach that far. Empty with nothing to play.
    QList<platform::Mp4Edit> edits(qint32 movieTimescale, qint32 mediaTimescale) const;

private:
    // A packet that may or may not go in: its data, and the ticks it plays after those it does not.
    struct Held {
        QByteArray data;
        qint64 lead = 0;
        qint64 played = 0;
    };
    // Chooses what goes in where one piece meets the next (or the track begins); `first` is the later
    // piece's first packet when it begins before that piece's audio, which must go in when `firstNeeded`.
    void resolveJoin(const std::optional<Held>& first, bool firstNeeded, QList<Packet>* out);
    // A packet kept past the call that brought it: its own copy of the data, which may be a view.
    static Held kept(const Held& packet);
    Packet write(const Held& packet);
    // The track's first packet of audio, with the pre-roll before it.
    void begin(const Held& packet, bool held, QList<Packet>* out);

    double m_ticksPerSample = 1.0;
    qint64 m_packetTicks = 0;
    int m_lastPiece = 0;
    qint64 m_origin = -1;  // where the first piece's audio begins in the track; -1 before it
    qint64 m_played = 0;   // ticks of the pieces' audio to be played, fed so far
    qint64 m_written = 0;  // ticks of the packets written
    qint64 m_audioEnd = 0; // where the audio written so far ends in the track
    std::optional<Held> m_tail;    // a piece's last packet, its end not played
    std::optional<Held> m_preroll; // the packet before a piece's first played one
};
