// The cut of a source at its own chapter markers.
#include "projectwindow/LYRImportSourceFile.h"

#include "platform/core/StringFormat.h"

#include <cmath>

namespace {

using platform::MediaTime;
using platform::MediaTimeRange;

// Times are in seconds of the source. The image stays null here; piecesAreCut() gives the pieces
// theirs afterwards.
struct Marker {
    double start = 0;
    double end = 0;
    QString name;
    QImage image;
};

} // namespace

// The first loop makes a list of markers without gaps, the second cuts it to the window from S to
// E and converts it to units of 1/ts second.
QList<LYRImportPiece> LYRImportSourceFile::piecesFromMarkers(const QList<platform::ChapterMarker>& markers,
                                                             double S, double E, qint32 ts, const QString& baseName)
{
    constexpr double kShortest = 0.1;
    QList<Marker> list;
    for (const platform::ChapterMarker& m : markers) {
        const double p = m.timeRange.start.seconds();
        const double end = m.timeRange.end().seconds();
        // The reading starts at the marker that holds the window's start.
        if (list.isEmpty() && end <= S)
            continue;
        Marker marker;
        marker.name = m.title.isEmpty() ? platform::stringWithFormat(QStringLiteral("%@ %i"), baseName, qint64(list.size() + 1))
                                        : m.title;
        // The first marker kept starts at 0 whatever its own time, and the second loop moves that
        // start up to S.
        marker.start = list.isEmpty() ? 0 : std::max(S, p);
        marker.end = end;
        if (!list.isEmpty()) {
            Marker& earlier = list.last();
            earlier.end = marker.start;
            // With markers at 10.00 and 10.05 the earlier would last 0.05 s, so it is dropped and
            // the later one takes over its start, 10.00.
            if (earlier.end - earlier.start < kShortest) {
                marker.start = earlier.start;
                list.removeLast();
            }
        }
        list.append(marker);
        if (E <= list.last().end + 1.0 / 600)
            break;
    }
    if (!list.isEmpty()) {
        // The last marker runs to E whatever its own end; if that leaves it too short, the one
        // before runs to E instead.
        list.last().end = E;
        if (list.last().end - list.last().start < kShortest) {
            list.removeLast();
            if (!list.isEmpty())
                list.last().end = E;
        }
    }
    QList<LYRImportPiece> pieces;
    for (Marker& m : list) {
        if (m.end < S)
            continue;
        if (m.start < S && S < m.end)
            m.start = S;
        else if (m.start < E && E < m.end)
            m.end = E;
        else if (!(m.start < E))
            continue;
        // Both ends are truncated before subtracting, so adjoining pieces meet exactly: at ts
        // 1000, 1.2345 to 2.5 s gives start 1234 and length 1266, and the next piece starts at
        // 2500.
        const qint64 start = qint64(std::trunc(m.start * ts));
        const qint64 length = qint64(std::trunc(m.end * ts)) - start;
        if (length <= 0)
            continue;
        pieces.append({MediaTimeRange(MediaTime(start, ts), MediaTime(length, ts)), m.name, m.image});
    }
    return pieces;
}
