#pragma once
// The paths an add is given, sorted into those the program can hold as text and those it cannot: a name
// that is not UTF-8, whose text would name a look-alike or nothing, and a path longer than the system
// allows. Those are never matched to another file: each is refused once, with the reason and its name's
// bytes escaped ("Kapitel \xE4 01.wav"), in the add run's errors.
#include "platform/core/FileNameBytes.h"

#include <QList>
#include <QStringList>

class QUrl;

class LYRAddedPaths {
public:
    struct Refusal {
        QByteArray path;
        platform::FileNameBytes::Fault fault = platform::FileNameBytes::Fault::None;
    };
    using Refusals = QList<Refusal>;

    // The paths an open panel chose. The panel's text may stand for a file whose name is not text: the
    // file its own bytes name is kept (once, however many texts stand for it), every look-alike it may
    // stand for is refused. The panel cannot list names that are not text: those of the folders the
    // paths were chosen from that the add would take are refused too.
    static LYRAddedPaths fromChosenPaths(const QStringList& paths);
    // The local files of dropped URLs, by their exact bytes; what is not there is left out.
    static LYRAddedPaths fromUrls(const QList<QUrl>& urls);

    // Adds a refusal unless the same path is refused already.
    static void refuse(Refusals& refusals, const QByteArray& path, platform::FileNameBytes::Fault fault);
    // One error per refusal in the current error scope: "fileNameIsNotText" or "filePathIsTooLong".
    static void recordRefusals(const Refusals& refusals);
    // Whether one of the refused items could be a file the add opens, judged by its name: a drop of
    // them is taken so that the user is told why they are not added.
    static bool mayBeOpened(const Refusals& refusals);

    QStringList paths;
    Refusals refused;
};
