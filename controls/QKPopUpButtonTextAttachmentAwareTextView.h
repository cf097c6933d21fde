#pragma once
// A text view that shows token chips (QKPopUpButtonTextAttachmentCell) and turns pasted or dropped
// material into chips: a chip pasteboard item of its own type, or a plain string that its delegate
// recognises. Everything else arrives as plain text. Copying or dragging writes plain text in which
// every chip stands as the string it writes (its token). The selection background, in the pale
// text-selection colour, stops at chips, which show their own selected look instead. Main thread only.
#include "controls/QKPopUpButtonTextAttachmentCell.h"

#include <QPainterPath>
#include <QStringList>
#include <QTextEdit>
#include <optional>

// The chip pasteboard item: a property-list dictionary with "title" (string) and "tag" (its integer
// value). Nothing in the program writes it; it is read when present.
inline const QString QKPopUpButtonTextAttachmentCellPasteboardType =
    QStringLiteral("QKPopUpButtonTextAttachmentCellPasteboardType");

class QKPopUpButtonTextAttachmentAwareTextView;

// Optional hooks; the defaults answer as a delegate that does not implement them.
class QKPopUpButtonTextAttachmentAwareTextViewDelegate {
public:
    virtual ~QKPopUpButtonTextAttachmentAwareTextViewDelegate() = default;
    // A chip for a string the delegate recognises; nothing otherwise.
    virtual std::optional<QKPopUpButtonTextAttachmentCell> textViewAttachmentCellForString(
        QKPopUpButtonTextAttachmentAwareTextView*, const QString&)
    {
        return std::nullopt;
    }
    // The types a chip that is copied or dragged alone is written as; nothing lets the view decide.
    virtual std::optional<QStringList> textViewWritablePasteboardTypesForCell(QKPopUpButtonTextAttachmentAwareTextView*,
                                                                             const QKPopUpButtonTextAttachmentCell&, int)
    {
        return std::nullopt;
    }
    // Writes a chip as one of those types; true when written.
    virtual bool textViewWriteCell(QKPopUpButtonTextAttachmentAwareTextView*, const QKPopUpButtonTextAttachmentCell&,
                                   int, QMimeData*, const QString&)
    {
        return false;
    }
};

class QKPopUpButtonTextAttachmentAwareTextView : public QTextEdit {
    Q_OBJECT
public:
    explicit QKPopUpButtonTextAttachmentAwareTextView(QWidget* parent = nullptr);

    // Not owned.
    void setDelegate(QKPopUpButtonTextAttachmentAwareTextViewDelegate* delegate) { m_delegate = delegate; }
    QKPopUpButtonTextAttachmentAwareTextViewDelegate* delegate() const { return m_delegate; }

    // Whether the view draws the background of selected text (the default); the chips show their
    // selection either way.
    void setDrawsSelectedTextBackground(bool draws);
    bool drawsSelectedTextBackground() const { return m_drawsSelectedTextBackground; }
    // The outline of the selected text's background, in document coordinates: the selected characters'
    // cells, each once, without the chips. Empty without a selection.
    QPainterPath selectedTextBackgroundPath() const;

    // A field editor edits one line: Return, Enter and Tab are not typed (Return and Enter go on to the
    // window, Tab moves the focus), line breaks and tabs that arrive become spaces, other control
    // characters are left out, and the text does not wrap.
    void setFieldEditor(bool fieldEditor);
    bool isFieldEditor() const { return m_fieldEditor; }

    // Inserts what the pasteboard offers in place of the selection, in this order: a chip pasteboard
    // item as a chip in the 13-point system font (a missing title gives an empty title, a missing or
    // non-integer tag 0); a plain string the delegate answers a chip for, as that chip; any other plain
    // string as plain text (rich text therefore arrives as its characters). False when there is nothing
    // to insert.
    bool readSelectionFromPasteboard(const QMimeData* pasteboard);

    // The plain text of a range of the document with every chip as the string it writes; any other
    // object character becomes `otherAttachment`.
    static QString plainTextWithChipsWritten(const QTextDocument* document, int start, int end,
                                             const QString& otherAttachment = QStringLiteral(" "));
    // The document position of the chip under a point of the viewport; -1 when there is none.
    int chipIndexAt(const QPoint& viewportPoint) const;
    // The 13-point system font that chips and their text are set in.
    static QFont chipFont();

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Plain text as it may be inserted: no object characters without an object, and for a field editor
    // one line without control characters.
    QString insertablePlainText(QString text) const;

private:
    void dropChipFormatForTyping();
    void selectChip(int index);
    void dragSelectedChip();
    // Qt would draw the selection behind chips too, and tint them: the view draws it itself.
    void takeOverSelectionDrawing();
    QPalette inheritedPalette() const;

    QKPopUpButtonTextAttachmentAwareTextViewDelegate* m_delegate = nullptr;
    bool m_fieldEditor = false;
    bool m_drawsSelectedTextBackground = true;
    int m_pressedChip = -1;
    QPoint m_pressPoint;
    bool m_dragStarted = false;
};
