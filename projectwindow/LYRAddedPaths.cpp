#include "projectwindow/LYRAddedPaths.h"

#include "foundation/QKErrorController.h"
#include "platform/core/StringFormat.h"
#include "projectwindow/LYRAudioBookOutlineHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <sys/stat.h>

using platform::FileNameBytes;

namespace {

// The text the program holds for the path, when it can hold one exactly; each item once, however many
// texts stand for it.
void keepOrRefuse(LYRAddedPaths& sorted, QList<QByteArray>& kept, const QString& path, const QByteArray& bytes)
{
    const FileNameBytes::Fault fault = FileNameBytes::faultOf(bytes);
    if (fault != FileNameBytes::Fault::None) {
        LYRAddedPaths::refuse(sorted.refused, bytes, fault);
    } else if (!kept.contains(bytes)) {
        kept.append(bytes);
        sorted.paths.append(path);
    }
}

bool isFolder(const QByteArray& path)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether the add would take the item, judged by its name: a folder, or a file of a type it opens.
bool itemMayBeOpened(const LYRAddedPaths::Refusal& refusal)
{
    return refusal.fault == FileNameBytes::Fault::TooLong || isFolder(refusal.path)
           || LYRAudioBookOutlineHost::isOpenableFileName(QFileInfo(QFile::decodeName(refusal.path)).fileName());
}

// The panel lists only the names it can hold as text: the others in the folders the paths were chosen
// from, that the add would take, are refused, so the user learns why the panel did not show them.
void refuseLeftOut(LYRAddedPaths& sorted, const QList<QByteArray>& folders)
{
    for (const QByteArray& folder : folders)
        for (const QByteArray& name : FileNameBytes::namesInFolder(folder).value_or(QList<QByteArray>())) {
            const LYRAddedPaths::Refusal item{folder.endsWith('/') ? folder + name : folder + '/' + name, FileNameBytes::Fault::NotText};
            if (!name.startsWith('.') && !FileNameBytes::isText(name) && itemMayBeOpened(item))
                LYRAddedPaths::refuse(sorted.refused, item.path, item.fault);
        }
}

} // namespace

LYRAddedPaths LYRAddedPaths::fromChosenPaths(const QStringList& paths)
{
    LYRAddedPaths sorted;
    QList<QByteArray> kept;
    QList<QByteArray> folders;
    for (const QString& path : paths) {
        const QString absolute = QDir::cleanPath(QDir().absoluteFilePath(path));
        const QByteArray own = QFile::encodeName(absolute);
        const QList<QByteArray> items = FileNameBytes::itemsReadAs(path);
        // Where the text names nothing but look-alikes, it stands for them alone; else it stands for
        // itself, also when nothing is there (the add then says so).
        if (items.isEmpty() || items.first() == own)
            keepOrRefuse(sorted, kept, path, own);
        for (const QByteArray& item : items)
            if (item != own)
                refuse(sorted.refused, item, FileNameBytes::faultOf(item));
        if (const QByteArray folder = QFile::encodeName(QFileInfo(absolute).path()); !folders.contains(folder))
            folders.append(folder);
    }
    refuseLeftOut(sorted, folders);
    return sorted;
}

LYRAddedPaths LYRAddedPaths::fromUrls(const QList<QUrl>& urls)
{
    LYRAddedPaths sorted;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        const QByteArray bytes = FileNameBytes::pathOfLocalFileUrl(url);
        switch (FileNameBytes::faultOf(bytes)) {
        case FileNameBytes::Fault::None:
            if (QFileInfo::exists(QFile::decodeName(bytes)))
                sorted.paths.append(QFile::decodeName(bytes));
            break;
        case FileNameBytes::Fault::NotText:
            if (FileNameBytes::itemExists(bytes))
                refuse(sorted.refused, bytes, FileNameBytes::Fault::NotText);
            break;
        case FileNameBytes::Fault::TooLong:
            // The system cannot tell whether it is there: the drop said it was.
            refuse(sorted.refused, bytes, FileNameBytes::Fault::TooLong);
            break;
        }
    }
    return sorted;
}

void LYRAddedPaths::refuse(Refusals& refusals, const QByteArray& path, FileNameBytes::Fault fault)
{
    if (fault == FileNameBytes::Fault::None)
        return;
    for (const Refusal& refusal : std::as_const(refusals))
        if (refusal.path == path)
            return;
    refusals.append({path, fault});
}

// A path too long to open is told by where it begins and where it ends: thousands of characters of
// folder names in between would only bury its name.
static QString shownPath(const LYRAddedPaths::Refusal& refusal)
{
    constexpr qsizetype kHead = 120;
    constexpr qsizetype kTail = 160;
    const QString path = FileNameBytes::escaped(refusal.path);
    if (refusal.fault != FileNameBytes::Fault::TooLong || path.size() <= kHead + kTail + 1)
        return path;
    return path.left(kHead) + QChar(0x2026) + path.right(kTail);
}

void LYRAddedPaths::recordRefusals(const Refusals& refusals)
{
    for (const Refusal& refusal : refusals) {
        const QString details = platform::stringWithFormat(QStringLiteral("%@:  %@"), QCoreApplication::translate("LYRImport", "File"),
                                                           shownPath(refusal));
        QKErrorController::addErrorNamed(refusal.fault == FileNameBytes::Fault::TooLong ? QStringLiteral("filePathIsTooLong")
                                                                                         : QStringLiteral("fileNameIsNotText"),
                                         details);
    }
}

bool LYRAddedPaths::mayBeOpened(const Refusals& refusals)
{
    return std::any_of(refusals.cbegin(), refusals.cend(), itemMayBeOpened);
}
