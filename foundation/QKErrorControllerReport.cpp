// The report text of the error controller and the details texts of failed file operations.
#include "foundation/QKErrorController.h"

#include "foundation/QKNSAttributedStringAdditions.h"
#include "foundation/QKNSErrorAdditions.h"
#include "foundation/QKVersion.h"
#include "foundation/TAVOFileManager_Category.h"
#include "platform/core/Bundle.h"
#include "platform/core/Error.h"
#include "platform/core/StringFormat.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextImageFormat>
#include <QUrl>

namespace {

// The log-gathering paragraph from 10.12 on (the unified log), the one before, and the help text that
// stands in the report when no error is visible.
// The steps name what this desktop has: the Help menu's hidden items (shown while Alt is held), not a
// terminal command of another system.
const char16_t* const kUnifiedLogParagraph =
    uR"TXT(Your recent log messages. These will tell us what %@ was doing and may show errors logged in the background. To gather these log messages, open <b>%@</b>, hold the <b>Alt</b> key on your keyboard while you go to the <b>Help</b> menu at the top of the window and click the <b>Collect Recent Log Messages</b> menu item. Release the <b>Alt</b> key, save the file <b>Lyrwell.zip</b> where you like, and attach it to your error report.)TXT";
const char16_t* const kSystemLogParagraph =
    uR"TXT(Your recent system logs. These could tell us more about what %@ was doing and may show errors logged in the background. To gather these logs, open <b>%@</b>, hold the <b>Alt</b> key on your keyboard while you go to the <b>Help</b> menu at the top of the window and click the <b>Go to System Logs Folder</b> menu item.  Release the <b>Alt</b> key. You'll see a folder full of log files. Attach each file whose name begins with the word "<b>system</b>" to your error report.)TXT";
// The first %@ takes the application's name, the second a log paragraph whose own %@ have already
// been filled in.
const char16_t* const kUnexpectedErrorText =
    uR"TXT(<body><em>An unexpected error occurred. Please click the <b>Send to Quoril...</b> button below so our support team can help out.<br><br>To get a head start, would you include the following with your message?<br><br><ul><li>As much as you can remember about what you were doing in <b>%@</b> just before the error appeared.<br></li><li>%@</li></ul><br><b>Thank you</b> for sending these details. We'll have a look and get back to you soon!</em></body>)TXT";

// Without a report address there is nobody to send the details to: the help says what happened only.
const char16_t* const kUnexpectedErrorWithoutReportText = u"<body><em>An unexpected error occurred.</em></body>";
// The button the help text names, as the text spells it; replaced by the button's real title.
const QString kSendButtonInText = QStringLiteral("<b>Send to Quoril...</b>");

constexpr int kReportFontPixels = 10;
constexpr int kHelpTextFontPixels = 10;

// The English text itself is the lookup key, so rewording one of the constants above also changes
// the key under which its translations are sought.
QString kitText(const QString& english)
{
    return platform::Bundle::main().localizedString(english, QString(), QStringLiteral("QuorilKit"));
}

QTextCharFormat attributes(bool bold, bool slanted, const QColor& colour)
{
    QTextCharFormat format;
    QFont font = QGuiApplication::font();
    font.setPixelSize(kReportFontPixels);
    font.setBold(bold);
    font.setItalic(slanted);
    format.setFont(font);
    format.setForeground(colour);
    return format;
}

QColor textColour() { return QGuiApplication::palette().color(QPalette::Text); }

// A paragraph whose first line starts at `firstLineIndent` and whose further lines at `headIndent`.
QTextBlockFormat paragraph(double firstLineIndent, double headIndent)
{
    QTextBlockFormat format;
    format.setLeftMargin(headIndent);
    // Qt measures the text indent from the left margin, so a first line further left needs a
    // negative one: first 12 and head 26 give margin 26 and indent -14, which puts the first line
    // at 12.
    format.setTextIndent(firstLineIndent - headIndent);
    return format;
}

// Writes styled text into a document the way the platform's attributed strings are joined: a line
// feed ends a paragraph, and a paragraph takes the paragraph style of its first character.
class ReportWriter {
public:
    explicit ReportWriter(QTextDocument& document) : m_cursor(&document) { m_cursor.movePosition(QTextCursor::End); }

