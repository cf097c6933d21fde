#pragma once
// An application's desktop entry (the freedesktop.org format): its name, and whether and how it starts
// with files. The program starts applications from their entries itself, so that a file goes to the
// application it names.
#include "platform/apps/DesktopExec.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

class DesktopEntry {
public:
    // The entry's [Desktop Entry] group; nullopt when the file cannot be read or has none.
    static std::optional<DesktopEntry> load(const QString& path);
    // The keys of one group of a file in this format (mimeapps.list and mimeinfo.cache too), values as
    // written; the first of a repeated key counts. Only a regular file of sensible size is read, never
    // waited on: anything else (a FIFO, a device) has no keys.
    static QHash<QString, QString> readGroup(const QString& path, const QString& group);

    // Name in the user's language where the entry has it.
    QString name() const;
    // Whether the entry starts with files here: an application that is not hidden, whose TryExec and
    // program are found, whose Exec line is valid and takes files, and that does not run in a terminal.
    bool canStart() const { return startable().has_value(); }
    // Starts the program, detached, with the files as its Exec line takes them; false when it could not
    // be started.
    bool start(const QStringList& paths) const;

private:
    // The program found for the Exec line, and the line.
    struct Start {
        QString program;
        DesktopExec exec;
    };
    std::optional<Start> startable() const;

    DesktopEntry(QString path, QHash<QString, QString> keys) : m_path(std::move(path)), m_keys(std::move(keys)) {}
    // A string value with its escapes undone.
    QString string(const QString& key) const;
    bool isTrue(const QString& key) const { return m_keys.value(key) == QLatin1String("true"); }

    QString m_path;
    QHash<QString, QString> m_keys;
};

} // namespace platform
