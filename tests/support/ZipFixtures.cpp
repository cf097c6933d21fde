/*
 * Builds a zip archive from a list of entries, replacing whatever stood at the path. Each entry is
 * added first and then given its attributes, compression, encryption and time through the index
 * that adding it returned. The content is written out when the archive is closed at the end, so a
 * failure there is checked like the others.
 */
#include "support/ZipFixtures.h"

#include <QDateTime>
#include <QFile>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <zip.h>

namespace ZipFixtures {

// Writes the entries as given, names included, whatever they say.
void makeZip(const QString& path, const QList<ZipEntry>& entries)
{
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(archive, nullptr) << code;
    // One fixed time for all entries. Its seconds are even because zip's DOS times count in steps
    // of two.
    const QDateTime modified(QDate(2024, 5, 6), QTime(7, 8, 10));
    for (const ZipEntry& e : entries) {
        const QByteArray name = e.name.toUtf8();
        zip_int64_t index = -1;
        // Both conditions are needed: a name ending in a slash that carries bytes is written as a
        // file entry under that name.
        if (e.name.endsWith(QLatin1Char('/')) && e.data.isEmpty()) {
            index = zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // libzip copies nothing: the bytes must outlive zip_close, so each source owns a malloc'd copy.
            // An empty source owns nothing (libzip would not free a buffer of no bytes).
            void* bytes = e.data.isEmpty() ? nullptr : std::malloc(size_t(e.data.size()));
            if (bytes)
                std::memcpy(bytes, e.data.constData(), size_t(e.data.size()));
            zip_source_t* source = zip_source_buffer(archive, bytes, zip_uint64_t(e.data.size()), bytes ? 1 : 0);
            ASSERT_NE(source, nullptr);
            index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8);
            // zip_file_add takes over the source only when it succeeds; after a failure it is
            // still ours to free.
            if (index < 0)
                zip_source_free(source);
        }
        ASSERT_GE(index, 0) << e.name.toStdString() << ": " << zip_strerror(archive);
        // Unix modes sit in the upper 16 bits of the external attributes: 0100644 is 0x81A4 and is
        // stored as 0x81A40000.
        if (e.mode)
            zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, zip_uint32_t(e.mode) << 16);
        if (e.stored)
            zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
        if (!e.password.isEmpty()) {
            // The method is probed for encryption first, so a libzip built without it fails with a
            // clear message.
            const zip_uint16_t method = e.traditionalEncryption ? ZIP_EM_TRAD_PKWARE : ZIP_EM_AES_256;
            ASSERT_TRUE(zip_encryption_method_supported(method, 1)) << "libzip cannot encrypt with method " << method;
            ASSERT_EQ(zip_file_set_encryption(archive, zip_uint64_t(index), method, e.password.constData()), 0)
                << zip_strerror(archive);
        }
        zip_file_set_mtime(archive, zip_uint64_t(index), time_t(modified.toSecsSinceEpoch()), 0);
    }
    ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

} // namespace ZipFixtures
