#include "platform/apps/DesktopEntry.h"

#include "platform/core/FileManager.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringTokenizer>

namespace platform {
namespace {

// Far above any desktop entry or MIME table (a system's mimeinfo.cache is tens of kilobytes).
constexpr qint64 kTableLimit = 4 * 1024 * 1024;

// A program as an entry names it: a full path, or a name found on PATH; empty when there is none that
// can run.
QString findProgram(const QString& program)
{
    if (!program.contains(u'/'))
        return QStandardPaths::findExecutable(program);
    const QFileInfo file(program);
    return file.isAbsolute() && file.isFile() && file.isExecutable() ? program : QString();
}

// The Name keys to try for the user's language, most particular first: the messages locale
// lang_COUNTRY.ENCODING@MODIFIER gives lang_COUNTRY@MODIFIER, lang_COUNTRY, lang@MODIFIER, lang.
QStringList nameKeys()
{
    QString locale;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = qEnvironmentVariable(variable);
        if (!locale.isEmpty())
            break;
    }
    const qsizetype at = locale.indexOf(u'@');
    const QString modifier = at < 0 ? QString() : locale.mid(at);
    QString language = at < 0 ? locale : locale.left(at);
    language = language.left(language.indexOf(u'.'));
    const QString base = language.left(language.indexOf(u'_'));
    QStringList keys;
    for (const QString& tag : {language + modifier, language, base + modifier, base})
        if (!tag.isEmpty() && tag != QLatin1String("C") && tag != QLatin1String("POSIX") && !keys.contains(tag))
            keys.append(tag);
    QStringList names;
    for (const QString& tag : std::as_const(keys))
        names.append(QStringLiteral("Name[%1]").arg(tag));
    names.append(QStringLiteral("Name"));
    return names;
}

} // namespace

QHash<QString, QString> DesktopEntry::readGroup(const QString& path, const QString& group)
{
    QHash<QString, QString> values;
    // The tables are read while the menus are made: a FIFO, a device or a file far larger than any
    // table would keep the window from ever opening, so they count as absent.
    const std::optional<QByteArray> bytes = FileManager::contentsOfRegularFileAtPath(path, nullptr, kTableLimit);
    if (!bytes)
        return values;
    bool inGroup = false;
    for (const QStringView rawLine : QStringTokenizer(QString::fromUtf8(*bytes), u'\n')) {
        const QString line = rawLine.trimmed().toString();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            inGroup = line == u'[' + group + u']';
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (inGroup && equals > 0 && !values.contains(line.left(equals).trimmed()))
            values.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return values;
}

std::optional<DesktopEntry> DesktopEntry::load(const QString& path)
{
    QHash<QString, QString> keys = readGroup(path, QStringLiteral("Desktop Entry"));
    if (keys.isEmpty())
        return std::nullopt;
    return DesktopEntry(path, std::move(keys));
}

QString DesktopEntry::string(const QString& key) const
{
    return DesktopExec::unescape(m_keys.value(key));
}

QString DesktopEntry::name() const
{
    for (const QString& key : nameKeys())
        if (m_keys.contains(key))
            return string(key);
    return {};
}

std::optional<DesktopEntry::Start> DesktopEntry::startable() const
{
    if (string(QStringLiteral("Type")) != QLatin1String("Application") || isTrue(QStringLiteral("Hidden")))
        return std::nullopt;
    const QString tryExec = string(QStringLiteral("TryExec"));
    if (!tryExec.isEmpty() && findProgram(tryExec).isEmpty())
        return std::nullopt;
    // Only the desktop knows which terminal to run it in.
    if (isTrue(QStringLiteral("Terminal")))
        return std::nullopt;
    // An application that would start without the file does not open it.
    std::optional<DesktopExec> exec = DesktopExec::parse(m_keys.value(QStringLiteral("Exec")));
    if (!exec || exec->files() == DesktopExec::Files::None)
        return std::nullopt;
    QString program = findProgram(exec->program());
    if (program.isEmpty())
        return std::nullopt;
    return Start{std::move(program), std::move(*exec)};
}

bool DesktopEntry::start(const QStringList& paths) const
{
    const std::optional<Start> launch = startable();
    if (!launch)
        return false;
    const DesktopExec::Entry fields{string(QStringLiteral("Icon")), name(), m_path};
    const QString folder = string(QStringLiteral("Path"));
    bool started = true;
    for (const QStringList& line : launch->exec.commandLines(paths, fields))
        started = QProcess::startDetached(launch->program, line.mid(1), folder) && started;
    return started;
}

} // namespace platform
