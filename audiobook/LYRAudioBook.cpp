/*
 * Holds an audiobook's own values: fills them from the user's defaults, reads and writes them as a
 * property list dictionary, prepares the cover and checks the files before a build. Opening goes
 * from initWithFilePath() through initWithDictionary() to readDictionary(), which loads the
 * chapters and then has readValues() pass the rest through the setters, so that their rules apply.
 * Some setters overwrite several fields, which makes the order of calls matter. Callers learn of a
 * failure by nullptr or false; the reasons go to the error controller or the log.
 */
#include "audiobook/LYRAudioBook.h"

#include "audiobook/LYRAudioBookChapter.h"
#include "audiobook/LYRAudioBookFile.h"
#include "audiobook/LYRAudioBookLoadScope.h"
#include "foundation/QKErrorController.h"
#include "foundation/QKLog.h"
#include "foundation/QKNSDateAdditions.h"
#include "platform/core/Bundle.h"
#include "platform/core/PropertyList.h"
#include "platform/core/PropertyValues.h"
#include "platform/core/StringFormat.h"
#include "platform/core/UserDefaultKeys.h"
#include "platform/core/UserDefaults.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QMutex>
#include <QPainter>
#include <cmath>
#include <limits>

namespace {

const QString kPropertyListName = QStringLiteral("Audiobook.plist");

// Notes a problem that does not stop the opening: the callers carry on after it, usually with the
// value the book already had.
void recordProblem(const QString& details)
{
    QKErrorController::addErrorNamed(QStringLiteral("unableToOpenProjectFile"), details);
}

using platform::boolValueOf;
using platform::doubleValueOf;
using platform::integerValueOf;

// The calendar year of a date number; components outside their ranges carry into the larger ones.
qint32 yearOfDateNumber(qint32 date)
{
    return QKNSDateAdditions::yearOfCommonEra(QKNSDateAdditions::dateWithDateNumber(date));
}

// Stops at the first type that has data, even if that data does not decode. A missing image and an
// unreadable one both come out as a null image.
QImage bundleImage(const QString& name)
{
    for (const QString& type : {QStringLiteral("png"), QStringLiteral("tiff"), QStringLiteral("jpg")}) {
        const QByteArray data = platform::Bundle::main().dataForResource(name, type, QStringLiteral("images"));
        if (!data.isEmpty())
            return QImage::fromData(data);
    }
    return QImage();
}

} // namespace

// --- Creation -----------------------------------------------------------------------------------------------

LYRAudioBook::LYRAudioBook()
    : m_title(QStringLiteral("Untitled Audiobook"))
    , m_author(QLatin1String(""))
    , m_genre(QStringLiteral("Audiobooks"))
    , m_narratedBy(QLatin1String(""))
    , m_copyright(QLatin1String(""))
    , m_description(QLatin1String(""))
    , m_comments(QLatin1String(""))
    , m_lyrics(QLatin1String(""))
    , m_encodedBy(QLatin1String(""))
    , m_encodedWith(defaultEncodedWith())
{
    // nullopt stands for the renaming options in the user's defaults.
    setChapterRenamingOptions(std::nullopt);
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    const QVariantMap options = defaults.dictionaryForKey(platform::UserDefaultKeys::projectOptions);
    // An option that is missing or is no integer counts as 0.
    auto optionInt = [&options](const char* key) { return qint32(integerValueOf(options.value(QLatin1String(key))).value_or(0)); };
    // The preset applies with the AAC encoder; the stored values below then win.
    setAudioPreset(optionInt("preset"));
    m_audioDataRate = optionInt("audioDataRate");
    m_audioChannels = optionInt("audioChannels");
    m_audioSampleRate = optionInt("audioSampleRate");
    m_audioPassthrough = boolValueOf(options.value(QStringLiteral("audioPassthrough"))).value_or(false);
    m_partsStyle = optionInt("partsStyle");
    if (!isOfferedPartsStyle(m_partsStyle)) {
        QKLog(QStringLiteral("The parts style %ld of the project options is not one this program offers; new books "
                             "take style 0."),
              qint64(m_partsStyle));
        m_partsStyle = 0;
    }
    m_partLength = doubleValueOf(options.value(QStringLiteral("partLength"))).value_or(0.0);
    m_audioFormat = AudioFormat(optionInt("audioFormat"));
    // Assigned directly, since setAudioEncoder() would apply the preset again and overwrite the
    // rate, channels and sample rate just read.
    m_audioEncoder = optionInt("audioEncoder");
    m_importingAudioDataRate = qint32(defaults.integerForKey(platform::UserDefaultKeys::importingAudioDataRate));
    m_importingAudioChannels = qint32(defaults.integerForKey(platform::UserDefaultKeys::importingAudioChannels));
    m_importingAudioSampleRate = qint32(defaults.integerForKey(platform::UserDefaultKeys::importingAudioSampleRate));
    m_importingAudioPreset = qint32(defaults.integerForKey(platform::UserDefaultKeys::importingAudioPreset));
    m_importingAudioEncoder = qint32(defaults.integerForKey(platform::UserDefaultKeys::importingAudioEncoder));
}

