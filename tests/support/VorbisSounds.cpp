/*
 * Supplies an Ogg sound, either an installed one or a tone generated once and then reused, and
 * measures such files in two ways: from the raw bytes of the last page, and from the packet times
 * ffprobe reports.
 */
#include "support/VorbisSounds.h"

#include "support/AudioFixtures.h"
#include "support/Ffprobe.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace VorbisSounds {

QString soundOrGatedTone(const char* name, QString* log)
{
    if (name)
        return QStringLiteral("/usr/share/sounds/freedesktop/stereo/") + QString::fromLatin1(name);
    const QString path = AudioFixtures::fixturePath(QStringLiteral("gated-tone.ogg"));
    // A tone left by an earlier call is reused as it is, and log stays untouched then.
    if (QFileInfo::exists(path))
        return path;
    // The volume drops to 0 while t modulo 0.5 lies between 0.25 and 0.5, so each half second
    // sounds first and is silent after.
    const bool made = AudioFixtures::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                                QStringLiteral("sine=f=440:d=3,volume=enable='between(mod(t,0.5),0.25,0.5)':volume=0"),
                                                QStringLiteral("-ar"), QStringLiteral("44100"), QStringLiteral("-ac"), QStringLiteral("2"),
                                                QStringLiteral("-c:a"), QStringLiteral("libvorbis"), path},
                                               log);
    return made ? path : QString();
}

qint64 endGranule(const QString& path)
{
    // RFC 3533 6: "OggS", version, header type, then the 64-bit granule position, little-endian.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray data = file.readAll();
    const qsizetype at = data.lastIndexOf("OggS");
    // The position starts 4 + 1 + 1 = 6 bytes into the page and takes 8, so 14 bytes must be
    // there.
    if (at < 0 || at + 14 > data.size())
        return -1;
    return qFromLittleEndian<qint64>(data.constData() + at + 6);
}

int lateStarts(const QString& path)
{
    int late = 0;
    qint64 end = -1;
    for (const QJsonValue& value : Ffprobe::packets(path)) {
        const QJsonObject packet = value.toObject();
        const qint64 pts = Ffprobe::intField(packet, QStringLiteral("pts"));
        // A negative end, as before the first packet, counts nothing. After a packet at 0 lasting
        // 576, one starting at 576 is on time and one at 1024 is late.
        late += end >= 0 && pts > end;
        end = pts + Ffprobe::intField(packet, QStringLiteral("duration"));
    }
    return late;
}

} // namespace VorbisSounds
