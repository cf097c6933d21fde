#pragma once
// The encoded segments of a part, taken in the audio's order however they were finished: segments that
// arrive before their turn wait in memory up to a budget, and beyond it in a spool file beside the part,
// which has no name from the moment it is made (a killed build leaves nothing of it). What stops the
// audio (damage, a source that fails, an encoder or the spool that fails) takes its place in the order:
// the consumer gets every segment before it, then it.
//
// Thread-safe: workers store from any thread, one consumer takes.
#include "platform/core/Error.h"
#include "platform/media/AacSegmentEncoder.h"
#include "platform/media/AssetReader.h"

#include <QFile>
#include <QList>
#include <QString>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

class LYRPacketOrder {
public:
    // What stops the audio at a segment.
    struct Stop {
        QList<platform::ReadWarning> warnings; // damage read past: the audio is there, but damaged
        platform::Error error;                 // else a failure
        bool ofWriting = false;                // the failure is the encoder's or the spool's, not a source's
    };
    // One segment in its turn: its access units and the PCM frames it stands for; or a stop.
    struct Taken {
        platform::AacSegmentPackets packets;
        qint64 frames = 0;
        std::optional<Stop> stop;
    };

    // `folder`: where the spool file goes once the budget is spent (the part's folder).
    LYRPacketOrder(const QString& folder, qsizetype memoryBudget);
    ~LYRPacketOrder();
    LYRPacketOrder(const LYRPacketOrder&) = delete;
    LYRPacketOrder& operator=(const LYRPacketOrder&) = delete;

    // Segment `s`'s packets, finished. A spool that fails stops the audio at `s`.
    void store(qint64 s, platform::AacSegmentPackets&& packets, qint64 frames);
    // The audio stops at `s` (an earlier stop stays).
    void stopAt(qint64 s, const Stop& stop);
    // The audio has `segments` segments (from 0).
    void endAfter(qint64 segments);
    // Forgets what was stored of segments from `s` on, and the end; stops before `s` stay.
    void forgetFrom(qint64 s);
    // Nothing more is stored, stopped or ended (every worker has stopped for want of work): a segment
    // the consumer still waits for can never come, and the audio stops there with an error instead.
    void noMoreToCome();
    // Waits for the next segment in order. False at the end or once cancelled; a stop comes as a Taken
    // with `stop` set, after which the answer is false.
    bool takeNext(Taken* taken);
    void cancel();

    // Buffers of segments handed over, for segments to come (empty ones when there are none): segments
    // encoded on one thread and freed on another would leave each thread's heap holding memory.
    platform::AacSegmentPackets sparePackets();

    // The next segment the consumer takes, and the bytes of packets waiting in memory.
    qint64 nextSegment() const;
    qsizetype bytesInMemory() const;

private:
    struct Entry {
        platform::AacSegmentPackets packets; // in memory, or empty when spooled
        qint64 frames = 0;
        qint64 spoolOffset = -1; // where its packets' sizes, then their bytes, lie in the spool file
        qsizetype spoolBytes = 0, spoolPackets = 0;
    };
    // Under m_mutex: the spool file, made when first needed; false with `error` when it can't be.
    bool spool(Entry& entry, platform::Error* error);
    bool unspool(Entry& entry, platform::Error* error);

    const QString m_folder;
    const qsizetype m_budget;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<qint64, Entry> m_waiting;
    qint64 m_next = 0;
    qint64 m_end = -1;         // segments in all, once known
    qint64 m_stopSegment = -1; // where the audio stops, once known
    Stop m_stop;
    bool m_cancelled = false;
    bool m_finished = false; // the end or the stop was handed over
    bool m_noMore = false;   // nothing more comes (noMoreToCome())
    qsizetype m_inMemory = 0;
    std::unique_ptr<QFile> m_spool;
    std::vector<platform::AacSegmentPackets> m_spare;
    qint64 m_spoolSize = 0;
};