LYRAudioBook::~LYRAudioBook()
{
    // The load observer's callback captures `this`, so no registration may outlive the book.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

QString LYRAudioBook::defaultEncodedWith()
{
    return platform::UserDefaultKeys::encodedWithFormat();
}

std::shared_ptr<LYRAudioBook> LYRAudioBook::initWithFilePath(const QString& folder, const QString& resourcePath)
{
    const QString path = folder + QLatin1Char('/') + kPropertyListName;
    // A folder without the property list gives nullptr with no error recorded, unlike a list that
    // is there but cannot be read.
    if (folder.isEmpty() || !QFileInfo(path).isFile())
        return nullptr;
    platform::Error error;
    const QVariant dictionary = platform::PropertyList::readFile(path, &error);
    // Only logged here. The invalid value goes on to readDictionary(), whose type check records
    // the error for the user and makes the result nullptr.
    if (!dictionary.isValid())
        QKLog(QStringLiteral("Couldn't read %@:  %@"), path, error.localizedDescription());
    std::shared_ptr<LYRAudioBook> book = initWithDictionary(dictionary, resourcePath);
    if (book)
        book->setFilePath(folder);
    return book;
}

std::shared_ptr<LYRAudioBook> LYRAudioBook::initWithDictionary(const QVariant& dictionary, const QString& resourcePath)
{
    // The new book is already filled from the user's defaults, so values that the dictionary lacks
    // or has in the wrong type have something to fall back on.
    auto book = std::make_shared<LYRAudioBook>();
    if (!book->readDictionary(dictionary, resourcePath))
        return nullptr;
    return book;
}

bool LYRAudioBook::readDictionary(const QVariant& dictionary, const QString& resourcePath)
{
    if (dictionary.typeId() != QMetaType::QVariantMap) {
        QKErrorController::addErrorNamed(QStringLiteral("unableToOpenProjectFile"));
        return false;
    }
    const QVariantMap map = dictionary.toMap();
    const QVariant version = map.value(QStringLiteral("version"));
    // A list without a version is accepted, and one whose version is no number is read with a
    // recorded problem. A version above kPropertyListVersion is refused before any chapter is
    // read, so that an unknown format is not half loaded.
    if (version.isValid()) {
        const std::optional<qint64> number = integerValueOf(version);
        if (!number)
            recordProblem(QStringLiteral("The project's version is not a number; it is read as version 1."));
        else if (*number > kPropertyListVersion) {
            platform::NotificationCenter::defaultCenter().post(LYRAudioBookDocumentIsTooNewNotification, this);
            QKErrorController::addErrorNamed(QStringLiteral("projectFileVersionTooNew"));
            return false;
        }
    }
    auto& center = platform::NotificationCenter::defaultCenter();
    // Registered just for the chapter load and for this book as the sender, to pass its progress
    // on under the book's own notification. It is removed before the results are looked at, so
    // that each way out below leaves no observer behind.
    center.addObserver(this, LYRAudioBookChapterCollectionLoadPercentCompleteNotification,
                       static_cast<LYRAudioBookChapterCollection*>(this),
                       [this](const platform::Notification& n) { audioBookChapterCollectionLoadPercentCompleteNotification(n); });
    // Every load shares what it finds in each distinct file: the caller's, or one of its own.
    std::optional<LYRAudioBookLoadScope> ownLoad;
    // `ownLoad` lives until this function returns. After this line current() is not null, which
    // the question about cancelling below relies on.
    if (!LYRAudioBookLoadScope::current())
        ownLoad.emplace();
    const bool read = readChaptersFromDictionary(dictionary, resourcePath);
    center.removeObserver(this, LYRAudioBookChapterCollectionLoadPercentCompleteNotification);
    // Asked before `read` is looked at, so that a cancelled load does not leave an error saying
    // that the project could not be opened.
    if (LYRAudioBookLoadScope::current()->isCancelled())
        return false;
    if (!read) {
        QKErrorController::addErrorNamed(QStringLiteral("unableToOpenProjectFile"));
        return false;
    }
    // Comes last, so that a load that fails or is cancelled leaves the book's own values as the
    // constructor set them.
    readValues(map);
    return true;
}

void LYRAudioBook::readValues(const QVariantMap& map)
{
    auto wrongType = [](const QString& key) {
        recordProblem(QStringLiteral("The project's value for \"%1\" has the wrong type and was not read.").arg(key));
    };
    // An absent key passes in silence, while a value of another type is recorded; in both cases
    // the setter is not called and the book keeps what it had.
    auto readText = [&](const char* key, void (LYRAudioBook::*setter)(const QString&)) {
        const QString k = QLatin1String(key);
        const QVariant v = map.value(k);
        if (!v.isValid())
            return;
        if (v.typeId() != QMetaType::QString)
            return wrongType(k);
        (this->*setter)(v.toString());
    };
    auto readInteger = [&](const char* key) -> std::optional<qint32> {
        const QString k = QLatin1String(key);
        const QVariant v = map.value(k);
        if (!v.isValid())
            return std::nullopt;
        const std::optional<qint64> n = integerValueOf(v);
        // The range is tested before narrowing: 3000000000 does not fit a qint32 and would turn
        // negative. It is recorded like a value of the wrong type.
        if (!n || *n < std::numeric_limits<qint32>::min() || *n > std::numeric_limits<qint32>::max()) {
            wrongType(k);
            return std::nullopt;
        }
        return qint32(*n);
    };
    auto readInt = [&](const char* key, void (LYRAudioBook::*setter)(qint32)) {
        if (const std::optional<qint32> n = readInteger(key))
            (this->*setter)(*n);
    };

    readText("title", &LYRAudioBook::setTitle);
    readText("author", &LYRAudioBook::setAuthor);
    readText("genre", &LYRAudioBook::setGenre);
    readText("narratedBy", &LYRAudioBook::setNarratedBy);
    // The presence of "date" decides: when it is there but unreadable, "year" is not tried. A year
    // becomes its first of January, 1999 giving 1999 * 10000 + 101 = 19990101. The limit of 200000
    // keeps the result within a qint32, as 199999 gives 1999990101.
    if (map.contains(QStringLiteral("date"))) {
        readInt("date", &LYRAudioBook::setDate);
    } else if (const std::optional<qint32> year = readInteger("year")) {
        // A year of -1 is how a book without a date is written.
        setDate(*year > 0 && *year < 200000 ? *year * 10000 + 101 : -1);
    }
    readText("copyright", &LYRAudioBook::setCopyright);
    readText("description", &LYRAudioBook::setDescription);
    readText("comments", &LYRAudioBook::setComments);
    readText("lyrics", &LYRAudioBook::setLyrics);
    readText("encodedBy", &LYRAudioBook::setEncodedBy);
    readText("encodedWith", &LYRAudioBook::setEncodedWith);
    readInt("coverFrameStyle", &LYRAudioBook::setCoverFrameStyle);
    const QVariant imageValue = map.value(QStringLiteral("image"));
    if (imageValue.isValid()) {
        if (imageValue.typeId() != QMetaType::QByteArray) {
            wrongType(QStringLiteral("image"));
        } else {
            QByteArray bytes = imageValue.toByteArray();
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            // No format is named, so the reader finds it from the bytes; the cover need not be the
            // TIFF that asDictionary() writes.
            QImageReader reader(&buffer);
            const QImage cover = reader.read();
            if (cover.isNull())
                recordProblem(QStringLiteral("The project's cover image cannot be read; the book has no cover."));
            else
                setImage(cover);
        }
    }
    const QVariant renaming = map.value(platform::UserDefaultKeys::chapterRenamingOptions);
    if (renaming.isValid()) {
        if (renaming.typeId() != QMetaType::QVariantMap)
            wrongType(platform::UserDefaultKeys::chapterRenamingOptions);
        else
            setChapterRenamingOptions(renaming.toMap());
    }
    if (const std::optional<qint32> format = readInteger("audioFormat"))
        setAudioFormat(AudioFormat(*format));
    // The order counts from here to the passthrough value. The preset and the encoder each fill in
    // rate, channels, sample rate and passthrough from a table, and the stored values must replace
    // those. With preset 0, encoder 0 and a stored rate of 96000, the rate is first 128000 and
    // then 96000.
    readInt("preset", &LYRAudioBook::setAudioPreset);
    // Always: re-applies the preset for the stored encoder, AAC when none is stored.
    setAudioEncoder(readInteger("audioEncoder").value_or(0));
    readInt("audioDataRate", &LYRAudioBook::setAudioDataRate);
    readInt("audioChannels", &LYRAudioBook::setAudioChannels);
    readInt("audioSampleRate", &LYRAudioBook::setAudioSampleRate);
    const QVariant passthrough = map.value(QStringLiteral("audioPassthrough"));
    if (passthrough.isValid()) {
        if (const std::optional<bool> b = boolValueOf(passthrough))
            setAudioPassthrough(*b);
        else
            wrongType(QStringLiteral("audioPassthrough"));
    }
    if (const std::optional<qint32> style = readInteger("partsStyle")) {
        // Kept, such a style would give the build no parts at all.
        if (isOfferedPartsStyle(*style))
            setPartsStyle(*style);
        else
            recordProblem(QStringLiteral("The project's value for \"partsStyle\" is %1, which is not a way of cutting the "
                                         "book into parts that this program offers; the book is cut as a new book is "
                                         "(style %2).")
                              .arg(*style)
                              .arg(m_partsStyle));
    }
    const QVariant partLength = map.value(QStringLiteral("partLength"));
    if (partLength.isValid()) {
        // NaN and infinity are recorded like a wrong type. A finite value below 1.0 is passed on,
        // but setPartLength() logs it and keeps the former length.
        const std::optional<double> hours = doubleValueOf(partLength);
        if (hours && std::isfinite(*hours))
            setPartLength(*hours);
        else
            wrongType(QStringLiteral("partLength"));
    }
    readInt("importingAudioDataRate", &LYRAudioBook::setImportingAudioDataRate);
    readInt("importingAudioChannels", &LYRAudioBook::setImportingAudioChannels);
    readInt("importingAudioSampleRate", &LYRAudioBook::setImportingAudioSampleRate);
    readInt("importingAudioPreset", &LYRAudioBook::setImportingAudioPreset);
    readInt("importingAudioEncoder", &LYRAudioBook::setImportingAudioEncoder);
}

// --- Dictionary form ------------------------------------------------------------------------------------------

QVariantMap LYRAudioBook::asDictionary() const
{
    // The chapters' entries come first; insert() replaces an existing key, so the book's values
    // win if a key occurs in both.
    QVariantMap map = LYRAudioBookChapterCollection::asDictionary();
    map.insert(QStringLiteral("title"), m_title);
    map.insert(QStringLiteral("author"), m_author);
    map.insert(QStringLiteral("genre"), m_genre);
    map.insert(QStringLiteral("narratedBy"), m_narratedBy);
    map.insert(QStringLiteral("date"), qint64(m_date));
    // Derived from the date, with -1 for a book without one. readValues() looks at it only when
    // "date" is absent.
    map.insert(QStringLiteral("year"), qint64(m_date < 0 ? -1 : yearOfDateNumber(m_date)));
    map.insert(QStringLiteral("copyright"), m_copyright);
    map.insert(QStringLiteral("description"), m_description);
    map.insert(QStringLiteral("comments"), m_comments);
    map.insert(QStringLiteral("lyrics"), m_lyrics);
    map.insert(QStringLiteral("encodedBy"), m_encodedBy);
    map.insert(QStringLiteral("encodedWith"), m_encodedWith);
    if (!m_image.isNull()) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "tiff");
        // Qt's TIFF writer takes 1 as LZW, which loses nothing, so saving a book repeatedly does
        // not wear the cover down. If the encoding fails, the dictionary merely lacks the image
        // and the rest is still saved.
        writer.setCompression(1);
        if (writer.write(m_image))
            map.insert(QStringLiteral("image"), buffer.data());
        else
            QKLog(QStringLiteral("Couldn't encode the cover:  %@"), writer.errorString());
    }
    map.insert(QStringLiteral("chapterRenamingOptions"), m_chapterRenamingOptions);
    map.insert(QStringLiteral("coverFrameStyle"), qint64(m_coverFrameStyle));
    map.insert(QStringLiteral("version"), kPropertyListVersion);
    map.insert(QStringLiteral("audioFormat"), qint64(qToUnderlying(m_audioFormat)));
    map.insert(QStringLiteral("audioEncoder"), qint64(m_audioEncoder));
    map.insert(QStringLiteral("preset"), qint64(m_audioPreset));
    map.insert(QStringLiteral("audioDataRate"), qint64(m_audioDataRate));
    map.insert(QStringLiteral("audioChannels"), qint64(m_audioChannels));
    map.insert(QStringLiteral("audioSampleRate"), qint64(m_audioSampleRate));
    map.insert(QStringLiteral("audioPassthrough"), m_audioPassthrough);
    map.insert(QStringLiteral("partsStyle"), qint64(m_partsStyle));
    map.insert(QStringLiteral("partLength"), m_partLength);
    map.insert(QStringLiteral("importingAudioPreset"), qint64(m_importingAudioPreset));
    map.insert(QStringLiteral("importingAudioDataRate"), qint64(m_importingAudioDataRate));
    map.insert(QStringLiteral("importingAudioChannels"), qint64(m_importingAudioChannels));
    map.insert(QStringLiteral("importingAudioSampleRate"), qint64(m_importingAudioSampleRate));
    map.insert(QStringLiteral("importingAudioEncoder"), qint64(m_importingAudioEncoder));
    return map;
}