    // A paragraph takes its style when its first character arrives, and `block` is ignored for a
    // paragraph already begun. For "a\nb" the piece "a" goes into the current paragraph, the line
    // feed opens a new one and "b" gives that one its style. A lone line feed splits into two
    // empty pieces, so it ends the paragraph and leaves the next one unstyled for the following
    // call.
    void append(const QString& text, const QTextCharFormat& format, const QTextBlockFormat& block = {})
    {
        const QStringList pieces = text.split(u'\n');
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (!pieces.at(i).isEmpty()) {
                startParagraph(block);
                m_cursor.insertText(pieces.at(i), format);
            }
            if (i + 1 < pieces.size()) {
                startParagraph(block);
                // The new block gets a plain format of its own, since insertBlock() without one
                // would copy the margins of the paragraph just ended.
                m_cursor.insertBlock(QTextBlockFormat(), format);
                m_paragraphStarted = false;
            }
        }
    }

    void appendImage(const QTextImageFormat& image, const QImage& picture, const QTextBlockFormat& block)
    {
        // The document keeps the picture itself, so that laying it out needs no file access; other
        // documents that receive the text find it in the bundle by its name.
        if (!picture.isNull())
            m_cursor.document()->addResource(QTextDocument::ImageResource, QUrl(image.name()), picture);
        startParagraph(block);
        m_cursor.insertImage(image);
    }

    void appendFragment(const QTextDocumentFragment& fragment)
    {
        m_cursor.insertFragment(fragment);
        // The fragment brings its own paragraph formats; marking the paragraph as begun keeps a
        // later append() from overwriting the last of them.
        m_paragraphStarted = true;
    }

    // True when the text ends with a line feed, which is then removed.
    bool removeTrailingLineFeed()
    {
        // A block's length includes its separator, so 1 means empty. An empty first block has no
        // line feed before it, and nothing is removed.
        if (m_paragraphStarted || m_cursor.block().length() > 1 || !m_cursor.block().previous().isValid())
            return false;
        m_cursor.deletePreviousChar();
        // The cursor now stands at the end of the paragraph before, which has its style already,
        // so further text continues it.
        m_paragraphStarted = true;
        return true;
    }

private:
    void startParagraph(const QTextBlockFormat& block)
    {
        if (m_paragraphStarted)
            return;
        m_cursor.setBlockFormat(block);
        m_paragraphStarted = true;
    }

    QTextCursor m_cursor;
    bool m_paragraphStarted = false;
};

// Appends the item's text; false when it has none (a scope without an actual error below it).
bool writeItem(ReportWriter& writer, const QKErrorItemPtr& item, double indent)
{
    if (!item)
        return false;
    // An actual error gives the marker and title in one paragraph, then message and details each
    // starting on a line of their own, when they are not empty.
    if (!item->isScope()) {
        const QString marker = QKErrorController::errorMarkerImageName();
        const QImage markerImage(marker);
        const double w = markerImage.isNull() ? 10 : markerImage.width();
        QTextImageFormat image;
        image.setName(marker);
        image.setVerticalAlignment(QTextCharFormat::AlignBaseline);
        // With indent 12 and a marker 10 wide, the marker starts at 12, wrapped title lines and
        // the message at 26, and the details at 38.
        const QTextBlockFormat first = paragraph(indent, w + indent + 4);
        writer.appendImage(image, markerImage, first);
        writer.append(QStringLiteral(" "), QKErrorController::errorAttributes(), first);
        if (!item->title().isEmpty())
            writer.append(item->title(), QKErrorController::titleAttributes(), first);
        if (!item->message().isEmpty()) {
            // The line feed only ends the title's paragraph, which keeps the style the image gave
            // it; the message then starts one with its own indent.
            writer.append(QStringLiteral("\n"), QKErrorController::titleAttributes(), first);
            writer.append(item->message(), QKErrorController::messageAttributes(), paragraph(w + indent + 4, w + indent + 4));
        }
        if (!item->details().isEmpty()) {
            writer.append(QStringLiteral("\n"), QKErrorController::messageAttributes(), first);
            writer.append(item->details(), QKErrorController::detailsAttributes(),
                          paragraph(w + indent + 16, w + indent + 16));
        }
        writer.append(QStringLiteral("\n"), QKErrorController::detailsAttributes(), first);
        return true;
    }
    // Asked before anything is written, so a scope without an error at any depth leaves no heading
    // behind.
    if (!QKErrorController::errorScopeContainsError(item))
        return false;
    // An invisible scope writes no heading and passes its own indent on, so wrapping errors in one
    // does not shift them.
    double childIndent = indent;
    if (!item->isInvisibleScope()) {
        const QTextBlockFormat heading = paragraph(indent, indent);
        bool wrote = false;
        const auto part = [&](const QString& text, const QTextCharFormat& format) {
            if (text.isEmpty())
                return;
            if (wrote)
                writer.append(QStringLiteral("\n"), format, heading);
            writer.append(text, format, heading);
            wrote = true;
        };
        part(item->title(), QKErrorController::titleAttributes());
        part(item->message(), QKErrorController::messageAttributes());
        part(item->details(), QKErrorController::detailsAttributes());
        writer.append(QStringLiteral("\n"), QKErrorController::messageAttributes(), heading);
        childIndent = indent + 12;
    }
    // The results can be ignored: the check above has found an error below this scope, and null
    // children or scopes without one write nothing.
    for (const QKErrorItemPtr& child : *item->errors)
        writeItem(writer, child, childIndent);
    return true;
}

