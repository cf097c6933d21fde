// The bytes of a pass-through part: the writer's way of moving packets may change, what it writes may
// not. The fixture's part (three pieces over two chapters, joined under one edit) and a part that starts
// inside a file are hashed whole, with the creation and modification times masked, against the hashes
// of what the writer produced when these were recorded.
#include "BuildFixtures.h"

#include "support/Mp4BoxReader.h"

#include <QCryptographicHash>
#include <QFile>

namespace {

// SHA-256 of the file with the times of 'mvhd', 'tkhd' and 'mdhd' set to zero; empty when unreadable.
QByteArray maskedHash(const QString& path)
{
    QFile file(path);
    const std::optional<Mp4Box> root = Mp4BoxReader::readFile(path);
    if (!root || !file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    for (const Mp4Box* box : root->descendants()) {
        if (box->type != "mvhd" && box->type != "tkhd" && box->type != "mdhd")
            continue;
        // ISO/IEC 14496-12 8.2.2, 8.3.2, 8.4.2: version and flags, then creation and modification time.
        const qsizetype at = qsizetype(box->offset) + box->headerSize + 4;
        const qsizetype length = box->version() == 1 ? 16 : 8;
        if (at + length > bytes.size())
            return {};
        bytes.replace(at, length, QByteArray(length, '\0'));
    }
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

class PassthroughBytes : public BuildTest {
protected:
    void fill(LYRAudioBook& book)
    {
        book.setTitle(QStringLiteral("Copied"));
        book.setAudioPassthrough(true);
        book.setAudioSampleRate(48000);
        book.setAudioChannels(1);
        book.setPartsStyle(0);
        book.setPartLength(24.0);
        addChapter(book, QStringLiteral("First"), {{QStringLiteral("aac"), 0.9, 48000}});
        addChapter(book, QStringLiteral("Second"), {{QStringLiteral("aac"), 1.2, 48000}, {QStringLiteral("aac"), 0.7, 48000}});
    }
};

} // namespace

TEST_F(PassthroughBytes, AreThoseRecorded)
{
    LYRAudioBook book;
    fill(book);
    RecordingDelegate delegate;
    book.setDelegate(&delegate);
    const QString folder = buildFolder();
    ASSERT_EQ(book.writeToFolder(folder), 1) << recordedErrorNames().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(maskedHash(partPath(folder, 0)), QByteArray("dc6aec824d59649e4295a286e07c60249690e12afe49f9bd5102af155927ffa4"));

    // Joins with trims at both ends of the range.
    const QVariantMap part{{QStringLiteral("start"), 0.5}, {QStringLiteral("duration"), 1.9},
                           {QStringLiteral("name"), QStringLiteral("Inside")}};
    const QString inside = folder + QStringLiteral("/inside.m4b");
    ASSERT_TRUE(book.writePart(part, inside, QVariantMap())) << recordedErrorNames().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(maskedHash(inside), QByteArray("f5c7bf4ba3f10ef31ab38352716139e43cf91525c1362c02dcb0ab46a8aacfcb"));
}