// --- Setters with rules ---------------------------------------------------------------------------------------

void LYRAudioBook::setTitle(const QString& title)
{
    // Only a null string brings the default title back; an empty one that is not null is kept as
    // an empty title.
    m_title = title.isNull() ? QStringLiteral("Untitled Audiobook") : title;
}

void LYRAudioBook::setChapterRenamingOptions(const std::optional<QVariantMap>& options)
{
    // An empty map is a choice of its own and is kept; only nullopt falls back on the user's
    // defaults.
    m_chapterRenamingOptions = options ? *options
                                       : platform::UserDefaults::standard().dictionaryForKey(
                                             platform::UserDefaultKeys::chapterRenamingOptions);
}

void LYRAudioBook::setAudioEncoder(qint32 encoder)
{
    m_audioEncoder = encoder;
    // The same preset means different values for each encoder, so the row is looked up again:
    // preset 10 gives 64000 for encoder 0 and 40000 for encoder 10. Rate, channels, sample rate
    // and passthrough set before this call are lost when a row matches.
    setAudioPreset(m_audioPreset);
}

void LYRAudioBook::setAudioPreset(qint32 preset)
{
    // Stored even when the table has no row for it, so that an unknown number survives reading and
    // writing.
    m_audioPreset = preset;
    struct Row {
        qint32 encoder, preset, dataRate, channels, sampleRate;
    };
    static constexpr Row rows[] = {
        {0, 0, 128000, 2, 44100}, {0, 10, 64000, 1, 32000}, {0, 20, 32000, 1, 22050},
        {10, 0, 80000, 2, 44100}, {10, 10, 40000, 1, 32000}, {10, 20, 20000, 1, 22050},
    };
    // A pair of encoder and preset without a row, such as preset 30, leaves rate, channels, sample
    // rate and passthrough as they were.
    for (const Row& row : rows) {
        if (row.encoder != m_audioEncoder || row.preset != preset)
            continue;
        m_audioDataRate = row.dataRate;
        m_audioChannels = row.channels;
        m_audioSampleRate = row.sampleRate;
        m_audioPassthrough = true;
        return;
    }
}

