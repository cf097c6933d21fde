#pragma once
// One load of a book from its dictionary, while it runs on this thread: what the audio files of the
// package turned out to be when opened (each distinct file is opened once, however many entries name
// it), and whether the user stopped the load. A load that finds none current makes its own.
#include "audiobook/LYRComposition.h"
#include "platform/core/FileStamp.h"
#include "platform/media/MediaTime.h"

#include <QHash>
#include <QString>

#include <memory>

class LYRAudioBookLoadScope {
public:
    // What opening one file found; `opened` false with `missingReason` (a LYRAudioBookFile::MissingReason)
    // when it did not open.
    struct Probe {
        bool opened = false;
        int missingReason = 0;
        QString failureReason; // why it did not open, in words for the user; may be empty
        QString name;
        platform::MediaTime duration;
        qint64 approximateNumberOfAudioSamples = 0;
        std::shared_ptr<LYRComposition> AACSampleMovie; // shared: it is only read
        QString audioFormatDescription;
        platform::FileStamp stamp; // the file as it was when it was opened
    };

    // Becomes the current load of this thread until destroyed; scopes nest.
    LYRAudioBookLoadScope();
    ~LYRAudioBookLoadScope();
    LYRAudioBookLoadScope(const LYRAudioBookLoadScope&) = delete;
    LYRAudioBookLoadScope& operator=(const LYRAudioBookLoadScope&) = delete;

    // The innermost scope of this thread; nullptr outside any load.
    static LYRAudioBookLoadScope* current();

    // What opening `path` (an absolute path) found in this load, if it was opened already.
    const Probe* probeForPath(const QString& path) const;
    void setProbeForPath(const QString& path, const Probe& probe);

    // Asked for by the user: the load stops at its next file and reads as failed, leaving the package as
    // it found it.
    void cancel() { m_cancelled = true; }
    bool isCancelled() const { return m_cancelled; }

private:
    LYRAudioBookLoadScope* m_outer = nullptr;
    QHash<QString, Probe> m_probes;
    bool m_cancelled = false;
};
