#pragma once
// Maps a track's time to its media's time through the track's edit list (ISO/IEC 14496-12 8.6.6), in
// whole units of the two timescales.
#include <QList>
#include <QtGlobal>

// One 12-byte entry of an edit list: the segment's duration in track time, its start in media time, and
// the media rate.
struct LYREditListEntry {
    quint32 trackDuration = 0;
    quint32 mediaTime = 0;
    quint32 mediaRate = 0;
};

struct LYREditListBox {
    quint32 size = 0;
    quint32 type = 0;
    quint32 versionAndFlags = 0;
    quint32 numberOfEditListEntries = 0;
    const LYREditListEntry* editListEntries = nullptr; // not owned
};

struct LYREditBox {
    quint32 size = 0;
    quint32 type = 0;
    LYREditListBox editList;
};

class LYRTrackTimeToMediaTimeConverter {
public:
    // Copies the box and its entries; a null box gives a converter without entries.
    LYRTrackTimeToMediaTimeConverter(const LYREditBox* editBox, quint32 trackTimescale, quint32 mediaTimescale);
    LYRTrackTimeToMediaTimeConverter(const LYRTrackTimeToMediaTimeConverter&) = delete;
    LYRTrackTimeToMediaTimeConverter& operator=(const LYRTrackTimeToMediaTimeConverter&) = delete;

    // In the entry whose stretch of track time holds `trackTime`: its media start plus the offset into it
    // times the scalar; past the last entry, or without entries: trackTime times the scalar. Truncated.
    quint32 trackTimeToMediaTime(quint32 trackTime) const;

    quint32 trackTimescale() const { return m_trackTimescale; }
    quint32 mediaTimescale() const { return m_mediaTimescale; }
    // The whole-number quotient of the media timescale by the track timescale.
    double mediaTimeScalar() const { return m_mediaTimeScalar; }
    const LYREditBox& editBox() const { return m_editBox; }

private:
    quint32 m_trackTimescale = 0;
    quint32 m_mediaTimescale = 0;
    double m_mediaTimeScalar = 0;
    LYREditBox m_editBox;
    QList<LYREditListEntry> m_entries; // the private copy m_editBox points into
};
