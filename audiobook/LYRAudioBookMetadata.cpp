// The iTunes-style metadata item list of a part file: 'udta' holding a 'meta' full box with a 'hdlr' of
// type 'mdir' and an 'ilst' of items, written for the running plan's current part.
#include "audiobook/LYRAudioBook.h"

#include "foundation/QKNSDateAdditions.h"
#include "platform/core/Bundle.h"
#include "platform/core/UserDefaultKeys.h"
#include "platform/core/UserDefaults.h"
#include "platform/media/Mp4Boxes.h"
#include "platform/system/RunningSystem.h"

#include <QBuffer>
#include <QImageWriter>
#include <QRegularExpression>
#include <QStringList>

namespace {

// Data types of an item's 'data' atom.
enum : quint32 { kImplicit = 0, kUTF8 = 1, kJPEG = 13, kInteger = 21 };

// Item atom holding a 'data' atom: the data type, locale 0, the value.
void item(platform::Mp4BoxWriter& w, const QByteArray& type, quint32 dataType, const QByteArray& value)
{
    w.begin(type.constData());
    w.begin("data");
    w.u32(dataType);
    w.u32(0);
    w.bytes(value);
    w.end();
    w.end();
}

QByteArray utf8(const QString& text)
{
    return text.toUtf8();
}

// 2 "©wrt", 1 "©ART", any other value "aART" ("©" is the MacRoman byte A9).
QByteArray personItemType(qint64 tag)
{
    if (tag == 2)
        return QByteArrayLiteral("\xA9wrt");
    if (tag == 1)
        return QByteArrayLiteral("\xA9" "ART");
    return QByteArrayLiteral("aART");
}

// Without zero padding ("2015-3-9T12:00:00Z"), as players have always read it.
QString releaseDateText(qint32 dateNumber)
{
    const QDateTime date = QKNSDateAdditions::dateWithDateNumber(dateNumber);
    return QStringLiteral("%1-%2-%3T12:00:00Z")
        .arg(QKNSDateAdditions::yearOfCommonEra(date))
        .arg(QKNSDateAdditions::monthOfYear(date))
        .arg(QKNSDateAdditions::dayOfMonth(date));
}

QByteArray jpegData(const QImage& image)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(80);
    writer.write(image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_RGB32) : image);
    return buffer.data();
}

} // namespace

QString LYRAudioBook::encodedWithText(const QString& encodedWith)
{
    const platform::Bundle& bundle = platform::Bundle::main();
    const QString web = platform::UserDefaultKeys::makerWebAddress();
    QString displayName = bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleDisplayName")).toString();
    if (displayName.isEmpty())
        displayName = bundle.name();
    const QString executable = bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleExecutable")).toString();
    const QString credit = web.isEmpty() ? QStringLiteral(",") : QStringLiteral(" (%1),").arg(web);

    // The unformatted default, as five words: "%@ %@ (web), macOS %@" (QuickTime in older projects).
    static const QRegularExpression format(QStringLiteral("^%@ %@%1 (QuickTime|macOS) \\S+$"),
                                           QRegularExpression::CaseInsensitiveOption);
    // A text made by an earlier build: "<name> <version> (web), <system>", whatever the system's words.
    QStringList names;
    for (const QString& name : {displayName, bundle.name(), executable})
        if (!name.isEmpty())
            names.append(QRegularExpression::escape(name));
    const QRegularExpression unformatted(format.pattern().arg(QRegularExpression::escape(credit)), format.patternOptions());
    const QRegularExpression earlier(QStringLiteral("^(%1) \\S+%2 \\S.*$").arg(names.join(u'|'), QRegularExpression::escape(credit)),
                                     QRegularExpression::CaseInsensitiveOption);
    if (!unformatted.match(encodedWith).hasMatch() && (names.isEmpty() || !earlier.match(encodedWith).hasMatch()))
        return encodedWith;
    return displayName + u' ' + bundle.shortVersion() + credit + u' ' + platform::RunningSystem::productName();
}

QByteArray LYRAudioBook::moovUserDataAtomData() const
{
    const platform::UserDefaults& defaults = platform::UserDefaults::standard();
    const QVariantMap currentPart = m_processDictionary.value(QStringLiteral("currentPart")).toMap();
    const QVariantList parts = m_processDictionary.value(QStringLiteral("parts")).toList();
    const qsizetype position = currentPart.isEmpty() ? -1 : parts.indexOf(QVariant(currentPart));

    platform::Mp4BoxWriter w;
    w.begin("udta");
    w.beginFull("meta", 0, 0);
    // The handler of an iTunes item list: type 'mdir', maker 'appl', an empty name.
    w.beginFull("hdlr", 0, 0);
    w.u32(0);
    w.fourcc("mdir");
    w.fourcc("appl");
    w.u32(0);
    w.u32(0);
    w.u16(0);
    w.end();
    w.begin("ilst");
    auto addText = [&w](const QByteArray& type, const QString& text) {
        if (!text.isEmpty())
            item(w, type, kUTF8, utf8(text));
    };
    if (!image().isNull())
        item(w, "covr", kJPEG, jpegData(image()));
    item(w, "\xA9nam", kUTF8, utf8(currentPart.value(QStringLiteral("name")).toString()));
    // Track number: 16 reserved bits, the part's number, the number of parts, 16 reserved bits.
    platform::Mp4BoxWriter trackNumber;
    trackNumber.u16(0);
    trackNumber.u16(quint16(position + 1));
    trackNumber.u16(quint16(parts.size()));
    trackNumber.u16(0);
    item(w, "trkn", kImplicit, trackNumber.take());
    item(w, "\xA9" "alb", kUTF8, utf8(title()));
    addText("\xA9gen", genre());
    if (date() >= 0)
        item(w, "\xA9" "day", kUTF8, utf8(releaseDateText(date())));
    addText("cprt", copyright());
    addText(personItemType(defaults.integerForKey(platform::UserDefaultKeys::authorMetadataTag)), author());
    addText(personItemType(defaults.integerForKey(platform::UserDefaultKeys::narratedByMetadataTag)), narratedBy());
    addText("\xA9" "enc", encodedBy());
    if (!encodedWith().isEmpty())
        item(w, "\xA9too", kUTF8, utf8(encodedWithText(encodedWith())));
    addText("desc", description());
    addText("ldes", description());
    addText("\xA9lyr", lyrics());
    addText("\xA9" "cmt", comments());
    const bool podcast = audioFormat() == AudioFormat::Podcast;
    if (podcast)
        item(w, "pcst", kInteger, QByteArray(1, char(1)));
    // Media kind: 2 is an audiobook, 0 anything else.
    item(w, "stik", kInteger, QByteArray(1, char(audioFormat() == AudioFormat::Audiobook ? 2 : 0)));
    if (podcast)
        item(w, "purl", kImplicit, utf8(title()));
    w.end(); // ilst
    w.end(); // meta
    w.end(); // udta
    return w.take();
}

QList<platform::MetadataItem> LYRAudioBook::metadata() const
{
    platform::MetadataItem meta;
    meta.keySpace = platform::MetadataKeySpace::ISOUserData;
    meta.key = QStringLiteral("meta");
    meta.value = moovUserDataAtomData().mid(16);
    meta.dataType = QStringLiteral("data");
    return {meta};
}
