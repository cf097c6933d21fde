#pragma once
// Zip archives written by the tests with libzip, entries exactly as given (unsafe names included).
#include <QByteArray>
#include <QList>
#include <QString>

namespace ZipFixtures {

// One entry of a test archive: a file with its bytes, a folder (name ending in "/"), or a symbolic link
// (Unix mode with the link type; the bytes are the target).
struct ZipEntry {
    QString name;
    QByteArray data;
    int mode = 0;        // Unix mode with type bits; 0 leaves the entry without Unix attributes
    bool stored = false; // not compressed
    QByteArray password = {}; // encrypts the entry when not empty
    bool traditionalEncryption = false; // the old PKWARE cipher rather than AES-256
};

constexpr int kFile = 0100644;
constexpr int kLink = 0120777;
constexpr int kFolder = 040755;

// Writes the entries as given, names included, whatever they say. Fails the running test on error.
void makeZip(const QString& path, const QList<ZipEntry>& entries);

} // namespace ZipFixtures
