// The inspector's audio preview: the chapter's files one after the other, or the one file.
#include "projectwindow/LYRAudioBookInspector.h"

#include "platform/media/QueuePlayer.h"
#include "ui_Inspector.h"

#include <QEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QTimer>
#include <typeinfo>

namespace {

// A skip pressed within this many seconds of the preview's start goes to the neighbouring row; later it
// restarts the preview.
constexpr qint64 kRestartWindowMilliseconds = 3000;
// The skip reaches the window once the button has finished its own click.
constexpr int kSkipDelayMilliseconds = 10;

} // namespace

// The style's transport symbols drawn in the palette's button text colour, so they read in dark
// palettes too.
QIcon LYRAudioBookInspector::transportIcon(int standardPixmap) const
{
    // The standard icon is only the shape here. Its pixmap is asked for in 16 by 16 logical pixels
    // at the widget's own pixel ratio, so at a ratio of 2 it may hold 32 by 32 real ones.
    const QIcon symbol = style()->standardIcon(QStyle::StandardPixmap(standardPixmap));
    QPixmap pixmap = symbol.pixmap(QSize(16, 16), devicePixelRatioF());
    // A painter cannot open on a null pixmap, so a style without this symbol gets its icon back
    // uncoloured.
    if (pixmap.isNull())
        return symbol;
    QPainter painter(&pixmap);
    // SourceIn keeps the symbol's alpha and replaces its colour; the default mode would fill the
    // whole square. The rectangle is in logical units because the painter scales by the pixmap's
    // ratio.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRect(QPoint(), pixmap.deviceIndependentSize().toSize()), palette().color(QPalette::ButtonText));
    painter.end();
    return QIcon(pixmap);
}

void LYRAudioBookInspector::setTransportImages()
{
    for (QToolButton* button : {m_ui->chapter_Backward_Button, m_ui->file_Backward_Button})
        button->setIcon(transportIcon(QStyle::SP_MediaSkipBackward));
    for (QToolButton* button : {m_ui->chapter_Forward_Button, m_ui->file_Forward_Button})
        button->setIcon(transportIcon(QStyle::SP_MediaSkipForward));
    // The player is tested as well as the button, because m_previewButton keeps its value after a
    // preview has ended.
    setPlayImage(m_ui->chapter_Preview_Button, m_previewPlayer && m_previewButton == m_ui->chapter_Preview_Button);
    setPlayImage(m_ui->file_Preview_Button, m_previewPlayer && m_previewButton == m_ui->file_Preview_Button);
}

void LYRAudioBookInspector::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Change events can arrive before awakeFromNib has made the form, when there are no buttons to
    // redraw.
    if (m_ui && (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange))
        setTransportImages();
}

void LYRAudioBookInspector::setPlayImage(QToolButton* button, bool playing)
{
    button->setIcon(transportIcon(playing ? QStyle::SP_MediaStop : QStyle::SP_MediaPlay));
    const QString text = playing ? tr("Stop") : tr("Play");
    button->setToolTip(text);
    button->setAccessibleName(text);
}

void LYRAudioBookInspector::setPreviewButtonImages(bool playing)
{
    setPlayImage(m_ui->chapter_Preview_Button, playing);
    setPlayImage(m_ui->file_Preview_Button, playing);
}

// Needs as many names as paths, since they are paired by index. The new player stays local until
// it plays, so a failure leaves the members untouched.
bool LYRAudioBookInspector::startPreview(const QStringList& paths, const QStringList& names, QToolButton* button)
{
    QList<platform::QueuePlayer::Item> items;
    for (qsizetype i = 0; i < paths.size(); ++i)
        items.append({paths.at(i), names.at(i)});
    auto player = std::make_unique<platform::QueuePlayer>(items);
    QString error;
    // The empty list is tested first, so play() runs only with something queued, and `error` is
    // used only after play() has failed.
    if (items.isEmpty() || !player->play(&error)) {
        // Undoes the stop image that togglePreview put on the button before the start was tried.
        setPlayImage(button, false);
        showMessage(items.isEmpty() ? tr("The chapter has no files to play.") : error);
        return false;
    }
    const QStringList left = player->unplayableItems();
    if (!left.isEmpty())
        showMessage(left.size() == 1 ? tr("“%1” is missing or cannot be read and is left out of the preview.").arg(left.first())
                                     : tr("%1 files are missing or cannot be read and are left out of the preview: %2.")
                                           .arg(left.size())
                                           .arg(left.join(QStringLiteral(", "))));
    // Connected only after play() has succeeded, so rate changes reported during the start do not
    // reach the inspector.
    connect(player.get(), &platform::QueuePlayer::rateChanged, this, &LYRAudioBookInspector::previewRateDidChange);
    m_previewPlayer = std::move(player);
    m_previewButton = button;
    m_lastPreviewStart = now();
    return true;
}

