#pragma once
// The project's audiobook: the root of the chapter tree together with what the project stores about the
// book as a whole (metadata texts, release date, cover and its display form, output audio options and
// preset, parts settings, chapter-renaming settings, the CD import's audio settings). Its dictionary
// form is the content of the project's "Audiobook.plist".
//
// Texts are never null: setTitle turns nothing into "Untitled Audiobook", the other text setters turn
// nothing into "". The delegate is not owned.
#include "audiobook/LYRAudioBookChapterCollection.h"
#include "audiobook/LYRAudioBookDelegate.h"
#include "audiobook/LYRCompositionDelegate.h"
#include "foundation/LYRAudioFormat.h"
#include "platform/media/Asset.h"

#include <QImage>
#include <optional>

inline const QString LYRAudioBookLoadPercentCompleteNotification =
    QStringLiteral("LYRAudioBookLoadPercentCompleteNotification");
inline const QString LYRAudioBookLoadPercentComplete = QStringLiteral("LYRAudioBookLoadPercentComplete");
inline const QString LYRAudioBookLoadCurrentFile = QStringLiteral("LYRAudioBookLoadCurrentFile");
inline const QString LYRAudioBookDocumentIsTooNewNotification = QStringLiteral("LYRAudioBookDocumentIsTooNewNotification");

class LYRAudioComposition;

class LYRAudioBook : public LYRAudioBookChapterCollection, public LYRCompositionDelegate {
public:
    // The property-list version this program writes; a file of a higher version is refused.
    static constexpr qint64 kPropertyListVersion = 1;
    // The longest side of a stored cover, in pixels.
    static constexpr int kMaximumCoverDimension = 1024;

    // A new book: default texts, no date, no cover, audio and parts settings from the user defaults.
    LYRAudioBook();
    ~LYRAudioBook() override;

    // Reads folder/"Audiobook.plist" (XML or binary) and records the folder as filePath; nullptr when
    // the file does not exist or the book cannot be read.
    static std::shared_ptr<LYRAudioBook> initWithFilePath(const QString& folder, const QString& resourcePath);
    // nullptr (and a recorded error) when the dictionary is not one, the package path is empty, or the
    // "version" is too new. Anything else is a recorded problem, never a failure: values of the wrong
    // type and unreadable images are recorded and left out; files that are missing, cannot be opened or
    // lead outside the package stay in their chapters as missing files, named once in the recorded
    // "projectFilesMissing"; the rest loads.
    static std::shared_ptr<LYRAudioBook> initWithDictionary(const QVariant& dictionary, const QString& resourcePath);
    QVariantMap asDictionary() const override;

    void setFilePath(const QString& filePath) { m_filePath = filePath; }
    QString filePath() const { return m_filePath; }

    void setTitle(const QString& title);
    QString title() const { return m_title; }
    void setAuthor(const QString& author) { m_author = nonNull(author); }
    QString author() const { return m_author; }
    void setGenre(const QString& genre) { m_genre = nonNull(genre); }
    QString genre() const { return m_genre; }
    void setNarratedBy(const QString& narratedBy) { m_narratedBy = nonNull(narratedBy); }
    QString narratedBy() const { return m_narratedBy; }
    // A date number (year × 10000 + month × 100 + day); -1 for none.
    void setDate(qint32 date) { m_date = date; }
    qint32 date() const { return m_date; }
    void setCopyright(const QString& copyright) { m_copyright = nonNull(copyright); }
    QString copyright() const { return m_copyright; }
    // The book's long description text.
    void setDescription(const QString& description) { m_description = nonNull(description); }
    QString description() const { return m_description; }
    void setComments(const QString& comments) { m_comments = nonNull(comments); }
    QString comments() const { return m_comments; }
    void setLyrics(const QString& lyrics) { m_lyrics = nonNull(lyrics); }
    QString lyrics() const { return m_lyrics; }
    void setEncodedBy(const QString& encodedBy) { m_encodedBy = nonNull(encodedBy); }
    QString encodedBy() const { return m_encodedBy; }
    // Unformatted: "%@ %@ (…), macOS %@" until users fill in product, version and system version.
    void setEncodedWith(const QString& encodedWith) { m_encodedWith = nonNull(encodedWith); }
    QString encodedWith() const { return m_encodedWith; }
    // The default encoded-with text of a new book.
    static QString defaultEncodedWith();
    // What the part files and the More Metadata window show for a stored encoded-with text: the default
    // format and texts made by earlier builds become "<display name> <version> (<web address>), <the
    // running system's name>"; any other text is the user's own and stays as it is.
    static QString encodedWithText(const QString& encodedWith);

