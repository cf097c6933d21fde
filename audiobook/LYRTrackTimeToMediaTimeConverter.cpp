/*
 * Walks the edit list from the start, adding up entry durations until one entry's stretch holds
 * the track time, then scales the offset into media units. The constructor fixes the scalar and
 * copies the entries, so lookups do not depend on the caller's array staying alive.
 */
#include "audiobook/LYRTrackTimeToMediaTimeConverter.h"

LYRTrackTimeToMediaTimeConverter::LYRTrackTimeToMediaTimeConverter(const LYREditBox* editBox, quint32 trackTimescale,
                                                                   quint32 mediaTimescale)
    : m_trackTimescale(trackTimescale), m_mediaTimescale(mediaTimescale)
{
    // A whole-number quotient on purpose; a track timescale of 0 leaves the scalar at 0.
    m_mediaTimeScalar = trackTimescale ? double(mediaTimescale / trackTimescale) : 0.0;
    if (!editBox)
        return;
    m_editBox = *editBox;
    const LYREditListBox& list = editBox->editList;
    if (list.editListEntries)
        for (quint32 i = 0; i < list.numberOfEditListEntries; ++i)
            m_entries.append(list.editListEntries[i]);
    // The copied box still points at the caller's array; count and pointer are redirected to
    // m_entries, which must not change afterwards.
    m_editBox.editList.numberOfEditListEntries = quint32(m_entries.size());
    m_editBox.editList.editListEntries = m_entries.isEmpty() ? nullptr : m_entries.constData();
}

quint32 LYRTrackTimeToMediaTimeConverter::trackTimeToMediaTime(quint32 trackTime) const
{
    quint64 entryStart = 0;
    for (const LYREditListEntry& entry : m_entries) {
        const quint64 entryEnd = entryStart + entry.trackDuration;
        // Ends are exclusive: with durations 100 and 50, time 100 belongs to the second entry at
        // offset 0.
        if (entryEnd > trackTime)
            return quint32(double(entry.mediaTime) + double(trackTime - entryStart) * m_mediaTimeScalar);
        entryStart = entryEnd;
    }
    return quint32(double(trackTime) * m_mediaTimeScalar);
}
