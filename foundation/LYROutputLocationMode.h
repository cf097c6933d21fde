#pragma once
// Where a build puts its parts: the value of the save-to location keys of the user defaults
// ("saveToLocation", "saveMusicToLocation", "saveAudiobooksToLocation"). The numbers are the stored ones.
#include <QtGlobal>

enum class LYROutputLocationMode : qint64 {
    MediaFolder = -10, // the product folder in the music media folder
    FixedFolder = -20, // the folder stored under the key with "Path" appended
    AskEachTime = -30, // ask before each build
};

// The mode of a stored number: a number of no mode asks, as a build does with it.
constexpr LYROutputLocationMode LYROutputLocationModeFromStored(qint64 stored)
{
    switch (stored) {
    case qint64(LYROutputLocationMode::MediaFolder): return LYROutputLocationMode::MediaFolder;
    case qint64(LYROutputLocationMode::FixedFolder): return LYROutputLocationMode::FixedFolder;
    default: return LYROutputLocationMode::AskEachTime;
    }
}

constexpr qint64 LYROutputLocationModeStored(LYROutputLocationMode mode)
{
    return qint64(mode);
}