void LYRAudioBook::setPartLength(double hours)
{
    // Written as a negation so that NaN, for which every comparison is false, is refused as well.
    // A refused length leaves the old one in place.
    if (!(hours >= 1.0)) {
        QKLog(QStringLiteral("Part length must be 1.0 or greater."));
        return;
    }
    m_partLength = hours;
}

void LYRAudioBook::setCoverFrameStyle(qint32 style)
{
    // The processed image depends on the style and the cover alone, so an unchanged style needs no
    // new drawing.
    if (style == m_coverFrameStyle)
        return;
    m_coverFrameStyle = style;
    recacheProcessedImage();
}

// --- Cover ----------------------------------------------------------------------------------------------------

void LYRAudioBook::setImage(const QImage& source)
{
    // Cleared first, so that a null source or one without area removes the cover.
    m_image = QImage();
    if (!source.isNull() && source.width() > 0 && source.height() > 0) {
        const int longer = std::max(source.width(), source.height());
        QSize target = source.size();
        // Scales the longer side to the maximum and keeps the proportions: with a maximum of 1024,
        // 3000 x 2000 becomes 1024 x 682, the fraction being cut off. The lower bound of 1 matters
        // for very thin images, as 4000 x 2 would otherwise get a height of 0. Smaller covers keep
        // their size.
        if (longer > kMaximumCoverDimension) {
            // Multiplying before dividing keeps a side that fits exactly at exactly 1024.
            target = QSize(std::max(1, int(double(source.width()) * kMaximumCoverDimension / longer)),
                           std::max(1, int(double(source.height()) * kMaximumCoverDimension / longer)));
        }
        // Always re-rendered, so that the stored cover is one plain bitmap.
        m_image = LYRAudioBookChapter::renderedImage(source, target);
    }
    // The processed image is made from m_image and has to follow each change of it, including its
    // removal.
    recacheProcessedImage();
}

