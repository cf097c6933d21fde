// The commands that bring audio in from outside the project: Add Files (the open panel) and Add Music
// (the music application's selection). Both end in the add run.
#include "projectwindow/LYRAudioBookController.h"
#include "views/TAVOFocusReturn.h"
#include "platform/apps/MusicApplication.h"

#include "foundation/QKErrorController.h"
#include "foundation/QKErrorScope.h"
#include "foundation/QKLog.h"
#include "foundation/TAVOFileManager_Category.h"
#include "foundation/TAVOFileManager_CategoryArchives.h"
#include "platform/core/StringFormat.h"
#include "projectwindow/LYRAddedPaths.h"
#include "projectwindow/LYRAddFilesPanel.h"
#include "projectwindow/LYRBookAdding.h"
#include "projectwindow/LYRBookDelivery.h"
#include "shell/QKAlert.h"
#include "shell/QKAlertButton.h"
#include "shell/TAVOController.h"
#include "shell/TAVOControllerFolders.h"
#include "ui_AudioBookController.h"
#include "views/TAVOOutlineView.h"
#include "views/TAVOWindow.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QUrl>

namespace {

// Tracks read per reply of the music application.
constexpr qint64 kSelectionBatch = 100;

QString musicName()
{
    return TAVOController::musicApplicationName();
}

// The failed reply's dictionary as a property list prints it.
QString errorDictionaryDescription(const platform::Error& error)
{
    // QVariantMap iterates in ascending key order, so the same error prints the same text each
    // time. An entry "code" holding the integer 5 becomes the line `code = 5;`, while the text
    // "busy" becomes `code = "busy";`.
    QString text = QStringLiteral("{\n");
    const QVariantMap& info = error.userInfo();
    for (auto it = info.cbegin(); it != info.cend(); ++it) {
        const QVariant& value = it.value();
        // Only the types LongLong and Int go out bare; a value of another type, a double included,
        // is quoted.
        const bool number = value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int;
        text += QStringLiteral("    %1 = %2;\n")
                    .arg(it.key(), number ? value.toString() : QLatin1Char('"') + value.toString() + QLatin1Char('"'));
    }
    return text + QLatin1Char('}');
}

bool timedOut(const platform::Error& error)
{
    // The time-out may stand in the error's own code or only in the script error number of its
    // dictionary, so both are read. A dictionary without that key reads as 0.
    return error.code() == platform::MusicApplicationTimedOutError ||
           error.userInfo().value(platform::NSAppleScriptErrorNumberKey).toLongLong() == platform::MusicApplicationTimedOutError;
}

// The sheet telling that the music application did not answer in time.
void window_AddMusic_Timeout_Open(TAVOWindow* window)
{
    if (!window)
        return;
    const QString name = musicName();
    // The project window is activated and brought to the front before the sheet is attached to it.
    QApplication::setActiveWindow(window);
    window->makeKeyAndOrderFront();
    using platform::stringWithFormat;
    // The placeholders are filled after tr(), so a translation keeps its own %@ marks; the text
    // holds three, and the name is passed once for each.
    const QString message = stringWithFormat(
        LYRAudioBookController::tr("%@ hasn't responded within a reasonable amount of time.  Make sure the %@ interface "
                                   "still responds to your input, and verify that no secondary windows are open in %@, "
                                   "such as error messages, the Settings/Preferences window, or the Song Info window, "
                                   "then try again."),
        name, name, name);
    QKAlert alert(stringWithFormat(LYRAudioBookController::tr("%@ Is Not Responding"), name),
                  stringWithFormat(LYRAudioBookController::tr("%@ isn't responding."), name), message, QImage(),
                  QStringList{LYRAudioBookController::tr("OK")});
    alert.buttonAtIndex(0)->setKeyEquivalent(QStringLiteral("\r"));
    alert.runAsSheetForWindow(window);
}

} // namespace

// --- Audio CDs -------------------------------------------------------------------------------------------

