#pragma once
// Books of the shapes audiobooks come in beside the 20 chapters of book_build's own: 10 hours in 20 MP3
// files of 30 minutes, one MP3 file of 10 hours, and, for its peak memory alone, 30 hours in 20 files of
// 90 minutes. Their sources are made once in a folder of the work folder and kept, so that later runs
// start at once. Each book's default build is set against decoding alone and libfdk-aac alone on one
// thread, and against the ffmpeg command line as one process per core; a line "limit ratio: BOOK X"
// gives the build's median wall time over the machine's limit, (decoding CPU + libfdk-aac CPU) / cores.
#include <QString>
#include <QStringList>

namespace bench {

// The books whose names hold a word of `wanted` ("shaped" names them all; all when `wanted` is empty),
// each contender `runs` times, round-robin; the rows and ratios printed. False when a contender failed.
bool runShapedBooks(const QString& program, const QString& workFolder, int runs, const QStringList& wanted);
// One phase of a book, in a process of its own ("--shaped PHASE BOOK-FOLDER").
int runShapedPhase(const QString& phase, const QString& bookFolder);

} // namespace bench
