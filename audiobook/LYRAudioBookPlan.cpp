// The build plan: the book's length, chapters and files, the pass-through decision (its test in
// LYRAudioBookPassthrough.cpp) and the parts, each a named time span of the book; the time lookups; and
// the build's overall progress report.
#include "audiobook/LYRAudioBook.h"

#include "audiobook/LYRAudioBookChapter.h"
#include "audiobook/LYRAudioBookFile.h"
#include "audiobook/LYRAudioFormats.h"
#include "audiobook/LYRComposition.h"
#include "foundation/QKKitUtilities.h"
#include "foundation/QKLog.h"
#include "platform/core/Bundle.h"
#include "platform/core/UserDefaultKeys.h"
#include "platform/core/UserDefaults.h"

#include <algorithm>
#include <cmath>
#include <limits>

using platform::MediaTime;

namespace {

const double kEpsilon = LYRAudioBook::kPartEpsilon;
// The part length a new book starts with, for a stored length the setter would refuse.
constexpr double kDefaultPartLength = 12.0;
constexpr qint64 kPhaseWriting = LYRAudioBook::kPhaseWriting;
constexpr qint64 kPhaseJoining = LYRAudioBook::kPhaseJoining;

double secondsOf(const MediaTime& time)
{
    const double s = time.seconds();
    return std::isfinite(s) && s > 0 ? s : 0.0;
}

template <typename List>
QList<double> durationsOf(const List& entries)
{
    QList<double> durations;
    for (const auto& entry : entries)
        durations.append(secondsOf(entry->duration()));
    return durations;
}

// The end of each entry, summed from the first one on (the one order every lookup and cut uses).
QList<double> endsOf(const QList<double>& durations)
{
    QList<double> ends;
    double sum = 0;
    for (double d : durations)
        ends.append(sum += d);
    return ends;
}

qint64 indexAtTime(const QList<double>& durations, double seconds)
{
    double sum = 0;
    for (qsizetype i = 0; i < durations.size(); ++i) {
        sum += durations.at(i);
        if (sum >= seconds)
            return i;
    }
    return durations.size() - 1;
}

double endTime(const QList<double>& durations, qint64 index)
{
    if (index < 0 || index >= durations.size())
        return 0;
    return endsOf(durations.mid(0, index + 1)).last();
}

// The longest part whose sample count at `rate` fits in a signed 32-bit integer, in whole hours.
double longestPart(double rate)
{
    if (!(rate >= 1.0))
        return std::numeric_limits<double>::infinity();
    return double(qint32(std::trunc(2147483647.0 / rate / 3600.0))) * 3600.0;
}

QVariantMap part(double start, double duration, const QString& name = QString())
{
    QVariantMap entry{{QStringLiteral("start"), start}, {QStringLiteral("duration"), duration}};
    if (!name.isNull())
        entry.insert(QStringLiteral("name"), name);
    return entry;
}

QString numberedName(const QString& name, qint64 number)
{
    return QStringLiteral("%1, %2 %3").arg(name, platform::Bundle::main().localizedString(QStringLiteral("Part"))).arg(number);
}

// Parts of at most `length` seconds that end at the last entry boundary before the limit, or inside an
// entry longer than a part. A boundary closer than a tick to the part's start cannot end it, so the next
// part starts exactly where the previous one ended.
QVariantList cutAtBoundaries(const QList<double>& ends, double total, double length)
{
    QVariantList parts;
    for (double s = 0; s < total - kEpsilon;) {
        double next = s + length;
        if (length >= total - s) {
            next = total;
        } else {
            const auto limit = std::lower_bound(ends.cbegin(), ends.cend(), s + length);
            if (limit != ends.cbegin() && *(limit - 1) >= s + kEpsilon)
                next = *(limit - 1);
        }
        // What would be left is shorter than a part can be: it belongs to this one.
        if (total - next < kEpsilon)
            next = total;
        parts.append(part(s, next - s));
        s = next;
    }
    return parts;
}

// Parts of equal length, the last one taking the remainder.
QVariantList equalParts(double total, double hours, double longest)
{
    QVariantList parts;
    if (!(total > 0))
        return parts;
    const double n = std::ceil(total / (hours * 3600.0));
    const double length = std::min(longest, total / n);
    const qint32 m = qint32(std::trunc(total / length));
    for (qint32 k = 0; k < m; ++k)
        parts.append(part(k * length, std::min(total - k * length, length)));
    const double remainder = QKFloatRemainder(total, length);
    if (remainder > 0.0001)
        parts.append(part(m * length, remainder));
    return parts;
}

} // namespace

