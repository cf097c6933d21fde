// The rename pattern as text and as chips, and the presets of the Rename Chapters window.
#include "projectwindow/LYRChapterRenameController.h"

#include "platform/core/Bundle.h"
#include "projectwindow/LYRChapterNameFormatField.h"
#include "projectwindow/LYRChapterNameFromRenameSettings.h"
#include "ui_ChapterRename.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// The pattern cut into text and tokens: each token that becomes a chip stands as a piece of its own
// marked `isToken`. Tokens are searched in this order, literally, in what is still text.
struct Piece {
    QString text;
    // True only for a piece that is exactly one token; later searches leave such pieces alone.
    bool isToken = false;
};

// Starts with the whole pattern as one text and cuts it once per token. "%c# of %cc" is left whole
// by the search for "%cn", becomes "%c#" and " of %cc" in the next, and ends as "%c#", " of " and
// "%cc". An empty pattern gives an empty list.
QList<Piece> piecesOfFormat(const QString& format)
{
    QList<Piece> pieces{{format, false}};
    for (const QString& token : {LYRChapterRenameChapterNameToken, LYRChapterRenameChapterNumberToken,
                                 LYRChapterRenameChapterCountToken, LYRChapterRenameTitleToken}) {
        QList<Piece> next;
        for (const Piece& piece : pieces) {
            if (piece.isToken) {
                next.append(piece);
                continue;
            }
            const QStringList parts = piece.text.split(token, Qt::KeepEmptyParts, Qt::CaseSensitive);
            for (qsizetype i = 0; i < parts.size(); ++i) {
                // split drops the token itself, so it is put back before each part but the first.
                // "%c#%c#" splits into three empty parts and gives two tokens and no text.
                if (i > 0)
                    next.append({token, true});
                if (!parts[i].isEmpty())
                    next.append({parts[i], false});
            }
        }
        pieces = next;
    }
    return pieces;
}

void insertFormatString(QTextCursor& cursor, const QString& format)
{
    QTextCharFormat text;
    // Set on each run of text, so typed words and chips share one font whatever the target
    // document's default is.
    text.setFont(QKPopUpButtonTextAttachmentAwareTextView::chipFont());
    for (const Piece& piece : piecesOfFormat(format)) {
        if (piece.isToken)
            LYRChapterNameFormatField::attachmentCellForString(piece.text)->insertAtCursor(cursor);
        else
            cursor.insertText(piece.text, text);
    }
}

} // namespace

QString LYRChapterRenameController::presetAtIndex(qint32 index)
{
    // Built on the first call and kept. The place in the list is the preset's number, and
    // setUpPresets draws a line after every fourth, so the order also decides the groups.
    static const QStringList presets = [] {
        const platform::Bundle& bundle = platform::Bundle::main();
        const auto L = [&bundle](const char* pattern) { return bundle.localizedString(QString::fromLatin1(pattern)); };
        return QStringList{
            QStringLiteral("%c#"),          QStringLiteral("%c#: %cn"),       L("%c# of %cc"),
            L("%c# of %cc: %cn"),           L("Chapter %c#"),                 L("Chapter %c#: %cn"),
            L("Chapter %c# of %cc"),        L("Chapter %c# of %cc: %cn"),     QStringLiteral("%bt - %c#"),
            QStringLiteral("%bt - %c#: %cn"), L("%bt - %c# of %cc"),          L("%bt - %c# of %cc: %cn"),
        };
    }();
    // presetButton takes the empty string as "nothing chosen" and leaves the options alone.
    return index >= 0 && index < presets.size() ? presets[index] : QString();
}

QVariantMap LYRChapterRenameController::defaultOptions()
{
    return QVariantMap{
        {LYRChapterRenameFormatKey, LYRChapterRenameChapterNumberToken},
        {LYRChapterRenameNumbersStartKey, 1},
        {LYRChapterRenameNumberLengthEnabledKey, false},
        {LYRChapterRenameNumberLengthKey, 1},
    };
}

QString LYRChapterRenameController::attributedStringToFormatString(const QTextDocument* document)
{
    QString format;
    if (!document)
        return format;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // A pattern is a single line, so paragraphs are joined by a blank: "a" and "b" on two
        // lines give "a b".
        if (block != document->begin())
            format += u' ';
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const auto cell = QKPopUpButtonTextAttachmentCell::fromFormat(fragment.charFormat());
            const QString token = cell ? LYRChapterNameFormatField::tokenForTag(cell->tag()) : QString();
            // Neighbouring characters of the same format form one fragment, so two equal chips
            // side by side may arrive together. Going character by character writes the token once
            // for each chip.
            for (const QChar c : fragment.text()) {
                if (c != QChar::ObjectReplacementCharacter)
                    format += c;
                else
                    format += token.isEmpty() ? QStringLiteral(" ") : token;
            }
        }
    }
    return format;
}

std::unique_ptr<QTextDocument> LYRChapterRenameController::formatStringToAttributedString(const QString& format)
{
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(QKPopUpButtonTextAttachmentAwareTextView::chipFont());
    QTextCursor cursor(document.get());
    insertFormatString(cursor, format);
    return document;
}

void LYRChapterRenameController::showFormat(const QString& format)
{
    LYRChapterNameFormatField* field = m_ui->formatField;
    // Otherwise clear would emit textChanged and formatField would store an empty pattern before
    // the new one is in. The former state is restored at the end, in case the signals were already
    // blocked.
    const bool blocked = field->blockSignals(true);
    field->clear();
    QTextCursor cursor(field->document());
    insertFormatString(cursor, format);
    // The cursor stands behind the last inserted piece, so the caret ends up at the end of the
    // pattern.
    field->setTextCursor(cursor);
    field->blockSignals(blocked);
}
