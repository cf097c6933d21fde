#pragma once
// A desktop of the test's own for the freedesktop.org tables: its data folders hold the applications,
// their MIME cache and the system's MIME database only, the config folders no lists, and PATH holds the
// test's programs and every other program it held, but no launcher of the desktop's (xdg-open): a folder
// that holds one is replaced by a folder of links to everything else in it (xdg-utils puts xdg-open in
// /usr/bin, beside ffmpeg and the shell). A recording program writes down each run's arguments, and a
// test may put a launcher of its own on PATH that records its runs the same way. While it lives the
// process sees this desktop; its end gives the environment back.
#include "support/WaitUntil.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>

class StandInDesktop {
public:
    StandInDesktop()
    {
        const QDir root(m_root.path());
        root.mkpath(QStringLiteral("share/applications"));
        root.mkpath(QStringLiteral("xdg"));
        root.mkpath(QStringLiteral("bin"));
        root.mkpath(QStringLiteral("runs"));
        // The types of files stay the system's.
        if (QFileInfo::exists(QStringLiteral("/usr/share/mime")))
            QFile::link(QStringLiteral("/usr/share/mime"), root.filePath(QStringLiteral("share/mime")));
        QStringList path{root.filePath(QStringLiteral("bin"))};
        for (const QString& folder : qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts))
            path.append(withoutLauncher(folder, root.filePath(QStringLiteral("path/%1").arg(path.size()))));
        setVariable("XDG_DATA_DIRS", root.filePath(QStringLiteral("share")));
        setVariable("XDG_CONFIG_DIRS", root.filePath(QStringLiteral("xdg")));
        setVariable("PATH", path.join(u':'));
        m_recorder = root.filePath(QStringLiteral("bin/record-run"));
        writeFile(m_recorder, QStringLiteral("#!/bin/sh\nout='%1/run.'$$\nprintf '%s\\0' \"$0\" \"$@\" > \"$out\"\n: > \"$out.done\"\n")
                                  .arg(root.filePath(QStringLiteral("runs"))));
        QFile::setPermissions(m_recorder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ~StandInDesktop()
    {
        for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it)
            it->second ? qputenv(it->first, *it->second) : qunsetenv(it->first);
    }
    StandInDesktop(const StandInDesktop&) = delete;
    StandInDesktop& operator=(const StandInDesktop&) = delete;

    bool isValid() const { return m_root.isValid(); }
    QString folder() const { return m_root.path(); }
    // The recording program's full path; it is on PATH as "record-run".
    const QString& recorder() const { return m_recorder; }

    // Writes the application's entry: "[Desktop Entry]" and these lines.
    QString addEntry(const QString& id, const QStringList& lines)
    {
        const QString path = m_root.filePath(QStringLiteral("share/applications/") + id);
        writeFile(path, QStringLiteral("[Desktop Entry]\n") + lines.join(u'\n') + u'\n');
        return path;
    }
    // The user's default application for the type, as the config folders' default list gives it.
    void setDefault(const QString& mimeType, const QString& id)
    {
        m_defaults.append(QStringLiteral("%1=%2;").arg(mimeType, id));
        writeFile(m_root.filePath(QStringLiteral("xdg/mimeapps.list")),
                  QStringLiteral("[Default Applications]\n") + m_defaults.join(u'\n') + u'\n');
    }
    // A launcher of the desktop's (xdg-open) first on PATH, which records its runs as the recorder does
    // and starts nothing; answers its full path, the first argument of its runs.
    QString addLauncher()
    {
        const QString launcher = m_root.filePath(QStringLiteral("bin/xdg-open"));
        QFile::copy(m_recorder, launcher);
        QFile::setPermissions(launcher, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return launcher;
    }
    // The applications installed for the type, in order, as the MIME cache lists them.
    void setApplications(const QString& mimeType, const QStringList& ids)
    {
        m_cache.append(QStringLiteral("%1=%2;").arg(mimeType, ids.join(u';')));
        writeFile(m_root.filePath(QStringLiteral("share/applications/mimeinfo.cache")),
                  QStringLiteral("[MIME Cache]\n") + m_cache.join(u'\n') + u'\n');
    }

    // The arguments of every run of the recorder, program first, once `count` runs have ended (in no
    // particular order: the runs are separate processes); empty after the time-out.
    QList<QStringList> waitForRuns(int count) const
    {
        const QDir runs(m_root.filePath(QStringLiteral("runs")));
        if (!waitUntil([&] { return runs.entryList({QStringLiteral("*.done")}, QDir::Files).size() >= count; }))
            return {};
        QList<QStringList> found;
        for (const QString& done : runs.entryList({QStringLiteral("*.done")}, QDir::Files, QDir::Name)) {
            QFile run(runs.filePath(done.chopped(5)));
            if (!run.open(QIODevice::ReadOnly))
                continue;
            QStringList arguments;
            for (const QByteArray& argument : run.readAll().split('\0'))
                arguments.append(QString::fromUtf8(argument));
            arguments.removeLast(); // after the last separator
            found.append(arguments);
        }
        std::sort(found.begin(), found.end());
        return found;
    }
    // How many runs have ended so far.
    int runCount() const
    {
        return int(QDir(m_root.filePath(QStringLiteral("runs"))).entryList({QStringLiteral("*.done")}, QDir::Files).size());
    }

private:
    // The folder itself, or where it holds the launcher, `copy` with links to all else it holds.
    static QString withoutLauncher(const QString& folder, const QString& copy)
    {
        const QDir programs(folder);
        if (!programs.exists(QStringLiteral("xdg-open")))
            return folder;
        QDir().mkpath(copy);
        const QDir::Filters all = QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot;
        for (const QString& name : programs.entryList(all))
            if (name != QLatin1String("xdg-open"))
                QFile::link(programs.filePath(name), copy + u'/' + name);
        return copy;
    }
    void setVariable(const char* name, const QString& value)
    {
        m_saved.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
        qputenv(name, value.toUtf8());
    }
    static void writeFile(const QString& path, const QString& text)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(text.toUtf8());
    }

    QTemporaryDir m_root;
    QString m_recorder;
    QStringList m_cache;
    QStringList m_defaults;
    QList<std::pair<const char*, std::optional<QByteArray>>> m_saved;
};