bool LYRAudioBookController::pathsAreWholeAudioCD(const QStringList& paths)
{
    // An empty list must leave before first() is called on it. openDraggedFiles can pass one when
    // a drop held only refused names.
    if (paths.isEmpty())
        return false;
    // Cleaning both this path and the volume's makes the comparison below independent of a
    // trailing slash or a ".." in the path.
    const QString first = QDir::cleanPath(paths.first());
    // The first path alone decides which volume is meant; the others are only counted below.
    if (TAVOFileManager_Category::fileSystemTypeOfItemAtPath(first) != QStringLiteral("cddafs"))
        return false;
    const QString volume = QDir::cleanPath(TAVOFileManager_Category::volumeOfItemAtPath(first));
    if (volume.isEmpty() || volume == QStringLiteral("."))
        return false;
    // The disc itself was chosen: "/Volumes/Disc/" is cleaned to "/Volumes/Disc" and equals its
    // volume, so its contents need not be listed.
    if (first == volume)
        return true;
    // Otherwise the tracks were chosen one by one. With 12 visible items at the root, 12 paths
    // count as the whole disc and 11 as single files.
    const QStringList visible = TAVOFileManager_Category::visibleContentsOfDirectoryAtPath(volume, true, nullptr);
    return paths.size() == visible.size();
}

// --- Add Files -------------------------------------------------------------------------------------------

void LYRAudioBookController::window_AddFile()
{
    if (isRunning() || !m_window || !m_window->makeFirstResponder(m_ui->window_AudioBook_Outline))
        return;
    // Declared before the panel, so it is destroyed after it, and it stays alive through the add
    // run until the command returns.
    const TAVOFocusReturn focusReturn(m_window);
    LYRAddFilesPanel panel(m_window);
    if (panel.exec() != QDialog::Accepted)
        return;
    const QStringList chosen = panel.chosenPaths();
    if (chosen.isEmpty())
        return;
    if (pathsAreWholeAudioCD(chosen)) {
        // The import starts from the event loop, once this function has returned and its panel and
        // focus guard are gone. With `this` as context, the call is dropped if the controller is
        // destroyed first.
        QTimer::singleShot(1, this, [this] { window_ImportCD(); });
        return;
    }
    QKErrorController::removeAllErrors();
    // The panel's paths are text: what they stand for is found by the bytes of the names on disk.
    LYRAddedPaths sources = LYRAddedPaths::fromChosenPaths(chosen);
    // The search through folders gets the same list of refusals that the reading of the chosen
    // paths filled, so addFiles receives both steps' refusals together.
    const QStringList files = LYRBookAdding::recursiveFilePathsForFilePaths(sources.paths, &sources.refused);
    const QList<std::shared_ptr<LYRAudioBookChapter>> chapters = m_adding->addFiles(files, sources.refused);
    // selectChapters clears the selection even for an empty list, so a run that made no chapter
    // must not reach it.
    if (!chapters.isEmpty())
        selectChapters(chapters);
}

// --- Add Music -------------------------------------------------------------------------------------------