void LYRAudioBook::recacheProcessedImage()
{
    // Style 0 shows the cover as it is; with any other style, a book without a cover gets a null
    // image.
    if (m_coverFrameStyle == 0 || m_image.isNull()) {
        m_processedImage = m_coverFrameStyle == 0 ? m_image : QImage();
        return;
    }
    const int w = m_image.width();
    const int h = m_image.height();
    // Single-precision factors, as the display form has always been sized.
    const int r = int(double(h) * double(0.22f));
    const int c = int(double(h) * double(1.22f));
    QImage canvas(w, c, QImage::Format_ARGB32_Premultiplied);
    // The pixels of a new QImage are undefined, and the reflection below depends on the alpha
    // already in the canvas.
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The cover sits on top; the band of height r at the bottom holds the reflection.
    const int bandTop = c - r;
    // For a cover 1000 high, r is 219 and c is 1220, because 0.22f lies just below 0.22 and 1.22f
    // just above 1.22. The band then starts at 1001 and the cover at row 1, so rounding can leave
    // a transparent row at the top but never cuts the cover.
    painter.drawImage(QRect(0, bandTop - h, w, h), m_image);
    // A cover less than 5 pixels high has no band, as 4 * 0.22 is cut to 0.
    if (r > 0) {
        QLinearGradient shading(QPointF(0, bandTop), QPointF(0, c));
        shading.setColorAt(0.0, QColor::fromRgbF(0, 0, 0, 0.4f));
        shading.setColorAt(1.0, QColor::fromRgbF(0, 0, 0, 0));
        painter.fillRect(QRect(0, bandTop, w, r), shading);
        // The lowest r rows of the cover, upside down, keep only the shading's opacity.
        const QImage mirror = m_image.copy(0, h - r, w, r).mirrored(false, true);
        // SourceIn multiplies the mirrored pixels by the alpha already in the band and drops its
        // colour. The black of the shading therefore vanishes, and the reflection fades from 0.4
        // opacity at the seam to nothing at the bottom.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.drawImage(QRect(0, bandTop, w, r), mirror);
    }
    // Ended before the conversion, so that the painter is done with the canvas when it is read.
    painter.end();
    m_processedImage = canvas.convertToFormat(QImage::Format_ARGB32);
}