QString pathOf(const QVariant& pathOrURL)
{
    // A URL that is not a local file gives an empty path; a variant of another type is taken as a
    // path string.
    if (pathOrURL.typeId() == QMetaType::QUrl)
        return pathOrURL.toUrl().toLocalFile();
    return pathOrURL.toString();
}

// "r", "w" and "a" (access(2) for reading succeeds), each "-" when not.
QString accessFlags(const QString& path)
{
    const QFileInfo info(path);
    QString flags;
    flags += info.isReadable() ? u'r' : u'-';
    flags += info.isWritable() ? u'w' : u'-';
    flags += TAVOFileManager_Category::isAccessibleFileAtPath(path, 4) ? u'a' : u'-';
    return flags;
}

QString errorText(const platform::Error* error)
{
    return error ? QKNSErrorAdditions::localizedDescriptionAndFailureReason(*error) : QString(QLatin1String(""));
}

QString label(const char* english) { return platform::Bundle::main().localizedString(QString::fromUtf8(english)); }

} // namespace

// The report uses this grey for its version line; the headings of scopes take the title, message
// and details styles instead.
QTextCharFormat QKErrorController::scopeAttributes() { return attributes(false, false, Qt::gray); }
QTextCharFormat QKErrorController::errorAttributes() { return attributes(false, false, textColour()); }
QTextCharFormat QKErrorController::titleAttributes() { return attributes(true, false, textColour()); }
QTextCharFormat QKErrorController::messageAttributes() { return attributes(false, false, textColour()); }
QTextCharFormat QKErrorController::detailsAttributes() { return attributes(false, true, textColour()); }

// The same string loads the picture from the Qt resources and names it inside the document, so
// image and stored picture find each other.
QString QKErrorController::errorMarkerImageName() { return QStringLiteral(":/images/error_10x10.png"); }

bool QKErrorController::errorScopeContainsError(const QKErrorItemPtr& item)
{
    // An item that is itself an error answers false too, which is why writeItem() deals with
    // errors before it asks.
    if (!item || !item->isScope())
        return false;
    for (const QKErrorItemPtr& child : *item->errors)
        if (child && (!child->isScope() || errorScopeContainsError(child)))
            return true;
    return false;
}

// Null, not an empty document, says that the item is null or a scope without errors. A text that
// is returned keeps its closing line feed, unlike the whole report.
std::unique_ptr<QTextDocument> QKErrorController::errorAsAttributedString(const QKErrorItemPtr& item, float indent)
{
    auto document = std::make_unique<QTextDocument>();
    ReportWriter writer(*document);
    if (!writeItem(writer, item, indent))
        return nullptr;
    return document;
}

std::unique_ptr<QTextDocument> QKErrorController::Instance::errorsAsAttributedString() const
{
    const platform::Bundle& bundle = platform::Bundle::main();
    auto document = std::make_unique<QTextDocument>();
    ReportWriter writer(*document);
    writer.append(platform::stringWithFormat(QStringLiteral("%@ %@ (%@)\n"), bundle.name(), bundle.shortVersion(),
                                             bundle.bundleVersion()),
                  QKErrorController::scopeAttributes());
    bool appended = false;
    {
        std::lock_guard lock(m_mutex);
        for (qsizetype i = 0; i < m_errors.size(); ++i) {
            if (writeItem(writer, m_errors.at(i), 12))
                appended = true;
            // The text so far already ends with a line feed, so this one leaves an empty line
            // between neighbouring items.
            if (i + 1 < m_errors.size())
                writer.append(QStringLiteral("\n"), QTextCharFormat());
        }
    }
    if (appended) {
        writer.removeTrailingLineFeed();
    } else {
        const bool unifiedLog = QKVersionIsAtLeast(QKOperatingSystemVersion(), QKMakeVersion(10, 12, 0));
        const QString paragraphText = kitText(QString::fromUtf16(unifiedLog ? kUnifiedLogParagraph : kSystemLogParagraph));
        // Both %@ of the log paragraph take the application's name. It is filled in here because
        // the outer text below takes it as a finished argument.
        const QString logParagraph = platform::stringWithFormat(paragraphText, bundle.name(), bundle.name());
        const QString button = QKErrorController::sendReportButtonTitle();
        QString help = kitText(QString::fromUtf16(kUnexpectedErrorWithoutReportText));
        // The title is empty when there is no report address, and then the short text without
        // instructions stays.
        if (!button.isEmpty()) {
            help = platform::stringWithFormat(kitText(QString::fromUtf16(kUnexpectedErrorText)), bundle.name(), logParagraph);
            // Works only while the text spells the button exactly as kSendButtonInText does; other
            // wording is left as it is. The title goes into HTML, so a maker's name with an
            // ampersand has to be escaped.
            help.replace(kSendButtonInText, QStringLiteral("<b>%1</b>").arg(button.toHtmlEscaped()));
        }
        const auto helpText = QKNSAttributedStringAdditions::attributedStringWithHTMLString(help, kHelpTextFontPixels);
        if (helpText)
            writer.appendFragment(QTextDocumentFragment(helpText.get()));
    }
    return document;
}

