#pragma once
// Finding MPEG-4 / QuickTime atoms (boxes) by type, by occurrence and by path, in an open file or in a
// byte buffer, and finding ID3v2 tags in a file. Atom types are four-character codes, first character in
// the top byte ("©nam" is A9 6E 61 6D).
//
// A range is the offset of the atom's size field (from the start of the file or buffer searched) and the
// atom's size. Nothing found: the location is QKAtomNotFound. Every search answers not found (or a null
// byte array) for a missing file or buffer, a type of 0 or a negative index.
//
// These searches slide over every byte position, so an occurrence inside another atom's body is found too;
// walking the box tree as its headers lay it out is platform/media/BoxReader.h's, which also gives the
// type codes and field reads used here.
#include "foundation/QKNSPointerArrayAdditions.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdio>

inline constexpr qint64 QKAtomNotFound = QKNSPointerArrayAdditions::NSNotFound;

struct QKAtomRange {
    qint64 location = QKAtomNotFound;
    quint64 length = 0;
    bool isFound() const { return location != QKAtomNotFound; }
    bool operator==(const QKAtomRange&) const = default;
};

// --- Files (the standard buffered file interface) ----------------------------------------------------------

// The first atom of the type from the file's current position on, examining every byte position. The file
// is left just behind the found atom's 8-byte header; for an 'mdat' of size 1 the range holds the 64-bit
// size that follows the header.
QKAtomRange QKFindAtomInFile(quint32 type, std::FILE* file);
// The index-th atom of the type (from 0); atoms found before it are skipped whole. `rewind` starts at the
// beginning of the file, else at the current position; `restore` puts the position back afterwards, else
// the file is left just behind the found header.
QKAtomRange QKFindAtomInFileWithOptions(quint32 type, qint64 index, std::FILE* file, bool rewind, bool restore);
QKAtomRange QKFindAtomInWholeFile(quint32 type, qint64 index, std::FILE* file);
// The index-th atom of the type, header and body, read in pieces of 1 MiB from the file's start; null when
// not found. A match whose size is below 8 or runs past the end of the file is no atom and is passed over.
// The file position is restored.
QByteArray QKCopyAtomFromFileWithRange(quint32 type, qint64 index, std::FILE* file, QKAtomRange* range = nullptr);
QByteArray QKCopyAtomFromFile(quint32 type, qint64 index, std::FILE* file);
// The first atom of the type from the current position on, header and body; null when none.
QByteArray QKCopyNextAtomFromFile(quint32 type, std::FILE* file);

// --- Buffers -----------------------------------------------------------------------------------------------

// Every position is examined and every occurrence counts, also one inside another atom's body.
QKAtomRange QKFindAtomInData(quint32 type, qint64 index, const QByteArray& data);
// The bytes of that atom; null when not found or when its claimed size is below 8 or runs past the buffer.
QByteArray QKCopyAtomFromData(quint32 type, qint64 index, const QByteArray& data);
// A nested atom by a path such as "mdia/minf/stbl/ctts": each component is searched inside the atom found
// for the one before (an atom claiming more bytes than the buffer holds is searched up to the buffer's
// end). The offset counts from the start of `data`; the length is the last atom's.
QKAtomRange QKFindAtomPathInData(const QString& path, const QByteArray& data);

// --- ID3v2 tags --------------------------------------------------------------------------------------------

// The first valid ID3v2 tag at or after `startOffset`: "ID3", two version bytes below 0xFF, a flags byte,
// four synchsafe size bytes below 0x80. The range's length is the size plus the 10 header bytes; a tag that
// would reach the end of the file answers not found.
QKAtomRange QKID3TagRangeInFile(const QString& path, qint64 startOffset);
QByteArray QKID3TagDataInFile(const QString& path, qint64 startOffset);
bool QKFileHasID3Tag(const QString& path, qint64 startOffset);

// --- Type codes --------------------------------------------------------------------------------------------

namespace QKMP4Atoms {
// The four-character code of a four-character text ("moov", "©nam"); 0 for any other text.
quint32 typeFromString(const QString& type);
} // namespace QKMP4Atoms
