#pragma once
// One audio file of a chapter, the leaf of the audiobook tree. It stores its path relative to the
// package's "Files" folder and the package path, and opens the file whenever either is set, keeping what
// the rest of the program needs without reopening it: name, duration, sample estimate, a short AAC
// sample for the pass-through tests of the build, and a format text.
//
// A file that cannot be opened where its path points is kept as a missing file: it keeps its stored
// path and name, counts zero in durations and is written back unchanged, so that a project whose
// audio is briefly out of reach never loses its record of it.
#include "audiobook/LYRAudioBookLoadScope.h"
#include "audiobook/LYRComposition.h"
#include "platform/media/MediaTime.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class LYRAudioBookChapter;

class LYRAudioBookFile {
public:
    // Why a file with a path and a package path could not be opened there.
    enum class MissingReason {
        None,           // opened, or not yet given both paths
        DoesNotExist,   // nothing at the path
        CannotOpen,     // something is there but it does not open as audio
        OutsidePackage, // the path leaves the package (absolute, "..", a link out): never opened
    };

    // No paths, no name, duration 0 with timescale 0, count 0, no sample, empty format text.
    LYRAudioBookFile();
    ~LYRAudioBookFile();
    LYRAudioBookFile(const LYRAudioBookFile&) = delete;
    LYRAudioBookFile& operator=(const LYRAudioBookFile&) = delete;

    // nullptr when either path is missing or the file does not open.
    static std::shared_ptr<LYRAudioBookFile> fileWithFilePath(const QString& filePath, const QString& resourcePath);
    // A file for a stored entry of a project: nullptr only when either path is empty; a file that does
    // not open is answered as a missing file.
    static std::shared_ptr<LYRAudioBookFile> fileWithStoredPath(const QString& filePath, const QString& resourcePath);

    // The package path. A new one reopens the file at its new place (see setFilePath()); a null one
    // leaves the file without a path.
    void setResourcePath(const QString& resourcePath);
    QString resourcePath() const { return m_resourcePath; }

    // Stores the path relative to "Files" and opens the file. False for the stored path again (nothing
    // changes), for a null path or without a resource path (name, duration and count are cleared), and
    // when the file does not open: the path and name stay, the file is missing and counts zero. A path
    // that leaves the package is never opened.
    bool setFilePath(const QString& filePath);
    QString filePath() const { return m_filePath; }
    // resourcePath / "Files" / filePath; null when either is missing or the path is not a relative path
    // that stays below "Files".
    QString absoluteFilePath() const;

    // True when the last opening failed or was refused; such a file must not be opened by its path.
    bool isMissing() const { return m_missingReason != MissingReason::None; }
    MissingReason missingReason() const { return m_missingReason; }
    // Why a file that is there did not open, in words for the user; empty when the reader could not tell.
    QString missingDetail() const { return m_missingDetail; }

    void setName(const QString& name) { m_name = name; }
    // The stored name, else the last component of the relative path without its extension.
    QString name() const;

    void setDuration(const platform::MediaTime& duration) { m_duration = duration; }
    platform::MediaTime duration() const { return m_duration; }
    // When the file on disk is no longer the one its length was learnt from (rewritten, or another file
    // put in its place), opens it again and takes its length, its sample and its format from it: true
    // then. The name stays. A file that is gone or no longer opens is left as it is: the build finds it
    // gone, or meets it where it lies and says what is wrong with it.
    bool learnAgainIfChanged();
    qint64 approximateNumberOfAudioSamples() const { return m_approximateNumberOfAudioSamples; }

    // The chapter that holds the file; not owned. The tree operations of a file (its ancestors, leaving
    // its chapter) go through the chapter: parent()->parents() plus parent(), parent()->removeFile(this).
    void setParent(LYRAudioBookChapter* parent) { m_parent = parent; }
    LYRAudioBookChapter* parent() const { return m_parent; }

    // The first half second of the file, made only when it can be passed through as AAC.
    const std::shared_ptr<LYRComposition>& AACSampleMovie() const { return m_AACSampleMovie; }

    void setAudioFormatDescription(const QString& text) { m_audioFormatDescription = text; }
    // "AAC-LC, 64 Kbps, Stereo, 44.1 kHz"; empty for a new file.
    QString audioFormatDescription() const { return m_audioFormatDescription; }

    // Diagnostics: the asset's duration measured by stepping through the samples of its first audio
    // track with `outputSettings`, from zero (logged with a measurement from one second before its end).
    static platform::MediaTime durationOfAsset(const LYRAVAsset& asset, const QVariantMap& outputSettings);

    // Tests: told the path of every file actually opened (within a load, once per distinct file).
    static void setProbeObserver(std::function<void(const QString& path)> observer);

private:
    void becomeMissing(MissingReason reason, const QString& detail = QString());
    // Opens the file at `path` (its absolute path) and answers what it found; changes nothing.
    LYRAudioBookLoadScope::Probe probe(const QString& path) const;
    // Takes over what opening found; false when it did not open.
    bool applyProbe(const LYRAudioBookLoadScope::Probe& found);

    QString m_resourcePath;
    QString m_filePath;
    QString m_name;
    platform::MediaTime m_duration = platform::MediaTime::invalid();
    qint64 m_approximateNumberOfAudioSamples = 0;
    std::shared_ptr<LYRComposition> m_AACSampleMovie;
    LYRAudioBookChapter* m_parent = nullptr;
    QString m_audioFormatDescription;
    MissingReason m_missingReason = MissingReason::None;
    QString m_missingDetail;
    platform::FileStamp m_stamp; // the file its length was learnt from
};