    // The cover, re-rendered as one bitmap made smaller to fit 1024 × 1024 (never larger); a null image
    // leaves the book without a cover. The display form is rebuilt.
    void setImage(const QImage& image);
    QImage image() const { return m_image; }
    // Nothing takes a copy of the user default "chapterRenamingOptions".
    void setChapterRenamingOptions(const std::optional<QVariantMap>& options);
    QVariantMap chapterRenamingOptions() const { return m_chapterRenamingOptions; }
    void setProcessedImage(const QImage& image) { m_processedImage = image; }
    QImage processedImage() const { return m_processedImage; }
    // Style 0: the cover itself; any other style: the cover above a faded mirror of its lowest 22 %.
    void recacheProcessedImage();
    // A frame of the bundle image "book_overlay" drawn in nine parts at the cover's size; null without
    // a cover or without the overlay image.
    QImage bookFrameImage() const;
    void setCoverFrameStyle(qint32 style);
    qint32 coverFrameStyle() const { return m_coverFrameStyle; }

    // What a build makes.
    using AudioFormat = LYRAudioFormat;
    void setAudioFormat(AudioFormat format) { m_audioFormat = format; }
    AudioFormat audioFormat() const { return m_audioFormat; }
    // 0 AAC, 10 HE-AAC; re-applies the stored preset for the new encoder.
    void setAudioEncoder(qint32 encoder);
    qint32 audioEncoder() const { return m_audioEncoder; }
    void setAudioDataRate(qint32 bitsPerSecond) { m_audioDataRate = bitsPerSecond; }
    qint32 audioDataRate() const { return m_audioDataRate; }
    void setAudioChannels(qint32 channels) { m_audioChannels = channels; }
    qint32 audioChannels() const { return m_audioChannels; }
    void setAudioSampleRate(qint32 hertz) { m_audioSampleRate = hertz; }
    qint32 audioSampleRate() const { return m_audioSampleRate; }
    void setAudioPassthrough(bool passthrough) { m_audioPassthrough = passthrough; }
    bool isAudioPassthrough() const { return m_audioPassthrough; }
    bool audioPassthrough() const { return m_audioPassthrough; }
    // 0 High, 10 Normal, 20 Low set rate, channels and sample rate for the encoder and turn passthrough
    // on; any other preset (-10 Custom Quality) changes nothing else.
    void setAudioPreset(qint32 preset);
    qint32 audioPreset() const { return m_audioPreset; }
    void setPartsStyle(qint32 style) { m_partsStyle = style; }
    qint32 partsStyle() const { return m_partsStyle; }
    // The ways of cutting the book into parts that the program offers: 0 parts of at most the part
    // length cut between files, 5 the same cut between chapters, 10 equal parts, 20 one part per
    // chapter. A book read with any other style takes that of a new book; the plan has no parts for one.
    static bool isOfferedPartsStyle(qint64 style) { return style == 0 || style == 5 || style == 10 || style == 20; }
    // Hours; a value below 1.0 is refused and logged.
    void setPartLength(double hours);
    double partLength() const { return m_partLength; }

    void setImportingAudioDataRate(qint32 v) { m_importingAudioDataRate = v; }
    qint32 importingAudioDataRate() const { return m_importingAudioDataRate; }
    void setImportingAudioChannels(qint32 v) { m_importingAudioChannels = v; }
    qint32 importingAudioChannels() const { return m_importingAudioChannels; }
    void setImportingAudioSampleRate(qint32 v) { m_importingAudioSampleRate = v; }
    qint32 importingAudioSampleRate() const { return m_importingAudioSampleRate; }
    void setImportingAudioPreset(qint32 v) { m_importingAudioPreset = v; }
    qint32 importingAudioPreset() const { return m_importingAudioPreset; }
    void setImportingAudioEncoder(qint32 v) { m_importingAudioEncoder = v; }
    qint32 importingAudioEncoder() const { return m_importingAudioEncoder; }

