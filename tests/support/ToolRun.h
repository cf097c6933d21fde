#pragma once
// Runs a command-line tool of the tests (ffprobe, ffmpeg, gst-launch-1.0) and collects its output.
#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The environment the independent readers and fixture makers run in: the test process's own, with
// their messages and numbers in one fixed locale, whatever the locale the program is tested under (some
// print another report, or translated field names, under another).
QProcessEnvironment readerEnvironment();

// Standard output of `program ARGUMENTS`; `ok` says whether it started, finished within two minutes and
// exited with status 0. Its error output (or why it did not run) goes to `log` when given.
QByteArray runTool(const QString& program, const QStringList& arguments, QString* log, bool* ok);