bool LYRAudioBookInspector::togglePreview(QToolButton* button)
{
    if (!m_ui)
        return false;
    // A running preview is stopped whichever button started it, and false tells the caller not to
    // start another.
    if (m_previewPlayer) {
        preview_Reset();
        setPlayImage(button, false);
        return false;
    }
    // After true the selection has at least one item, which lets the callers use first()
    // unchecked.
    if (m_selection.isEmpty())
        return false;
    setPlayImage(button, true);
    return true;
}

void LYRAudioBookInspector::chapter_Preview_Button()
{
    // Without a form the button passed is null; togglePreview returns before it would use it.
    if (!togglePreview(m_ui ? m_ui->chapter_Preview_Button : nullptr))
        return;
    const LYRAudioBookChapterPtr chapter = m_selection.first().chapter;
    QStringList paths, names;
    for (const LYRAudioBookFilePtr& file : chapter ? chapter->files() : QList<LYRAudioBookFilePtr>()) {
        paths.append(file->absoluteFilePath());
        names.append(file->name());
    }
    // The selected item may be a file, whose chapter is null. The loop above then ran over an
    // empty list, and only the image needs putting back.
    if (!chapter)
        setPlayImage(m_ui->chapter_Preview_Button, false);
    else
        startPreview(paths, names, m_ui->chapter_Preview_Button);
}

void LYRAudioBookInspector::file_Preview_Button()
{
    if (!togglePreview(m_ui ? m_ui->file_Preview_Button : nullptr))
        return;
    const LYRAudioBookFilePtr file = m_selection.first().file;
    if (!file)
        setPlayImage(m_ui->file_Preview_Button, false);
    else
        startPreview({file->absoluteFilePath()}, {file->name()}, m_ui->file_Preview_Button);
}

void LYRAudioBookInspector::restartPreview()
{
    // The caller must have checked that a player exists. The start time is renewed too, so a
    // second press soon afterwards can skip to the row above.
    m_previewPlayer->seekToStartOfCurrentItem();
    m_lastPreviewStart = now();
}

void LYRAudioBookInspector::preview_Backward_Button()
{
    if (!m_previewPlayer) {
        QTimer::singleShot(kSkipDelayMilliseconds, this, [this] { emit skippedBackward(this); });
        return;
    }
    // With a start at 0 ms, a press at 2999 ms goes on to the skip and one at 3000 ms restarts.
    if (!m_lastPreviewStart.isValid() || m_lastPreviewStart.msecsTo(now()) >= kRestartWindowMilliseconds) {
        restartPreview();
        return;
    }
    // The book's first chapter has no row above it, so an early press restarts there too. A file
    // item has a null chapter and passes this test.
    const LYRAudioBookChapterPtr first = m_selection.isEmpty() ? nullptr : m_selection.first().chapter;
    if (first && m_audioBook && !m_audioBook->chapters().isEmpty() && m_audioBook->chapters().first() == first) {
        restartPreview();
        return;
    }
    m_previewingBackwardOrForward = true;
    // With `this` as the timer's context, the call is dropped if the inspector is destroyed during
    // the delay.
    QTimer::singleShot(kSkipDelayMilliseconds, this, [this] { emit skippedBackward(this); });
}

void LYRAudioBookInspector::preview_Forward_Button()
{
    // Without a running preview only the selection moves, and nothing starts playing at the new
    // row.
    if (m_previewPlayer)
        m_previewingBackwardOrForward = true;
    QTimer::singleShot(kSkipDelayMilliseconds, this, [this] { emit skippedForward(this); });
}

void LYRAudioBookInspector::preview_Reset()
{
    if (!m_previewPlayer)
        return;
    // Taken out first: pausing reports the rate's fall, which must not find the player again.
    std::unique_ptr<platform::QueuePlayer> player = std::move(m_previewPlayer);
    player->disconnect(this);
    // The local owner deletes the player on return. The button images are not touched here;
    // togglePreview puts its own back after this call.
    player->pause();
}

void LYRAudioBookInspector::previewRateDidChange(double rate)
{
    // Only a fall to zero of the player still held counts; a start or a signal from an earlier
    // player is ignored.
    if (rate != 0.0 || sender() != m_previewPlayer.get())
        return;
    // The queue ran out: deleting the player inside its own signal waits for the next turn.
    platform::QueuePlayer* player = m_previewPlayer.release();
    player->disconnect(this);
    player->deleteLater();
    if (m_ui)
        setPreviewButtonImages(false);
}
