#pragma once
// Internal to platform/media: what the track boxes of a QuickTime/MPEG-4 file say that libavformat does
// not pass on: track references ('tref'), the enabled flag, and the raw 'esds' of MPEG-4 audio.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

namespace platform::media_detail {

struct IsoTrackBoxes {
    int trackID = 0;
    bool enabled = true;
    QMap<QString, QList<int>> references; // 'tref' child type → referenced track IDs
    QByteArray esdsDescriptor;            // the 'esds' box body after version and flags (ES_Descriptor, tag 3)
};

// Reads the 'moov' box of the file and answers its tracks in order; empty when the file has no readable
// 'moov' (not an ISO file, or damaged). Reads only box headers and the fields it answers.
QList<IsoTrackBoxes> readIsoTrackBoxes(const QString& path);

} // namespace platform::media_detail