void LYRAudioBookController::window_AddMusic()
{
    if (!m_window || !m_window->makeFirstResponder(m_ui->window_AudioBook_Outline))
        return;
    QKErrorController::removeAllErrors();
    // Each way out below this line goes through `finish`, which closes this scope; a new early
    // return has to do the same.
    QKErrorScope scope(QStringLiteral("adding"));
    platform::MusicApplication& music = LYRBookDelivery::musicApplication();
    // Decides whether `finish` shows the error report. The lambdas and the track loop share it.
    bool failed = false;

    // A failed reply: the not-responding alert for a time-out, else an error of the report. Either way
    // the command adds nothing.
    const auto replyFailed = [this, &failed](const platform::Error& error) {
        QKLog(QStringLiteral("%@"), error.localizedDescription());
        // The time-out has shown its own sheet, so it returns with `failed` still unset and
        // `finish` shows no second message.
        if (timedOut(error)) {
            window_AddMusic_Timeout_Open(m_window);
            return;
        }
        QKErrorController::addErrorNamed(QStringLiteral("unableToAddMusicSelection"),
                                         error.userInfo().isEmpty()
                                             ? QString()
                                             : QStringLiteral("NSAppleScript Error:  %1").arg(errorDictionaryDescription(error)));
        failed = true;
    };

    const auto finish = [&] {
        scope.close();
        if (failed)
            QKErrorController::displayErrorsForParentWindow(m_window);
    };

    // A selection that cannot be added is explained, and the command ends without adding anything.
    const auto refuse = [&finish](const QString& statement, const QString& message) {
        QKAlert(QString(), statement, message, QImage(), QStringList()).runModal();
        finish();
    };

    // With no player there is no selection: the user is told so rather than left wondering.
    if (!music.isRunning()) {
        refuse(tr("No media player is running, so there is no music to add."),
               tr("Add Music adds the tracks of a running media player. Start your music player, choose the tracks to "
                  "add and try again."));
        return;
    }

    platform::Error error;
    // There are three outcomes: false refuses the selection, true goes on, and no answer is only
    // logged and also goes on. In that last case the loop below still catches tracks that are not
    // files, one by one.
    const std::optional<bool> allFileTracks = music.selectionIsAllFileTracks(&error);
    if (!allFileTracks) {
        QKLog(QStringLiteral("%@"), error.localizedDescription());
    } else if (!*allFileTracks) {
        refuse(platform::stringWithFormat(tr("The %@ selection can't be added because one or more tracks haven't been "
                                             "downloaded or ripped from a CD yet."),
                                          musicName()),
               tr("Download the tracks to your Mac or rip them from a CD and try adding them again."));
        return;
    }

    // Unlike the check before it, a failure here ends the command, as the loop cannot run without
    // a count.
    const std::optional<qint64> count = music.selectionCount(&error);
    if (!count) {
        replyFailed(error);
        finish();
        return;
    }
    if (*count == 0) {
        refuse(platform::stringWithFormat(tr("%@ has no tracks to add."), musicName()),
               tr("Add Music adds the player's track list, or else the track it is playing. Choose the tracks in the "
                  "player and try again."));
        return;
    }

    // Four parallel lists: entry i of each belongs to the same track. A track must therefore be
    // skipped before the first append, or the later entries would shift against each other.
    QStringList files;
    QVariantList timeRanges;
    QStringList names;
    QVariantList images;
    // Positions start at 1 and both ends are included: 250 tracks are read as 1–100, 101–200 and
    // 201–250.
    for (qint64 first = 1; first <= *count; first += kSelectionBatch) {
        const qint64 last = std::min(*count, first + kSelectionBatch - 1);
        const std::optional<QList<platform::MusicTrack>> batch = music.selectionItems(first, last, &error);
        // One failed batch drops the tracks of earlier batches too, since addFiles is called only
        // after the loop.
        if (!batch) {
            replyFailed(error);
            finish();
            return;
        }
        for (const platform::MusicTrack& track : *batch) {
            // The player's URL holds the file's name as bytes, read as a drop's are: a name that is
            // not text is refused, never read as a look-alike's.
            const LYRAddedPaths file = track.isFileTrack() ? LYRAddedPaths::fromUrls({QUrl(track.url)}) : LYRAddedPaths();
            // A refused track is skipped while the rest are still added; `failed` makes `finish`
            // report it at the end.
            if (!file.refused.isEmpty()) {
                LYRAddedPaths::recordRefusals(file.refused);
                failed = true;
                continue;
            }
            // Reached by a track that is not a file, whose LYRAddedPaths was left empty above, and
            // by a URL that gave no path.
            if (file.paths.isEmpty()) {
                QKErrorController::addErrorNamed(
                    QStringLiteral("unableToAddMusicSelection"),
                    QStringLiteral("\"%1\" ").arg(track.name) +
                        platform::stringWithFormat(tr("can't be added.  Has it been removed from your %@ Library?"), musicName()));
                failed = true;
                continue;
            }
            files.append(file.paths.constFirst());
            // The player's values as single-precision numbers, as its replies carry them.
            const float start = float(track.start), stop = float(track.finish), duration = float(track.duration);
            // An empty map stands for the whole track: start 0 and stop 180.5 of 180.5 seconds
            // gives one, while start 10 stores all three values. The exact comparison works
            // because stop and duration were both rounded to float.
            if (start == 0.0f && stop == duration)
                timeRanges.append(QVariantMap());
            else
                timeRanges.append(QVariantMap{{QStringLiteral("start"), double(start)},
                                              {QStringLiteral("stop"), double(stop)},
                                              {QStringLiteral("duration"), double(duration)}});
            names.append(track.name);
            // A track without artwork still adds an entry, an empty string, to keep the lists in
            // step.
            images.append(track.artworkData.isEmpty() ? QVariant(QString()) : QVariant(track.artworkData));
        }
    }

    const QList<std::shared_ptr<LYRAudioBookChapter>> chapters = m_adding->addFiles(files, timeRanges, names, images, -1);
    if (!chapters.isEmpty())
        selectChapters(chapters);
    // Comes last, so that the scope also covers addFiles and the report on skipped tracks appears
    // after the new chapters are selected.
    finish();
}