    // --- Build state (used by the build) ----------------------------------------------------------------
    // The build's first check: a book with missing files must not be built shorter than it is. True
    // when every file is present; otherwise records "audiobookFilesMissing" naming each file and its
    // chapter, files gone since the project opened among them, and answers false.
    bool checkFilesBeforeBuild() const;
    // Before the plan is made: each file that holds a little less audio than it states (too little to
    // count as damage) takes the length it plays, so that the plan, the chapter marks and the parts'
    // lengths follow the audio as it is written.
    void takePlayedLengthsOfFiles();
    // Before the plan is made: each file that is no longer the one its length was learnt from (rewritten
    // or replaced since it was added or opened) is opened again and takes its length as it is now, so
    // that the parts hold all of its audio and the chapter marks follow.
    void learnLengthsOfChangedFiles();
    void setCurrentChapterImage(const QImage& image) { m_currentChapterImage = image; }
    QImage currentChapterImage() const { return m_currentChapterImage; }
    void setCurrentChapterImageHash(quint64 hash) { m_currentChapterImageHash = hash; }
    quint64 currentChapterImageHash() const { return m_currentChapterImageHash; }
    void setCurrentChapterImagePath(const QString& path) { m_currentChapterImagePath = path; }
    QString currentChapterImagePath() const { return m_currentChapterImagePath; }
    void setDelegate(LYRAudioBookDelegate* delegate) { m_delegate = delegate; }
    LYRAudioBookDelegate* delegate() const { return m_delegate; }

    // --- Build plan (LYRAudioBookPlan.cpp) --------------------------------------------------------------
    // A new plan made from the book as it is now: "name", "duration" (seconds), "chapters", "files" (the
    // allFiles() list as QList<LYRAudioBookFilePtr>), "parts" (each "start", "duration", "name"; they tile
    // the book in time order) and "passingThrough" (true, present only when the AAC is copied unchanged).
    // The same book gives the same plan.
    QVariantMap processDictionary() const;
    // Whether every file can be copied into the output without re-encoding (LYRAudioBookPassthrough.cpp).
    bool canPassthroughAAC() const;
    // Why not, as a sentence for the user that names the first file in the way; empty when they can.
    QString passthroughObstacle() const;
    // Time lookups in seconds from the start of the book: the first entry at whose end the running sum
    // of durations reaches the time; past the end the last index (objects: nullptr); -1 without entries.
    // The file lookups walk allFiles(), the chapter lookups chapters().
    qint64 fileIndexAtTime(double seconds) const;
    LYRAudioBookFilePtr fileAtTime(double seconds) const;
    double fileIndexEndTime(qint64 index) const;
    qint64 chapterIndexAtTime(double seconds) const;
    LYRAudioBookChapterPtr chapterAtTime(double seconds) const;
    double chapterIndexEndTime(qint64 index) const;
    // A logging twin of chapterIndexAtTime() that answers the chapter count for a time past the end.
    qint64 chapterIndexAtTime2(double seconds) const;
    // Turns the running plan's "phase", "currentPart" and "percentageComplete" into one overall fraction
    // of the build (at most 0.98) and asks the delegate whether to go on; without a delegate the answer
    // is no. processCanceled() becomes the opposite of the answer.
    bool updateDelegate();
    // The running plan of the current or last build, with its progress keys.
    const QVariantMap& runningProcessDictionary() const { return m_processDictionary; }
    void setRunningProcessDictionary(const QVariantMap& plan) { m_processDictionary = plan; }
    bool processCanceled() const { return m_processCanceled; }

    // Phases of the running plan while a part is written and while it is joined (the joining phase only
    // reports progress: the writer leaves nothing to patch).
    static constexpr qint64 kPhaseWriting = 27;
    static constexpr qint64 kPhaseJoining = 21;
    // A part or a chapter piece shorter than one tick of the 600 movie timescale counts as nothing (the
    // tick in single precision).
    static constexpr double kPartEpsilon = double(1.0f / 600.0f);

    // --- The build (LYRAudioBookBuild.cpp) ----------------------------------------------------------------
    // Writes every part of a new plan into `folder` as ".part0", ".part1", … and answers how many were
    // written; 0 for an empty folder path, a book with missing files, no parts, a failed part or a stop
    // asked by the delegate (errors recorded in the scope "writingAudiobook"). Main thread; blocks.
    qint64 writeToFolder(const QString& folder);
    // The encoder settings of the book's audio options (AVFormatIDKey 'aac ' or 'aach', rate, channels,
    // bit rate).
    QVariantMap exportSettings() const;
    QString audioOptionsDescription() const;
    // The largest width and the largest height among the chapter images; zero without any.
    QSizeF largestChapterImageSize() const;
    // Bytes the build needs: the finished parts plus twice the longest part; and the output's size.
    quint64 recommendedBuildSpace() const;
    quint64 recommendedOutputSpace() const;
    // Records "unableToWritePartFile" for the part at `path` in the main thread's errors: `details`, or
    // else the part's path and what `cause` says; a full disk is said as such.
    void addPartFileError(const QString& path, const platform::Error& cause, const QString& details = QString()) const;
    // The details of a part that could not be written because the volume it was written to is full:
    // which volume, and the room the book needs on it, in words the user can act on.
    QString fullDiskDetails(const QString& partPath) const;
    // The book's answer to its compositions' progress: stored as the plan's fraction, then the delegate's.
    bool compositionShouldContinueOperationWithStatus(LYRComposition* composition, qint64 status,
                                                      float percent) override;
    // The picture shown for chapters: `image` (may be null) fitted, up or down, and centred on a canvas of
    // `size` filled with `background`. Any thread.
    static QImage chapterImageCanvas(const QImage& image, const QSizeF& size, const QColor& background);

