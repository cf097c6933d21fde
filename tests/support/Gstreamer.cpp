/*
 * Decodes a file's first audio track by letting gst-launch-1.0 write a temporary WAV and reading
 * that back into a Decoded. decode() runs the pipeline and hands the bytes to parseFloatWav(),
 * which walks the RIFF chunks; decodedFrameCount() only counts the result. A failure at either
 * stage gives a default Decoded, whose frames() is -1.
 */
#include "support/Gstreamer.h"

#include "support/ToolRun.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstring>

namespace Gstreamer {

namespace {

// The 32-bit float WAV that wavenc writes: the format and data chunks, whatever else lies between.
Decoded parseFloatWav(const QByteArray& wav, QString* log)
{
    Decoded decoded;
    if (wav.size() < 12 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE") {
        if (log)
            *log += QStringLiteral("\nno WAVE output");
        return {};
    }
    int format = 0, bits = 0;
    // Each chunk starts with a 4-byte id and a 4-byte length, so at least 8 bytes must remain for
    // another round.
    for (qsizetype at = 12; at + 8 <= wav.size();) {
        const QByteArray id = wav.mid(at, 4);
        const qsizetype size = qFromLittleEndian<quint32>(wav.constData() + at + 4);
        const qsizetype body = at + 8;
        // The declared length may run past the end of the file, so reading is limited to the bytes
        // present.
        const qsizetype length = std::min(size, wav.size() - body);
        if (id == "fmt " && length >= 16) {
            format = qFromLittleEndian<quint16>(wav.constData() + body);
            decoded.channels = qFromLittleEndian<quint16>(wav.constData() + body + 2);
            decoded.sampleRate = int(qFromLittleEndian<quint32>(wav.constData() + body + 4));
            bits = qFromLittleEndian<quint16>(wav.constData() + body + 14);
        } else if (id == "data") {
            // Format tag 3 is IEEE float. Both values are still 0 if no format chunk came first,
            // so data ahead of its format is refused too.
            if (format != 3 || bits != 32) {
                if (log)
                    *log += QStringLiteral("\nthe WAVE output is not 32-bit float");
                return {};
            }
            decoded.samples.resize(length / qsizetype(sizeof(float)));
            std::memcpy(decoded.samples.data(), wav.constData() + body, size_t(decoded.samples.size()) * sizeof(float));
            return decoded;
        }
        // RIFF pads chunks to an even length: a 5-byte body at 20 puts the next chunk at 26. The
        // declared size is used, so a chunk that overruns the file ends the loop.
        at = body + size + (size & 1);
    }
    if (log)
        *log += QStringLiteral("\nthe WAVE output has no data");
    return {};
}

} // namespace

Decoded decode(const QString& path, QString* log)
{
    // The folder is deleted with this object, so it must outlive the reading of the file below.
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("decoded.wav"));
    bool ok = false;
    QString errors;
    // The demuxer's first audio pad: a chapter-title or picture track of the file is left unlinked.
    runTool(QStringLiteral("gst-launch-1.0"),
            {QStringLiteral("-q"), QStringLiteral("filesrc"), QStringLiteral("location=") + path, QStringLiteral("!"),
             QStringLiteral("qtdemux"), QStringLiteral("name=demux"), QStringLiteral("demux.audio_0"), QStringLiteral("!"),
             QStringLiteral("decodebin"), QStringLiteral("!"), QStringLiteral("audioconvert"), QStringLiteral("!"),
             QStringLiteral("audio/x-raw,format=F32LE"), QStringLiteral("!"), QStringLiteral("wavenc"), QStringLiteral("!"),
             QStringLiteral("filesink"), QStringLiteral("location=") + out},
            &errors, &ok);
    // This replaces what `log` held, and it must come before parsing, which appends its own
    // message to the tool's errors.
    if (log)
        *log = errors;
    QFile file(out);
    if (!ok || !file.open(QIODevice::ReadOnly))
        return {};
    return parseFloatWav(file.readAll(), log);
}

qint64 decodedFrameCount(const QString& path, QString* log)
{
    return decode(path, log).frames();
}

} // namespace Gstreamer