QString QKErrorController::reportMailAddress()
{
    // Trimming makes a value of blanks count as missing, which the isEmpty() tests of the callers
    // rely on.
    return platform::Bundle::main().objectForInfoDictionaryKey(QStringLiteral("QKSupportMailAddress")).toString().trimmed();
}

QString QKErrorController::makerName()
{
    return platform::Bundle::main().objectForInfoDictionaryKey(QStringLiteral("QKMakerName")).toString().trimmed();
}

// The URL is assembled in encoded form, each inserted value encoded by itself. Name "My App",
// version 2.1 and build 34 give the subject My%20App%202.1%20(34)%20Error%20Report.
QUrl QKErrorController::reportMailURL(const QString& body)
{
    const QString address = reportMailAddress();
    if (address.isEmpty())
        return {};
    const platform::Bundle& bundle = platform::Bundle::main();
    QByteArray url = "mailto:";
    // The @ is exempted because it separates the mailbox from the host and toPercentEncoding()
    // would turn it into %40.
    url += QUrl::toPercentEncoding(address, "@");
    url += "?subject=" + QUrl::toPercentEncoding(bundle.name()) + "%20" + QUrl::toPercentEncoding(bundle.shortVersion())
           + "%20(" + QUrl::toPercentEncoding(bundle.bundleVersion()) + ")%20Error%20Report";
    url += "&body=" + QUrl::toPercentEncoding(body);
    // The bytes are encoded already; fromEncoded() takes them so, and strict mode answers an
    // invalid URL rather than repairing a mistake.
    return QUrl::fromEncoded(url, QUrl::StrictMode);
}

QString QKErrorController::sendReportButtonTitle()
{
    if (reportMailAddress().isEmpty())
        return {};
    const QString maker = makerName();
    if (maker.isEmpty())
        return kitText(QStringLiteral("Send Report..."));
    return platform::stringWithFormat(kitText(QStringLiteral("Send to %@...")), maker);
}

QString QKErrorController::detailsForCopyItemAt(const QVariant& source, const QVariant& destination,
                                                const platform::Error* error)
{
    const QString sourcePath = pathOf(source);
    const QString destinationPath = pathOf(destination);
    // For /a/b/c.txt this is /a/b, worked out from the path alone, so the destination need not
    // exist.
    const QString folder = QFileInfo(destinationPath).path();
    // The eleven placeholders are filled in order: three for the source, four for the destination,
    // three for its folder and one for the error text, which is empty without an error. The
    // folder's flags matter because creating the destination needs write access there.
    return platform::stringWithFormat(
        QStringLiteral("%@:  %@ (%@)\n\n%@:  %@ (%@) (%@)\n\n%@:  %@ (%@)\n\n%@"), label("Source"), sourcePath,
        TAVOFileManager_Category::fileSystemFormatDescriptionOfItemAtPath(sourcePath), label("Destination"),
        destinationPath, TAVOFileManager_Category::fileSystemFormatDescriptionOfItemAtPath(destinationPath),
        accessFlags(destinationPath), label("Destination Folder"), folder, accessFlags(folder), errorText(error));
}

QString QKErrorController::detailsForMoveItemAt(const QVariant& source, const QVariant& destination,
                                                const platform::Error* error)
{
    return detailsForCopyItemAt(source, destination, error);
}

QString QKErrorController::detailsForItemAt(const QVariant& item, const platform::Error* error)
{
    const QString path = pathOf(item);
    return platform::stringWithFormat(QStringLiteral("%@:  %@ (%@)\n\n%@"), label("File"), path,
                                      TAVOFileManager_Category::fileSystemFormatDescriptionOfItemAtPath(path),
                                      errorText(error));
}
