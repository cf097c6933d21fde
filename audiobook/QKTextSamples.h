#pragma once
// The samples of an MPEG-4 / QuickTime text track as the build writes chapter titles and as chapter titles
// of source files are read: a 16-bit big-endian length n, n bytes of UTF-8 text without terminator, then a
// 12-byte 'encd' box naming the text encoding UTF-8 (00 00 00 0C "encd" 00 00 01 00); n + 14 bytes in all.
// Also the two time-range functions that go with chapter timing.
#include "audiobook/LYRSampleIterator.h"

#include <QByteArray>
#include <QList>
#include <QString>

// A sample buffer of the media layer: its data buffer, its samples' sizes and timings.
struct QKSampleBuffer {
    QByteArray dataBuffer;
    qint64 numSamples = 0;
    QList<quint64> sampleSizes;
    QList<LYRSampleTimingInfo> sampleTimings;
};

// Status codes (0 for success).
inline constexpr qint32 QKTextSampleNoErr = 0;
inline constexpr qint32 QKTextSampleInvalidText = -1;

// The sample bytes of `string` into `blockBuffer`; -1 for a null string or a UTF-8 form of 65536 bytes or
// more (the block is then left alone).
qint32 QKCreateTextSampleBlockBuffer(const QString& string, QByteArray* blockBuffer);
// A sample buffer of one sample over that block, with the one timing record and the block's length as its
// sample size; -1 for a null string.
qint32 QKCreateTextSampleBuffer(const QString& string, const LYRSampleTimingInfo& timing, QKSampleBuffer* sampleBuffer);

// The text of a sample: n from the first two bytes, the n bytes after them as UTF-8 (a byte-order mark in
// front is honoured, UTF-16 included); what follows the text is ignored. Null when n + 2 exceeds `count`
// or the text does not decode.
QString QKStringFromTextSampleBytes(const char* bytes, qint64 count);
// Null when the block holds fewer than 3 bytes.
QString QKStringFromTextSampleBlockBuffer(const QByteArray& blockBuffer);
QString QKStringFromTextSampleBuffer(const QKSampleBuffer& sampleBuffer);
// As QKStringFromTextSampleBuffer when `index` is below the buffer's sample count, else null.
QString QKStringFromTextSampleBufferAtIndex(const QKSampleBuffer& sampleBuffer, qint64 index);

// The range's start and duration in `timescale`, with the QuickTime rounding method.
platform::MediaTimeRange QKTimeRangeConvertScale(const platform::MediaTimeRange& range, qint32 timescale);
// The parts of `second` that `first` (converted to the timescale of second's start) does not cover: the
// part after the overlap first, then the part before it, each only when not empty.
QList<platform::MediaTimeRange> QKTimeRangePiecesOutside(const platform::MediaTimeRange& first,
                                                         const platform::MediaTimeRange& second);