// --- The plan -------------------------------------------------------------------------------------------------

QVariantMap LYRAudioBook::processDictionary() const
{
    const QList<LYRAudioBookChapterPtr> bookChapters = allChapters();
    const QList<LYRAudioBookFilePtr> files = allFiles();
    QVariantMap plan{{QStringLiteral("name"), title()}, {QStringLiteral("duration"), 0.0}};

    bool passingThrough = audioPassthrough() && canPassthroughAAC();
    double rate = audioSampleRate();
    if (passingThrough) {
        const QList<platform::AssetTrack> tracks = files.first()->AACSampleMovie()->tracks();
        const double sourceRate = tracks.isEmpty() ? 0.0
            : LYRAACPassthroughParametersOfTrack(tracks.first()).value(QStringLiteral("sampleRate")).toDouble();
        // AAC that is not AAC-LC has no pass-through rate: such a book is encoded.
        if (sourceRate >= 1.0)
            rate = sourceRate;
        else
            passingThrough = false;
    }
    if (passingThrough)
        plan.insert(QStringLiteral("passingThrough"), true);

    QVariantList chapterEntries;
    double total = 0;
    for (const LYRAudioBookChapterPtr& chapter : bookChapters) {
        QVariantMap entry{{QStringLiteral("name"), chapter->name()},
                          {QStringLiteral("start"), total},
                          {QStringLiteral("duration"), secondsOf(chapter->duration())}};
        QVariantList fileEntries;
        for (const LYRAudioBookFilePtr& file : chapter->files()) {
            const double seconds = secondsOf(file->duration());
            fileEntries.append(QVariantMap{{QStringLiteral("filePath"), file->absoluteFilePath()},
                                           {QStringLiteral("start"), total},
                                           {QStringLiteral("duration"), seconds}});
            total += seconds;
        }
        entry.insert(QStringLiteral("files"), fileEntries);
        if (!chapter->imagePath().isEmpty()) {
            entry.insert(QStringLiteral("imagePath"), chapter->absoluteImagePath());
            entry.insert(QStringLiteral("imageHash"), chapter->imageHash());
        }
        chapterEntries.append(entry);
    }
    plan.insert(QStringLiteral("chapters"), chapterEntries);
    plan.insert(QStringLiteral("duration"), total);
    plan.insert(QStringLiteral("files"), QVariant::fromValue(files));

    const double longest = longestPart(rate);
    const double hours = partLength() >= 1.0 ? partLength() : kDefaultPartLength;
    const qint64 style = partsStyle();
    const bool namedAfterChapters =
        style == 20 && platform::UserDefaults::standard().integerForKey(platform::UserDefaultKeys::perChapterPartNameStyle) == 1;
    QVariantList parts;
    if (style == 0)
        parts = cutAtBoundaries(endsOf(durationsOf(files)), total, std::min(longest, hours * 3600.0));
    else if (style == 5)
        parts = cutAtBoundaries(endsOf(durationsOf(chapters())), total, std::min(longest, hours * 3600.0));
    else if (style == 10)
        parts = equalParts(total, hours, longest);

    if (style == 20) {
        double s = 0;
        // Where the next part starts when chapters shorter than a tick came before any part.
        double open = -1;
        for (const LYRAudioBookChapterPtr& chapter : bookChapters) {
            if (!(s < total - kEpsilon))
                break;
            const double d = std::min(secondsOf(chapter->duration()), total - s);
            if (d < kEpsilon) {
                // Too short for a part of its own: it joins the part before it, or the next one.
                if (d > 0 && !parts.isEmpty()) {
                    QVariantMap last = parts.last().toMap();
                    last.insert(QStringLiteral("duration"), s + d - last.value(QStringLiteral("start")).toDouble());
                    parts.last() = last;
                } else if (d > 0 && open < 0) {
                    open = s;
                }
                s += d;
                continue;
            }
            auto append = [&](double start, double duration, const QString& name) {
                const double from = open >= 0 ? open : start;
                open = -1;
                parts.append(part(from, start + duration - from, namedAfterChapters ? name : QString()));
            };
            if (d <= longest) {
                append(s, d, chapter->name());
                s += d;
                continue;
            }
            const qint32 n = qint32(std::trunc(d)) / qint32(longest);
            for (qint32 k = 0; k <= n; ++k) {
                const double rest = d - k * longest;
                if (!(rest > 0))
                    break;
                const double piece = std::min(rest, longest);
                append(s, piece, numberedName(chapter->name(), k + 1));
                s += piece;
            }
        }
    }
    // A last stretch shorter than a tick (or left by rounding) belongs to the last part.
    if (!parts.isEmpty()) {
        QVariantMap last = parts.last().toMap();
        const double start = last.value(QStringLiteral("start")).toDouble();
        if (start + last.value(QStringLiteral("duration")).toDouble() < total) {
            last.insert(QStringLiteral("duration"), total - start);
            parts.last() = last;
        }
    }

    if (!namedAfterChapters) {
        for (qsizetype k = 0; k < parts.size(); ++k) {
            QVariantMap entry = parts.at(k).toMap();
            entry.insert(QStringLiteral("name"), parts.size() == 1 ? title() : numberedName(title(), k + 1));
            parts[k] = entry;
        }
    }
    plan.insert(QStringLiteral("parts"), parts);
    return plan;
}

