#pragma once
// The details pane under the chapter outline, loaded from the form "Inspector" with itself as owner. It
// shows one of its panes for what the outline selects (one chapter, several chapters, one file, several
// files, a mix, nothing), lets one chapter's name and image be edited and plays a preview of a chapter
// or a file. Edits and skips go out as signals; the project window applies them to the book.
// Main thread only.
#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioBookChapter.h"
#include "audiobook/LYRAudioBookFile.h"

#include <QDateTime>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QItemSelectionModel;
class QModelIndex;
class QToolButton;
namespace Ui { class Inspector; }
namespace platform { class QueuePlayer; }

class LYRAudioBookInspector : public QWidget {
    Q_OBJECT
public:
    // One selected row: a chapter, or a file (with its chapter as `chapter`'s owner, not set here).
    struct Item {
        LYRAudioBookChapterPtr chapter;
        LYRAudioBookFilePtr file;
        bool operator==(const Item& other) const = default;
    };

    explicit LYRAudioBookInspector(QWidget* parent = nullptr);
    ~LYRAudioBookInspector() override;

    // Instantiates the form "Inspector" inside this view; false when already done.
    bool awakeFromNib();
    Ui::Inspector* ui() const { return m_ui.get(); }

    QObject* delegate() const { return m_delegate; }
    void setDelegate(QObject* delegate) { m_delegate = delegate; }
    void setAudioBook(const std::shared_ptr<LYRAudioBook>& book) { m_audioBook = book; }
    std::shared_ptr<LYRAudioBook> audioBook() const { return m_audioBook; }

    // The items of the selected rows of an outline over the book, in the outline's row order: a row at
    // the top level is the book's chapter of that row, a row below it that chapter's file.
    static QList<Item> itemsOfSelection(const LYRAudioBook* book, const QItemSelectionModel* selection);
    // Shows the outline's selection now (itemsOfSelection over this inspector's book).
    void inspectSelection(const QItemSelectionModel* selection);
    // Shows the items. A name being edited for the chapter shown until now is reported first, so a
    // change of selection never loses it. Any preview stops, unless a skip asked for the next one.
    void inspectSelection(const QList<Item>& items);
    const QList<Item>& selection() const { return m_selection; }
    // The one plain chapter shown, or null.
    LYRAudioBookChapterPtr inspectedChapter() const;
    // The pane shown now (one of the form's *_View widgets).
    QWidget* currentPane() const;

    // The field actions: the name field reports its text; the image well its image (one point per
    // pixel). An empty name is put back to the chapter's.
    void chapter_Name_Field();
    void chapter_Art_View();
    // Chooses an image file for the chapter well; the well's action follows as for a drop.
    void chapter_Art_Choose_Button();
    void chapter_Art_Remove_Button();
    // A text under the panes (a refused image, a preview that cannot play); empty hides it.
    void showMessage(const QString& text);
    QString message() const;

    // Preview: each button starts or stops the preview of what its pane shows.
    void chapter_Preview_Button();
    void file_Preview_Button();
    // Restarts the preview, or moves the outline's selection one row up or down (through the signals)
    // and keeps previewing there.
    void preview_Backward_Button();
    void preview_Forward_Button();
    // Stops any preview.
    void preview_Reset();
    bool isPreviewing() const { return m_previewPlayer != nullptr; }
    platform::QueuePlayer* previewPlayer() const { return m_previewPlayer.get(); }
    // The clock of the preview's restart rule; tests hand in their own.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

signals:
    void chapterNameChanged(LYRAudioBookInspector* inspector, const QString& name);
    // A null image removes the chapter's image.
    void chapterArtChanged(LYRAudioBookInspector* inspector, const QImage& image);
    void skippedBackward(LYRAudioBookInspector* inspector);
    void skippedForward(LYRAudioBookInspector* inspector);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showPane(QWidget* pane);
    void inspectNothing();
    void inspectChapter(const LYRAudioBookChapterPtr& chapter);
    void inspectChapters(const QList<Item>& items);
    void inspectFile(const LYRAudioBookFilePtr& file);
    void inspectFiles(const QList<Item>& items);
    void inspectMultipleTypes(const QList<Item>& items);
    // Reports a name typed into the chapter pane and not reported yet.
    void commitPendingName();
    void setPreviewButtonImages(bool playing);
    QIcon transportIcon(int standardPixmap) const;
    void setTransportImages();
    void setPlayImage(QToolButton* button, bool playing);
    // Stops a preview (false) or readies `button` as the stop button of a new one (true).
    bool togglePreview(QToolButton* button);
    // Starts a preview of the paths with `button` as its stop button; false when nothing can play.
    bool startPreview(const QStringList& paths, const QStringList& names, QToolButton* button);
    void previewRateDidChange(double rate);
    void restartPreview();
    QDateTime now() const { return m_clock ? m_clock() : QDateTime::currentDateTimeUtc(); }

    std::unique_ptr<Ui::Inspector> m_ui;
    QPointer<QObject> m_delegate;
    std::shared_ptr<LYRAudioBook> m_audioBook;
    std::unique_ptr<platform::QueuePlayer> m_previewPlayer;
    // The button that stops the playing preview.
    QPointer<QToolButton> m_previewButton;
    bool m_previewingBackwardOrForward = false;
    QDateTime m_lastPreviewStart;
    QList<Item> m_selection;
    std::function<QDateTime()> m_clock;
};