    // --- The part writer (LYRAudioBookWriter.cpp) -------------------------------------------------------
    // Writes one part entry of the running plan to `path`, its boxes final as written (no patch after);
    // empty `settings` copy the AAC packets unchanged. False on failure or when the delegate said stop;
    // then nothing is left at `path`. Main thread; blocks while a worker queue feeds the tracks.
    bool writePart(const QVariantMap& part, const QString& path, const QVariantMap& settings);
    // The part's audio as a composition of pieces of the plan's files, with the list of the pieces'
    // lengths in seconds; nullptr (and the error "unableToAddAudioInFileToPart") on failure.
    std::shared_ptr<LYRAudioComposition> audioCompositionForPart(const QVariantMap& part, QList<double>* outFileDurations,
                                                                 platform::Error* error = nullptr);
    // The chapters of a part: "name", "duration" (seconds inside the part), and "imagePath" and
    // "imageHash" for a chapter with an image.
    QVariantList chapterListForPart(const QVariantMap& part) const;
    // Media time of the audio appended by the running build.
    platform::MediaTime writtenDuration() const { return m_writtenDuration; }
    bool isWriting() const { return m_writing; }

    // --- Part-file metadata (LYRAudioBookMetadata.cpp) ------------------------------------------------
    // The movie's 'udta' box with the iTunes-style item list of the running plan's current part.
    QByteArray moovUserDataAtomData() const;
    // One item, key "meta" in the ISO user-data key space, holding the 'meta' box's body from its version
    // and flags on (moovUserDataAtomData() without its first 16 bytes).
    QList<platform::MetadataItem> metadata() const;

    // Relays the collection's load fraction as the book's.
    void audioBookChapterCollectionLoadPercentCompleteNotification(const platform::Notification& notification);

    // The value under "data2" of the bundle's "data.plist", read once; invalid when missing.
    static QVariant passthroughSettings();
    // The bundle image "emptychapter"; null when the bundle has none.
    static QImage emptyChapterImage();

protected:
    // State of the build, shared with the build's own files.
    QVariantMap m_processDictionary;
    QString m_firstChapterImagePath;
    bool m_processCanceled = false;
    bool m_writing = false;
    platform::MediaTime m_writtenDuration;

private:
    static QString nonNull(const QString& text) { return text.isNull() ? QString(QLatin1String("")) : text; }
    bool readDictionary(const QVariant& dictionary, const QString& resourcePath);
    void readValues(const QVariantMap& map);

    QString m_filePath;
    QString m_title;
    QString m_author;
    QString m_genre;
    QString m_narratedBy;
    qint32 m_date = -1;
    QString m_copyright;
    QString m_description;
    QString m_comments;
    QString m_lyrics;
    QString m_encodedBy;
    QString m_encodedWith;
    QVariantMap m_chapterRenamingOptions;
    QImage m_image;
    QImage m_processedImage;
    qint32 m_coverFrameStyle = 1;
    AudioFormat m_audioFormat = AudioFormat::MusicFile;
    qint32 m_audioEncoder = 0;
    qint32 m_audioDataRate = 0;
    qint32 m_audioChannels = 0;
    qint32 m_audioSampleRate = 0;
    bool m_audioPassthrough = false;
    qint32 m_audioPreset = 0;
    qint32 m_partsStyle = 0;
    double m_partLength = 0;
    qint32 m_importingAudioDataRate = 0;
    qint32 m_importingAudioChannels = 0;
    qint32 m_importingAudioSampleRate = 0;
    qint32 m_importingAudioPreset = 0;
    qint32 m_importingAudioEncoder = 0;
    QImage m_currentChapterImage;
    quint64 m_currentChapterImageHash = 0;
    QString m_currentChapterImagePath;
    LYRAudioBookDelegate* m_delegate = nullptr;
};
