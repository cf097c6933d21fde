#pragma once
// The Rename Chapters window: a name pattern of text and token chips ("%c#" the chapter's number,
// "%cc" the book's chapter count, "%cn" the chapter's name, "%bt" the book's title), built by typing,
// by dragging chips from four source views or by choosing one of twelve presets; a start number and
// zero padding; three live examples (the first, a middle and the last selected chapter). One shared
// window loaded from the form "ChapterRename" and run modally. The options it edits are the renaming
// options dictionary, kept per book and as the user default "chapterRenamingOptions". Main thread only.
#include "audiobook/LYRAudioBookChapterCollection.h"
#include "projectwindow/LYRChapterNameFromRenameSettings.h"

#include <QObject>
#include <QVariantMap>
#include <memory>

class LYRAudioBook;
class LYRAudioBookChapter;
class LYRAudioBookProject;
class QEventLoop;
class QKPopUpButtonTextAttachmentAwareTextView;
class QLabel;
class QTextDocument;
class QWidget;
class TAVOWindow;
namespace Ui { class ChapterRename; }

class LYRChapterRenameController : public QObject {
    Q_OBJECT
public:
    // The one instance, loading its form on first use; null when the form cannot be loaded (the next
    // call tries again).
    static LYRChapterRenameController* sharedController();
    ~LYRChapterRenameController() override;

    // The Rename command's work: the window for these chapters of the project's book, started from the
    // book's options. After OK the options go to the book and to the user default, every chapter of the
    // book among them is named from them, and the project is marked changed; true. After Cancel, or
    // without a window or a book, nothing changes; false. The caller redisplays the chapters.
    static bool renameChapters(LYRAudioBookProject* project, const QList<LYRAudioBookChapterPtr>& chapters,
                               QWidget* parent = nullptr);
    // Names the chapters from the options, each numbered by its place in the book. Refuses (false, no
    // name changed) when any chapter would get an empty name or one longer than the maximum; chapters
    // not in the book keep theirs.
    static bool nameChapters(LYRAudioBook* book, const QList<LYRAudioBookChapterPtr>& chapters, const QVariantMap& options);

    // The preset pattern 0 to 11 (localized ones in the language of their first use); empty otherwise.
    static QString presetAtIndex(qint32 index);
    // Options of a window made without stored ones: pattern "%c#", numbers from 1, no padding, 1 digit.
    static QVariantMap defaultOptions();

    // Not owned; set before every run.
    void setAudiobook(LYRAudioBook* audiobook) { m_audiobook = audiobook; }
    LYRAudioBook* audiobook() const { return m_audiobook; }
    void setSelectedChapters(const QList<LYRAudioBookChapterPtr>& chapters) { m_selectedChapters = chapters; }
    const QList<LYRAudioBookChapterPtr>& selectedChapters() const { return m_selectedChapters; }
    // Shows the options (the defaults for an empty map): the pattern with its tokens as chips, the
    // start number and the padding.
    void setOptions(const QVariantMap& options);
    const QVariantMap& options() const { return m_options; }

    // Runs the window modally (centred on the parent's window when given) with the caret at the end of
    // the pattern; true when OK ended it.
    bool run(QWidget* parent = nullptr);
    void close();
    // Refills the three examples and says when the pattern would leave a selected chapter without a
    // name or give it one too long (OK is then disabled).
    void updateExamples();

    // The pattern of a styled text: every chip becomes its token, any other object character a blank.
    static QString attributedStringToFormatString(const QTextDocument* document);
    // A styled text of a pattern: every "%cn", "%c#", "%cc" and "%bt" (searched in that order, case
    // kept) becomes its chip, in the chip font.
    static std::unique_ptr<QTextDocument> formatStringToAttributedString(const QString& format);

    // Actions.
    void presetButton(int itemIndex);
    void resetFormatButton();
    void formatField();
    void chapterNumbersStartField();
    void numberLengthButton();
    void numberLengthField();
    void OK_Button();
    void cancel_Button();

    TAVOWindow* window() const { return m_window; }
    Ui::ChapterRename* ui() const { return m_ui.get(); }
    // The message shown while OK is refused; empty otherwise.
    QString emptyNameMessage() const;
    // Why the options cannot name this chapter of the book (an empty name, or one too long); empty when
    // they can, and for a chapter not in the book.
    static QString refusalForChapter(const LYRAudioBookChapter* chapter, const LYRAudioBook* book,
                                     const QVariantMap& options, const LYRChapterPositions* positions = nullptr);

protected:
    // Closing the window from its title bar counts as Cancel; examples are shortened to their width.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    LYRChapterRenameController();
    bool awakeFromNib();
    void setUpSourceView(QKPopUpButtonTextAttachmentAwareTextView* view, const QString& token);
    void setUpPresets();
    void showPresetsTitleAsButtonText();
    // Puts the pattern into the pattern field as text and chips, without reading it back.
    void showFormat(const QString& format);
    void focusFormatFieldAtEnd();
    void setExample(QLabel* field, const QString& text);
    void elideExample(QLabel* field);

    LYRAudioBook* m_audiobook = nullptr;
    QList<LYRAudioBookChapterPtr> m_selectedChapters;
    QVariantMap m_options;
    TAVOWindow* m_window = nullptr;
    std::unique_ptr<Ui::ChapterRename> m_ui;
    QEventLoop* m_loop = nullptr;
    int m_stopCode = 0;
    bool m_storedPatternRefused = false;
};
