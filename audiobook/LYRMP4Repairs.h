#pragma once
// Byte-level repairs of MPEG-4 / QuickTime files where the media layer offers no way: patches made in
// place to a written part file, and temporary copies of source files in which what trips up the reader is
// hidden. The build's own parts need no patch: our writer writes their final boxes (see
// LYRAudioBook::writePart); adding files uses the copies. Every patch walks the box tree and checks each
// field it changes before writing anything, so a file it cannot handle is left unchanged. Copies go to the
// per-run temporary folder; the caller deletes them.
#include "platform/media/MediaTime.h"

#include <QList>
#include <QString>

// A temporary copy of the movie in which the text sample entries ('tx3g'), sample groups ('sgpd',
// 'sbgp') and composition offsets ('ctts') of every track are renamed 'free' and an 'stsz' sample count of
// 0 becomes 1; a null string when the file needs none of that or cannot be handled. The source is never
// written.
QString LYRCopyOfMovieWithNeutralizedAtoms(const QString& path);

// Checks, in place, the edit list of the first track against the durations of what its entries play
// (seconds, one per entry, in entry order) and sets the track duration to the sum of the entries, and the
// movie duration too when the sum is longer. An entry is never lengthened, even when shorter than its
// duration: the writer ends each edit with its audio, and one a little longer would play into what
// follows in the media (the next piece's priming). False, and the file unchanged, when an atom is
// missing, the entry count differs from the number of durations or a duration is no time of the file.
// Movie and track headers and edit lists of version 0 and 1 are handled.
// The build does not call it: our writer gives a copied part's track the length of its one edit, and the
// movie at least as much, as it writes them (tests/audiobook/PassthroughDurationsTest.cpp). It stays as
// the repair of a file whose durations were written otherwise, which nothing else does (its behaviour is
// tested only in tests/audiobook/MP4RepairsTest.cpp); a writer that cannot give the durations needs it.
bool LYRFixEditListEntryDurations(const QString& path, const QList<double>& durations);

// When the file's ID3v2 tag has an iTunSMPB comment whose sample count ends more than 5 seconds before
// the file's duration, a temporary copy in which the comment's key reads "iTunSMP*" (so that readers
// ignore it); otherwise a null string. An invalid or zero `duration` is measured from the file.
QString LYRCopyBypassingInvalidITunSMPB(const QString& path, const platform::MediaTime& duration);

// Sets, in place, the data type of the 'stik' item of the movie's iTunes metadata to 21 (signed
// big-endian integer). False when the item is not there.
bool LYRMarkStikDataAsInteger(const QString& path);