// --- Time lookups -----------------------------------------------------------------------------------------

qint64 LYRAudioBook::fileIndexAtTime(double seconds) const
{
    return indexAtTime(durationsOf(allFiles()), seconds);
}

LYRAudioBookFilePtr LYRAudioBook::fileAtTime(double seconds) const
{
    const QList<LYRAudioBookFilePtr> files = allFiles();
    const QList<double> ends = endsOf(durationsOf(files));
    for (qsizetype i = 0; i < files.size(); ++i)
        if (ends.at(i) >= seconds)
            return files.at(i);
    return nullptr;
}

double LYRAudioBook::fileIndexEndTime(qint64 index) const
{
    return endTime(durationsOf(allFiles()), index);
}

qint64 LYRAudioBook::chapterIndexAtTime(double seconds) const
{
    return indexAtTime(durationsOf(chapters()), seconds);
}

LYRAudioBookChapterPtr LYRAudioBook::chapterAtTime(double seconds) const
{
    const QList<double> ends = endsOf(durationsOf(chapters()));
    for (qsizetype i = 0; i < ends.size(); ++i)
        if (ends.at(i) >= seconds)
            return chapters().at(i);
    return nullptr;
}

double LYRAudioBook::chapterIndexEndTime(qint64 index) const
{
    return endTime(durationsOf(chapters()), index);
}

qint64 LYRAudioBook::chapterIndexAtTime2(double seconds) const
{
    QKLog(QStringLiteral("\n••• chapterIndexAtTime:  %.5f"), seconds);
    const QList<double> durations = durationsOf(chapters());
    double sum = 0;
    for (qsizetype i = 0; i < durations.size(); ++i) {
        QKLog(QStringLiteral("••• chapter %ld duration:  %.5f"), qint64(i), durations.at(i));
        sum += durations.at(i);
        QKLog(QStringLiteral("••• duration after chapter  %ld:  %.5f"), qint64(i), sum);
        if (sum >= seconds) {
            QKLog(QStringLiteral("••• returning chapter %ld\n"), qint64(i));
            return i;
        }
    }
    QKLog(QStringLiteral("••• returning chapter %ld\n"), qint64(durations.size()));
    return durations.size();
}

// --- Progress -------------------------------------------------------------------------------------------------

bool LYRAudioBook::updateDelegate()
{
    const qint64 phase = m_processDictionary.value(QStringLiteral("phase")).toLongLong();
    const QVariantMap current = m_processDictionary.value(QStringLiteral("currentPart")).toMap();
    const double partStart = current.value(QStringLiteral("start")).toDouble();
    const double partDuration = current.value(QStringLiteral("duration")).toDouble();
    const double total = m_processDictionary.value(QStringLiteral("duration")).toDouble();
    const double complete = m_processDictionary.value(QStringLiteral("percentageComplete")).toDouble();

    // Within each part's share of the book writing takes 97 % and joining 3 %; the build ends at 0.98.
    double fraction = 0;
    QString text;
    if (phase == kPhaseWriting) {
        fraction = 0.98 * (partStart + partDuration * complete * 0.97) / total;
        text = platform::Bundle::main().localizedString(QStringLiteral("Writing Part Files"));
    } else if (phase == kPhaseJoining) {
        fraction = 0.98 * (partStart + 0.97 * partDuration + 0.03 * partDuration * complete) / total;
        text = platform::Bundle::main().localizedString(QStringLiteral("Joining Part Files"));
    }
    if (!std::isfinite(fraction))
        fraction = 0;
    const bool goOn = m_delegate
        && m_delegate->audiobookShouldContinueWithPhase(this, phase, text, double(float(fraction)));
    m_processCanceled = !goOn;
    return goOn;
}
