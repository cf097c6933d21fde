#include "platform/media/MovieTrackVolume.h"

#include "platform/media/BoxReader.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>

namespace platform {

namespace {

Error movieError(const QString& path, const QString& reason)
{
    return Error::make(NSCocoaErrorDomain, NSFileReadCorruptFileError,
                       QStringLiteral("The volume of “%1” couldn’t be set.").arg(path.section(u'/', -1)), reason);
}

} // namespace

bool setSoundTrackVolumes(const QString& path, double volume, Error* error)
{
    resetError(error);
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        setError(error, movieError(path, file.errorString()));
        return false;
    }
    // Headers and the few fields needed are read from the file; the media data never is.
    const BoxReader reader(&file);
    QString damage;
    const std::optional<BoxHeader> moov = reader.find(u"moov", &damage);
    if (!moov) {
        // A file of another kind reads as damage from its first bytes on: what matters is that no movie is there.
        setError(error, movieError(path, (QStringLiteral("The file holds no movie header. ") + damage).trimmed()));
        return false;
    }
    const std::optional<QList<BoxHeader>> traks = reader.children(*moov, 0, &damage);
    if (!traks) {
        setError(error, movieError(path, damage));
        return false;
    }

    // First find every sound track's volume field, so that a damaged track leaves the file unchanged.
    QList<qint64> volumeFields;
    for (const BoxHeader& trak : *traks) {
        if (trak.type != fourCC("trak"))
            continue;
        // ISO/IEC 14496-12 8.4.3: hdlr handler_type follows version, flags and pre_defined.
        const std::optional<BoxHeader> hdlr = reader.find(trak, u"mdia/hdlr", &damage);
        const std::optional<BoxHeader> tkhd = hdlr ? reader.child(trak, fourCC("tkhd"), 0, &damage) : std::nullopt;
        if (!damage.isEmpty()) {
            setError(error, movieError(path, damage));
            return false;
        }
        if (!tkhd || reader.u32(*hdlr, 8) != fourCC("soun"))
            continue;
        // 8.3.2: tkhd volume, 8.8 fixed point, after the timing fields of version 0 or 1.
        const std::optional<FullBoxFields> header = reader.fullBox(*tkhd);
        const qint64 volumeAt = header && header->version == 1 ? 48 : 36;
        if (header && reader.u16(*tkhd, volumeAt).has_value())
            volumeFields.append(tkhd->bodyOffset() + volumeAt);
    }
    if (volumeFields.isEmpty()) {
        setError(error, movieError(path, QStringLiteral("The movie holds no sound track.")));
        return false;
    }
    const quint16 fixed = quint16(std::clamp(volume, 0.0, 1.0) * 256.0 + 0.5);
    uchar bytes[2];
    qToBigEndian(fixed, bytes);
    for (qint64 at : volumeFields) {
        if (!file.seek(at) || file.write(reinterpret_cast<const char*>(bytes), 2) != 2) {
            setError(error, movieError(path, file.errorString()));
            return false;
        }
    }
    return file.flush();
}

} // namespace platform
