#pragma once
// The edit list of audio copied unchanged from several pieces (ISO/IEC 14496-12 8.6.6): one edit per
// piece, each skipping that piece's own priming and ending with its last played sample, so that joined
// files play without a gap or a repeat. Fed with every packet appended to the track, in order.
#include "platform/media/AssetReader.h"
#include "platform/media/Mp4Writer.h"

#include <QList>

class LYRPassthroughEditList {
public:
    // `ticksPerSample`: media ticks of the written track per sample of the source (trims count samples).
    explicit LYRPassthroughEditList(double ticksPerSample) : m_ticksPerSample(ticksPerSample) {}

    // A packet of `ticks` media ticks appended to the track.
    void addPacket(const platform::MediaPacket& packet, qint64 ticks);
    // One edit per piece with audio to play; durations in media ticks, so the movie timescale must be the
    // media's for them to be exact.
    QList<platform::Mp4Edit> edits() const;
    bool isEmpty() const { return m_pieces.isEmpty(); }

private:
    struct Piece {
        qint64 mediaStart = 0; // where its packets begin in the media
        qint64 priming = 0;    // ticks not played at its start
        qint64 played = 0;     // ticks played
    };
    double m_ticksPerSample = 1.0;
    QList<Piece> m_pieces;
    qint64 m_mediaTicks = 0;
    int m_lastSegment = -1;
};
