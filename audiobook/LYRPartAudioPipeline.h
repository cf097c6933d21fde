#pragma once
// The decoded audio of a part encoded on every core: one pool of threads decodes the part's files (long
// ones in pieces, where they can be cut exactly) and encodes the segments of the parallel encoder's grid wherever their
// audio lies, not only after the part's head; the encoded segments are handed over in order
// (LYRPacketOrder). The packets are those of ParallelAacEncoder fed with the serial decode, byte for
// byte: the same grid, the same pre-roll, the same samples.
//
// Each file's frames go where the stated lengths of the files before it put them
// (AssetReader::timelineStartFrame()), before those files are decoded. A file that delivers fewer frames
// than it states, without damage to say so, moves the files after it: what was gathered or encoded of
// them is forgotten and they are decoded again in their new place.
//
// The pool prefers encoding (it frees memory) to decoding, and decodes the file nearest to the part's
// head first; a source's frames are converted and copied by another thread than the one that decodes
// it. Memory: a fixed number of segment buffers (LYRSegmentAssembly), a few chunks per file being read,
// and the encoded segments that wait for their turn up to a budget, the rest in a spool file.
//
// Damage and failures stop the audio at their place in the audio's order, as the serial decode stops:
// the consumer gets every segment before the first of them, then it. Once every worker waits for work,
// nothing more can come: a segment still missing then stops the audio with an error, so that a fault
// here fails the build rather than leaving it waiting.
#include "audiobook/LYRPacketOrder.h"
#include "audiobook/LYRPartAudioSource.h"
#include "audiobook/LYRSegmentAssembly.h"
#include "platform/media/AacEncoder.h"
#include "platform/media/AssetReader.h"

#include <QList>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class LYRPartAudioPipeline {
public:
    struct Options {
        int workers = 1;
        int segmentPackets = 0;       // of the grid; 0: the parallel encoder's own
        qint64 minimumPieceFrames = 0; // of a piece of a file; 0: four minutes of output
        // Encoded segments waiting for their turn in memory, in bytes (about ten minutes at 64 kbit/s); the
        // rest wait in the spool file.
        qsizetype packetMemory = qsizetype(4) << 20;
        QString spoolFolder;          // where the rest wait (the part's folder)
    };
    static constexpr int kFramesPerChunk = 8192;
    // Files cut into pieces at once: a plan reads a compressed file through on threads of its own, and
    // many at once would only hold memory while the first pieces wait. A second plan runs beside the
    // first only while the two files last at most an hour: a plan holds the place of every packet of
    // its file, so that long files are planned one at a time.
    static constexpr int kMostPlans = 2;
    static constexpr qint64 kPlansTogetherSeconds = 3600;

    // The segments of one track, decoded to the settings' rate and channels and encoded with them.
    // Every file is opened to learn its length; nullptr with the error naming the file that fails.
    static std::unique_ptr<LYRPartAudioPipeline> create(const QList<platform::AudioSegment>& segments,
                                                        const platform::AacEncoder::Settings& settings,
                                                        const Options& options, platform::Error* error = nullptr);
    ~LYRPartAudioPipeline();
    LYRPartAudioPipeline(const LYRPartAudioPipeline&) = delete;
    LYRPartAudioPipeline& operator=(const LYRPartAudioPipeline&) = delete;

    bool start(platform::Error* error = nullptr);
    // The next segment in order (see LYRPacketOrder::takeNext()); false at the end or once cancelled.
    bool copyNext(LYRPacketOrder::Taken* taken);
    // Stops every thread; copyNext() answers false from then on. Any thread.
    void cancel();
    // After copyNext() answered false: Completed at the end, else Cancelled.
    platform::AssetReader::Status status() const;
    // The frames of the whole part, known once the last segment has been handed over.
    qint64 streamFrames() const;
    int threads() const { return m_options.workers; }

    // What the run came to, for tests and benchmarks.
    struct Figures {
        int pieces = 0;       // readers the part's files were decoded with
        int moves = 0;        // times files were moved after one delivered fewer frames than stated
        int peakBuffers = 0;  // segment buffers in use at most
    };
    Figures figures() const;