// Draws the overlay, and not the cover itself, on a transparent image of the cover's size. The
// result is null when the book has no cover or the overlay cannot be loaded.
QImage LYRAudioBook::bookFrameImage() const
{
    if (m_image.isNull())
        return QImage();
    QImage overlay = bundleImage(QStringLiteral("book_overlay"));
    if (overlay.isNull())
        return QImage();
    const QSize cover = m_image.size();
    // The overlay is only ever shrunk, with its proportions kept, and the height is looked at
    // first: one of 400 x 1200 over a 600 x 600 cover becomes 200 x 600.
    if (overlay.height() > cover.height()) {
        const double s = double(cover.height()) / overlay.height();
        overlay = LYRAudioBookChapter::renderedImage(overlay, QSize(std::max(1, int(overlay.width() * s)), cover.height()));
    } else if (overlay.width() > cover.width()) {
        const double s = double(cover.width()) / overlay.width();
        overlay = LYRAudioBookChapter::renderedImage(overlay, QSize(cover.width(), std::max(1, int(overlay.height() * s))));
    }
    const int ow = overlay.width(), oh = overlay.height();
    // The corners take a third of the overlay, rounded down, and the middle takes what is left. An
    // overlay 100 wide has corners of 33 and a middle of 34; on a cover 300 wide that middle is
    // stretched to 300 - 66 = 234.
    const int cw = ow / 3, ch = oh / 3;
    const int W = cover.width(), H = cover.height();
    QImage frame(cover, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Nine parts: fixed corners, edges stretched along their side, the centre over the rest.
    const int sx[3] = {0, cw, ow - cw}, sw[3] = {cw, ow - 2 * cw, cw};
    const int sy[3] = {0, ch, oh - ch}, sh[3] = {ch, oh - 2 * ch, ch};
    const int dx[3] = {0, cw, W - cw}, dw[3] = {cw, W - 2 * cw, cw};
    const int dy[3] = {0, ch, H - ch}, dh[3] = {ch, H - 2 * ch, ch};
    // Parts without area are passed over, such as the corners of an overlay less than 3 pixels
    // wide, where cw is 0.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            if (dw[col] > 0 && dh[row] > 0 && sw[col] > 0 && sh[row] > 0)
                painter.drawImage(QRect(dx[col], dy[row], dw[col], dh[row]), overlay,
                                  QRect(sx[col], sy[row], sw[col], sh[row]));
    painter.end();
    return frame.convertToFormat(QImage::Format_ARGB32);
}

// --- Build checks ---------------------------------------------------------------------------------------------

namespace {

// What keeps the file from the build, named as the user knows it: the file by the name it was added
// under, in its chapter (the copy inside the package is the program's own business; the log keeps its
// path). Nothing for a file that can be used. `there`: the file is in its place but cannot be used, and
// is not to be put back.
std::optional<QString> missingFileLine(const LYRAudioBookFile& file, bool& there)
{
    const QString path = file.absoluteFilePath();
    LYRAudioBookFile::MissingReason reason = file.missingReason();
    // A file gone since the project was opened.
    if (reason == LYRAudioBookFile::MissingReason::None && !path.isEmpty() && !QFileInfo::exists(path))
        reason = LYRAudioBookFile::MissingReason::DoesNotExist;
    const char* text = nullptr;
    // Given a value on each way out, so the caller need not rely on what it passed in.
    there = false;
    switch (reason) {
    case LYRAudioBookFile::MissingReason::None:
        return std::nullopt;
    case LYRAudioBookFile::MissingReason::DoesNotExist:
        text = "The File \"%@\" in the Chapter \"%@\" no longer exists.";
        break;
    case LYRAudioBookFile::MissingReason::CannotOpen:
        text = "The File \"%@\" in the Chapter \"%@\" can no longer be opened.";
        // A file that could not be opened and has since gone from its place counts as one to put
        // back, although its line still says that it can no longer be opened.
        there = !path.isEmpty() && QFileInfo::exists(path);
        break;
    case LYRAudioBookFile::MissingReason::OutsidePackage:
        text = "The File \"%@\" in the Chapter \"%@\" leads outside the project and is not used.";
        break;
    }
    const QString chapter = file.parent() ? file.parent()->name() : QString();
    // The text is translated before the names are filled in, because the untranslated text is the
    // key for the lookup.
    QString line = platform::stringWithFormat(platform::Bundle::main().localizedString(QString::fromLatin1(text)), file.name(), chapter);
    // What is wrong with a file that is there, when opening it could tell.
    if (reason == LYRAudioBookFile::MissingReason::CannotOpen && !file.missingDetail().simplified().isEmpty())
        line += QLatin1Char(' ') + file.missingDetail().simplified();
    QKLog(QStringLiteral("Missing before building:  %@"), path.isEmpty() ? file.filePath() : path);
    // Stays one line per file as far as the added detail goes: simplified() has turned line breaks
    // in it into spaces, and the callers join the lines with newlines.
    return line;
}

// The build's error where some of the files are there but cannot be used (`all`: every one of them).
void addUnusableFilesError(const QStringList& lines, bool all)
{
    // Starts from the predefined error, so that its other entries are kept, and replaces name,
    // title, message and details. Without a predefined error these four are all there is.
    QVariantMap values = QKErrorController::errorNamed(QStringLiteral("audiobookFilesMissing")).value_or(QVariantMap());
    values.insert(QStringLiteral("name"), QStringLiteral("audiobookFilesMissing"));
    values.insert(QStringLiteral("title"),
                  all ? QCoreApplication::translate("LYRAudioBook", "The audiobook cannot be built while files cannot be used")
                      : QCoreApplication::translate("LYRAudioBook", "The audiobook cannot be built while files are missing or cannot be used"));
    values.insert(QStringLiteral("message"),
                  all ? QCoreApplication::translate("LYRAudioBook",
                            "They are in the project package, but they cannot be used as audio, for the reason given beside "
                            "each. Replace them with files that can be used, or remove them from the project, and build again.")
                      : QCoreApplication::translate("LYRAudioBook",
                            "Put the files that no longer exist back. The others are in the project package but cannot be "
                            "used as audio, for the reason given beside each: replace them with files that can be used. Or "
                            "remove them from the project, and build again."));
    values.insert(QStringLiteral("details"), lines.join(QLatin1Char('\n')));
    QKErrorController::addErrors({QKErrorItem::make(values)});
}

} // namespace

bool LYRAudioBook::checkFilesBeforeBuild() const
{
    QStringList lines;
    qsizetype there = 0;
    // Goes through all files instead of stopping at the first bad one, so that the user sees the
    // whole list at once.
    for (const LYRAudioBookFilePtr& file : allFiles()) {
        bool inPlace = false;
        if (const std::optional<QString> line = missingFileLine(*file, inPlace)) {
            lines.append(*line);
            there += inPlace ? 1 : 0;
        }
    }
    if (lines.isEmpty())
        return true;
    // With three lines, `there` at 0 gives the predefined error for missing files, 1 or 2 the text
    // for a mixture, and 3 the text for files that are all in place but unusable.
    if (there == 0)
        QKErrorController::addErrorNamed(QStringLiteral("audiobookFilesMissing"), lines.join(QLatin1Char('\n')));
    else
        addUnusableFilesError(lines, there == lines.size());
    return false;
}

// --- Load progress and class operations -----------------------------------------------------------------------

void LYRAudioBook::audioBookChapterCollectionLoadPercentCompleteNotification(const platform::Notification& notification)
{
    // Translates the collection's notification into the book's own, so that observers of the book
    // need not know the collection's keys. A percentage that is missing is passed on as 0.
    QVariantMap info{{LYRAudioBookLoadPercentComplete,
                      notification.userInfo.value(LYRAudioBookChapterCollectionLoadPercentComplete).toDouble()}};
    const QVariant current = notification.userInfo.value(LYRAudioBookChapterCollectionLoadCurrentFile);
    // The current file is included only when the collection named one; observers must expect the
    // key to be absent.
    if (current.isValid())
        info.insert(LYRAudioBookLoadCurrentFile, current.toString());
    platform::NotificationCenter::defaultCenter().post(LYRAudioBookLoadPercentCompleteNotification, this, info);
}

QVariant LYRAudioBook::passthroughSettings()
{
    static QMutex mutex;
    static QVariant cached;
    // Guards both the first load and the copy that is returned, as calls may come from several
    // threads.
    QMutexLocker lock(&mutex);
    // The list is read once and then kept. If the resource or its entry is missing, `cached` stays
    // invalid and the next call tries again.
    if (!cached.isValid()) {
        const QByteArray data = platform::Bundle::main().dataForResource(QStringLiteral("data"), QStringLiteral("plist"));
        if (!data.isEmpty())
            cached = platform::PropertyList::fromData(data).toMap().value(QStringLiteral("data2"));
    }
    return cached;
}

QImage LYRAudioBook::emptyChapterImage()
{
    return bundleImage(QStringLiteral("emptychapter"));
}
