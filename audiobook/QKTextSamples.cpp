/*
 * Turns a title into the bytes of a text sample and back, and does range arithmetic for its
 * timing. Writing makes the string encodable, prefixes its byte length, appends the encoding box
 * and wraps the block as a buffer with one sample. The reading functions hand on from sample
 * buffer to block to raw bytes, where the decoding is done. A null string means failure
 * throughout, so an empty title has to stay distinct from it.
 */
#include "audiobook/QKTextSamples.h"

#include "platform/media/Mp4Boxes.h"

#include <QStringDecoder>

using platform::MediaTime;
using platform::MediaTimeRange;
using platform::RoundingMethod;

namespace {

// The largest value the 16-bit length prefix can hold.
constexpr qint64 kMaximumTextLength = 65535;
// The text encoding of the 'encd' box that closes each sample.
constexpr quint32 kTextEncodingUtf8 = 0x100;

} // namespace

qint32 QKCreateTextSampleBlockBuffer(const QString& string, QByteArray* blockBuffer)
{
    if (string.isNull() || !blockBuffer)
        return QKTextSampleInvalidText;
    // Lone surrogates, the only thing UTF-8 cannot carry, become "?".
    QString text = string;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A proper pair is stepped over as one, so that its low half is not taken for a lone
        // surrogate.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            text[i] = QLatin1Char('?');
    }
    const QByteArray utf8 = text.toUtf8();
    // The limit is on encoded bytes, not characters: 40000 times "é" is 80000 bytes and is
    // refused.
    if (utf8.size() > kMaximumTextLength)
        return QKTextSampleInvalidText;
    QByteArray sample;
    sample.reserve(utf8.size() + 14);
    // High byte first: 300 bytes of text give 01 2C. The box behind the text is not counted.
    sample.append(char(utf8.size() >> 8)).append(char(utf8.size() & 0xFF));
    sample.append(utf8);
    sample.append(platform::Mp4Boxes::textEncodingBox(kTextEncodingUtf8));
    *blockBuffer = sample;
    return QKTextSampleNoErr;
}

qint32 QKCreateTextSampleBuffer(const QString& string, const LYRSampleTimingInfo& timing, QKSampleBuffer* sampleBuffer)
{
    if (string.isNull() || !sampleBuffer)
        return QKTextSampleInvalidText;
    QByteArray block;
    const qint32 status = QKCreateTextSampleBlockBuffer(string, &block);
    if (status != QKTextSampleNoErr)
        return status;
    // Filled only once the block exists, so a refused string leaves the caller's buffer as it was.
    sampleBuffer->dataBuffer = block;
    sampleBuffer->numSamples = 1;
    sampleBuffer->sampleSizes = {quint64(block.size())};
    sampleBuffer->sampleTimings = {timing};
    return QKTextSampleNoErr;
}

QString QKStringFromTextSampleBytes(const char* bytes, qint64 count)
{
    if (!bytes || count < 2)
        return {};
    const qint64 n = (qint64(quint8(bytes[0])) << 8) | quint8(bytes[1]);
    // The prefix is checked before the copy: n = 5 needs a count of at least 7.
    if (n + 2 > count)
        return {};
    QByteArray text(bytes + 2, n);
    // A UTF-16 byte-order mark names UTF-16 text (3GPP TS 26.245 5.16); a UTF-8 one is dropped.
    QStringDecoder::Encoding encoding = QStringDecoder::Utf8;
    if (text.startsWith("\xFE\xFF"))
        encoding = QStringDecoder::Utf16BE;
    else if (text.startsWith("\xFF\xFE"))
        encoding = QStringDecoder::Utf16LE;
    // Stateless makes a sequence cut off at the end an error instead of holding it for a further
    // call, so truncated text gives null.
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    QString string = decoder.decode(text);
    if (decoder.hasError())
        return {};
    if (string.startsWith(QChar(0xFEFF)))
        string.remove(0, 1);
    // A length prefix of 0 gives an empty string that is not null.
    return string.isNull() ? QString(QLatin1String("")) : string;
}

QString QKStringFromTextSampleBlockBuffer(const QByteArray& blockBuffer)
{
    if (blockBuffer.size() < 3)
        return {};
    return QKStringFromTextSampleBytes(blockBuffer.constData(), blockBuffer.size());
}

QString QKStringFromTextSampleBuffer(const QKSampleBuffer& sampleBuffer)
{
    return QKStringFromTextSampleBlockBuffer(sampleBuffer.dataBuffer);
}

QString QKStringFromTextSampleBufferAtIndex(const QKSampleBuffer& sampleBuffer, qint64 index)
{
    if (index < 0 || index >= sampleBuffer.numSamples)
        return {};
    return QKStringFromTextSampleBuffer(sampleBuffer);
}

MediaTimeRange QKTimeRangeConvertScale(const MediaTimeRange& range, qint32 timescale)
{
    // Start and duration are rounded separately, so the new end need not equal the old end
    // converted.
    return MediaTimeRange(range.start.convertScale(timescale, RoundingMethod::QuickTime),
                          range.duration.convertScale(timescale, RoundingMethod::QuickTime));
}

QList<MediaTimeRange> QKTimeRangePiecesOutside(const MediaTimeRange& first, const MediaTimeRange& second)
{
    const MediaTimeRange covered = QKTimeRangeConvertScale(first, second.start.timescale);
    QList<MediaTimeRange> pieces;
    // With second 0 to 100 and first 30 to 60 this gives 60 to 100, then 0 to 30 below. Ranges
    // that do not touch give second whole, once, because of the clamping to its start and end.
    const MediaTime afterStart = platform::maximum(covered.end(), second.start);
    if (afterStart < second.end())
        pieces.append(MediaTimeRange::fromTimeToTime(afterStart, second.end()));
    const MediaTime beforeEnd = platform::minimum(covered.start, second.end());
    if (second.start < beforeEnd)
        pieces.append(MediaTimeRange::fromTimeToTime(second.start, beforeEnd));
    return pieces;
}
