#pragma once
// A BIN/CUE disc image written by a test: each track a short tone of its own pitch, optionally with CD-TEXT
// titles. libcdio reads the .cue sheet as a drive holding that disc.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct AudioCDImageTrack {
    int sectors = 75;  // 1/75 s each
    QString title;     // written as CD-TEXT when not empty
};

struct AudioCDImage {
    QString cuePath;
    QString binPath;
    QList<QByteArray> trackAudio; // the raw little-endian 16-bit stereo samples of each track

    // Writes `name`.cue and `name`.bin into `folder`. `discTitle` (when not empty) becomes the disc's
    // CD-TEXT title.
    static AudioCDImage write(const QString& folder, const QString& name, const QList<AudioCDImageTrack>& tracks,
                              const QString& discTitle = {});
};