private:
    using Source = LYRPartAudioSource;
    struct Candidate {
        qint64 frame = 0;
        std::shared_ptr<const Source> source; // where it was found; ties go to the source first in order
        LYRPacketOrder::Stop stop;
        bool released = false;
    };
    LYRPartAudioPipeline() = default;

    using Lock = std::unique_lock<std::mutex>;
    // The rule of the one lock: every field is read and changed under it, and a step that reads a file,
    // converts, encodes or asks the system for memory runs without it, through unlocked(), on what it
    // was handed (a reader only its thread uses, a copy of what it needs, buffers reserved for it).
    // When the step returns the lock is held again and anything seen before may have changed: a source
    // may have been dropped and the run cancelled, which the caller looks at before it goes on. The
    // methods below that take the lock let go of it only this way, or in a wait on a condition.
    template <typename Step>
    static decltype(auto) unlocked(Lock& lock, Step&& step)
    {
        struct Relock {
            Lock& lock;
            ~Relock() { lock.lock(); }
        };
        lock.unlock();
        const Relock relock{lock};
        return step();
    }

    void work();
    void waitForWork(Lock& lock);
    enum class Task { None, Place, Read };
    // The most urgent work on a source, nearest to the part's head first: placing what was read, then
    // reading (or cutting into pieces); the source is taken for it.
    std::pair<std::shared_ptr<Source>, Task> pickTask();
    bool canPlace(const Source& source) const;
    bool canRead(const Source& source) const;
    void encodeOne(Lock& lock);
    void readBatch(Lock& lock, const std::shared_ptr<Source>& source);
    void placeBatch(Lock& lock, const std::shared_ptr<Source>& source);
    // Ends the source once it was read to its end and all it read is placed.
    void finishIfDone(Lock& lock, const std::shared_ptr<Source>& source);
    // Cuts a file's source into pieces where it can be cut.
    void plan(Lock& lock, const std::shared_ptr<Source>& source);
    bool readChunk(Lock& lock, const std::shared_ptr<Source>& source);
    // Opens the source's reader, the first time it is read; false when it could not be (the source
    // is then read to its end, failed).
    bool openReader(Lock& lock, const std::shared_ptr<Source>& source);
    bool placeFront(Lock& lock, const std::shared_ptr<Source>& source);
    void finishSource(Lock& lock, const std::shared_ptr<Source>& source);
    // Moves the source on to `stage`; a move its order does not allow stops the audio there, with an
    // error, and answers false: the caller leaves the source as it is.
    bool moveOn(const std::shared_ptr<Source>& source, LYRPartAudioSource::Stage stage);
    // The source ended short of its file's stated length: the files after it move.
    void moveLaterFiles(Lock& lock, const std::shared_ptr<Source>& source);
    // Sources in order from `first` on are replaced by `sources`; the orders are renumbered.
    void replaceFrom(size_t first, size_t count, std::vector<std::shared_ptr<Source>> sources);
    // No more is read of it; its reader goes once no thread holds it.
    void retire(Source& source);
    void letGoIfDropped(Source& source);
    void stopAt(qint64 frame, const std::shared_ptr<const Source>& source, const LYRPacketOrder::Stop& stop);
    void releaseStop();
    void checkEnd();
    std::shared_ptr<Source> wholeFile(size_t file, std::unique_ptr<platform::AssetReader> reader, qint64 start) const;

    bool m_trimDue = false;      // a source ended: the pages it freed go back to the system
    qint64 m_planningFrames = 0; // of the files being planned
    QList<platform::AudioSegment> m_segments;
    platform::AacEncoder::Settings m_settings;
    platform::PcmFormat m_readFormat;
    Options m_options;
    platform::AacSegmentGrid m_grid;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;  // workers wait here for work
    std::condition_variable m_gate;  // a move of files waits here for copies under way to end
    std::vector<std::shared_ptr<Source>> m_sources; // in the audio's order
    // By file: its frames, as it states them until it was read to an end short of that.
    std::vector<qint64> m_fileFrames;
    std::unique_ptr<LYRSegmentAssembly> m_assembly;
    std::unique_ptr<LYRPacketOrder> m_order;
    std::unique_ptr<Candidate> m_stop;
    std::vector<QByteArray> m_spareChunks; // buffers of chunks placed, for chunks to come
    int m_copying = 0;       // copies into segment buffers under way, outside the lock
    bool m_moving = false;   // files are being moved: no copy starts
    bool m_ended = false;    // the part's length is known and told
    int m_openSources = 0;   // sources open (Source::isOpen())
    int m_planning = 0;      // files being cut into pieces
    int m_idle = 0;          // workers waiting for work
    Figures m_figures;
    std::atomic<bool> m_cancelled{false};
    bool m_quit = false;
    std::vector<std::thread> m_threads;
};
