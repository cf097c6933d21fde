#pragma once
// One audio CD as the import window finds it in a drive, and what the import of it measures.
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

struct TAVOImportCDDisc {
    QString path;              // the volume's mount path
    QString name;              // its last path component
    QStringList files;         // full paths of the track files, in Finder order
    bool genericTrackNames = false;
    QList<quint64> fileSizes;  // bytes, one per file; 0 when unknown
    QString BSDDevice;         // the drive
    // Written by the import.
    QList<double> fileDurations; // seconds, one per track that opened
    double importDuration = 0;
    QList<double> fileCompletedWeights;
    int currentFileIndex = 0;
};
using TAVOImportCDDiscPtr = std::shared_ptr<TAVOImportCDDisc>;
