/*
 * Turns the bytes of an update feed into a small tree of elements and picks from it the update to
 * offer. parse() checks and reads the XML; chooseUpdateItem() then gathers the item elements meant
 * for this kind of installation, turns them into maps of texts, drops those whose numbers cannot
 * be read, sorts the rest newest first and stops at the first that applies and is newer. The
 * numeric steps convert and compare without checking, so they rely on unreadablePart() having
 * passed an item beforehand.
 */
#include "shell/QKUpdateCheckFeed.h"

#include "foundation/QKComboBoxCellAdditions.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>

// Looks at direct children and compares names with case. The pointer leads into this element's own
// list, so it holds just as long as the element lives and its children are left unchanged.
const QKUpdateFeedElement* QKUpdateFeedElement::firstChildNamed(const QString& childName) const
{
    for (const QKUpdateFeedElement& child : children)
        if (child.name == childName)
            return &child;
    return nullptr;
}

namespace QKUpdateCheckFeed {

namespace {

QString describeReaderError(const QXmlStreamReader& reader)
{
    if (reader.error() == QXmlStreamReader::PrematureEndOfDocumentError)
        return QStringLiteral("The update information was cut short: the document ends before it is complete.");
    return QStringLiteral("The update information is not valid XML (line %1, column %2: %3).")
        .arg(reader.lineNumber())
        .arg(reader.columnNumber())
        .arg(reader.errorString());
}

} // namespace

std::optional<QKUpdateFeedElement> parse(const QByteArray& data, QString* failure)
{
    auto fail = [failure](const QString& why) -> std::optional<QKUpdateFeedElement> {
        if (failure)
            *failure = why;
        return std::nullopt;
    };
    if (data.trimmed().isEmpty())
        return fail(QStringLiteral("The update information is empty."));

    QXmlStreamReader reader(data);
    QKUpdateFeedElement root;
    // The number of elements open at this point: 1 inside the root, 2 inside one of its children,
    // 3 inside a grandchild. Deeper elements are counted but not stored.
    int depth = 0;
    bool sawRoot = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            if (!reader.entityDeclarations().isEmpty())
                return fail(QStringLiteral("The update information declares entities, which are not accepted."));
            break;
        case QXmlStreamReader::EntityReference:
            return fail(QStringLiteral("The update information refers to an entity (“%1”), which is not accepted.")
                            .arg(reader.name().toString()));
        case QXmlStreamReader::StartElement: {
            ++depth;
            QKUpdateFeedElement element{reader.qualifiedName().toString(), {}, {}};
            if (depth == 1) {
                root = std::move(element);
                sawRoot = true;
            } else if (depth == 2) {
                root.children.append(std::move(element));
            } else if (depth == 3) {
                root.children.last().children.append(std::move(element));
            }
            break;
        }
        case QXmlStreamReader::Characters:
            // The last child appended is the one being read, so at these depths there is an
            // element to take the text. For a message at depth 3 holding a, a bold c and then d,
            // the pieces go to both the message and its item as acd. Text directly in the root is
            // dropped.
            if (depth >= 2)
                root.children.last().text += reader.text();
            if (depth >= 3)
                root.children.last().children.last().text += reader.text();
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    // atEnd() also turns true on an error, so a broken document leaves the loop with a half-built
    // tree; without this test it would be returned as whole.
    if (reader.hasError())
        return fail(describeReaderError(reader));
    if (!sawRoot)
        return fail(QStringLiteral("The update information holds no document element."));
    return root;
}

QKUpdateItem updateItemFromElement(const QKUpdateFeedElement& element)
{
    QKUpdateItem item;
    // Trimming lets a number written on a line of its own pass the readability tests. An empty
    // child still gets its key, so an empty maximumVersion makes the item unreadable instead of
    // leaving it unbounded.
    for (const QKUpdateFeedElement& child : element.children)
        item.insert(child.name, child.name == QLatin1String("message") ? child.text : child.text.trimmed());
    return item;
}

bool isReadableVersion(const QString& text)
{
    // Each run is bounded by a separator, so that matching never backtracks.
    static const QRegularExpression pattern(QStringLiteral("^[0-9][0-9A-Za-z]*(?:[.-][0-9A-Za-z]+)*$"));
    // Numbers longer than 18 digits would not fit the comparison's 64-bit integers.
    static const QRegularExpression tooLong(QStringLiteral("[0-9]{19}"));
    return text.size() <= 64 && pattern.match(text).hasMatch() && !tooLong.match(text).hasMatch();
}

// Eighteen digits at most stay below the 64-bit limit of about 9.2 × 10^18, so bundleNumber()
// cannot overflow on a text that passed here. Signs and dots are refused.
bool isReadableBundleVersion(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{1,18}$"));
    return pattern.match(text).hasMatch();
}

QString feedMoreInfoURL(const QKUpdateFeedElement& root)
{
    const QKUpdateFeedElement* element = root.firstChildNamed(QStringLiteral("moreInfoURL"));
    return element ? element->text.trimmed() : QString();
}

namespace {

const QStringList kVersionKeys{QStringLiteral("version"), QStringLiteral("minimumSystemVersion"),
                               QStringLiteral("maximumSystemVersion"), QStringLiteral("minimumVersion"),
                               QStringLiteral("maximumVersion")};
const QStringList kBundleVersionKeys{QStringLiteral("bundleVersion"), QStringLiteral("minimumBundleVersion"),
                                     QStringLiteral("maximumBundleVersion")};

// Why the item cannot be judged; empty when every version, build number and bound in it can be read.
QString unreadablePart(const QKUpdateItem& item)
{
    for (const QString& key : kVersionKeys)
        if (item.contains(key) && !isReadableVersion(item.value(key)))
            return QStringLiteral("%1 “%2”").arg(key, item.value(key).left(64));
    for (const QString& key : kBundleVersionKeys)
        if (item.contains(key) && !isReadableBundleVersion(item.value(key)))
            return QStringLiteral("%1 “%2”").arg(key, item.value(key).left(64));
    return {};
}

// A missing key gives 0, so callers must ask contains() first wherever 0 would mislead: a missing
// maximumBundleVersion read as 0 would shut out every installation with a positive build.
qint64 bundleNumber(const QKUpdateItem& item, const QString& key)
{
    return item.value(key).toLongLong();
}

bool appliesTo(const QKUpdateItem& item, const Installation& installed)
{
    using QKComboBoxCellAdditions::compareToVersionString;
    // Both bounds are inclusive: with a minimum of 10.13, a system at 10.13 compares as 0 and
    // stays in, while 10.12 gives -1 and is out. A missing bound does not limit.
    auto outside = [&item](const QString& value, const QString& minimumKey, const QString& maximumKey) {
        return (item.contains(minimumKey) && compareToVersionString(value, item.value(minimumKey)) == -1)
            || (item.contains(maximumKey) && compareToVersionString(value, item.value(maximumKey)) == 1);
    };
    if (outside(installed.systemVersion, QStringLiteral("minimumSystemVersion"), QStringLiteral("maximumSystemVersion")))
        return false;
    if (outside(installed.version, QStringLiteral("minimumVersion"), QStringLiteral("maximumVersion")))
        return false;
    if (item.contains(QStringLiteral("minimumBundleVersion"))
        && installed.bundleVersion < bundleNumber(item, QStringLiteral("minimumBundleVersion")))
        return false;
    if (item.contains(QStringLiteral("maximumBundleVersion"))
        && installed.bundleVersion > bundleNumber(item, QStringLiteral("maximumBundleVersion")))
        return false;
    return true;
}

bool isNewerThanInstalled(const QKUpdateItem& item, const Installation& installed)
{
    // The build number decides only between equal versions. Over an installed 2.1 (100), an item
    // 2.1 (105) is newer, while 2.0 (900) is not.
    const qint64 order = QKComboBoxCellAdditions::compareToVersionString(installed.version, item.value(QStringLiteral("version")));
    return order == -1 || (order == 0 && installed.bundleVersion < bundleNumber(item, QStringLiteral("bundleVersion")));
}

bool isSkipped(const QKUpdateItem& item, const Installation& installed)
{
    // The version is looked up by its exact text and builds are compared as texts too, so a skip
    // covers one build: with 105 skipped under 2.1, build 107 of 2.1 does not count as skipped.
    const QVariantList builds = installed.skippedVersions.value(item.value(QStringLiteral("version"))).toList();
    return std::any_of(builds.cbegin(), builds.cend(), [&item](const QVariant& build) {
        return build.toString() == item.value(QStringLiteral("bundleVersion"));
    });
}

} // namespace

Choice chooseUpdateItem(const QKUpdateFeedElement& root, const Installation& installed)
{
    const bool takeReleased = !installed.userPurchasedFromAppStore || installed.optionKeyDown;
    const bool takeAppStore = installed.userPurchasedFromAppStore || installed.optionKeyDown;
    QList<const QKUpdateFeedElement*> elements;
    auto collect = [&](const QString& name) {
        for (const QKUpdateFeedElement& child : root.children)
            if (child.name == name)
                elements.append(&child);
    };
    if (takeReleased)
        collect(QStringLiteral("updateItem"));
    collect(QStringLiteral("preReleaseUpdateItem"));
    if (takeAppStore)
        collect(QStringLiteral("appStoreUpdateItem"));

    Choice choice;
    QList<QKUpdateItem> items;
    for (const QKUpdateFeedElement* element : std::as_const(elements)) {
        QKUpdateItem item = updateItemFromElement(*element);
        // One unreadable text rules out just its own item, and it is reported even when another
        // item is chosen.
        const QString unreadable = unreadablePart(item);
        if (!unreadable.isEmpty()) {
            choice.unreadable.append(unreadable);
            continue;
        }
        // An item without either number can never be offered; leaving it out keeps the ordering strict.
        if (item.contains(QStringLiteral("version")) && item.contains(QStringLiteral("bundleVersion")))
            items.append(std::move(item));
    }
    // Newest first, by version and then build: 2.1 (5), 2.0 (9), 2.1 (7) become 2.1 (7), 2.1 (5),
    // 2.0 (9). Items equal in both keep the order of gathering, so an updateItem comes before a
    // preReleaseUpdateItem.
    std::stable_sort(items.begin(), items.end(), [](const QKUpdateItem& a, const QKUpdateItem& b) {
        const qint64 order = QKComboBoxCellAdditions::compareToVersionString(a.value(QStringLiteral("version")),
                                                                             b.value(QStringLiteral("version")));
        if (order != 0)
            return order > 0;
        return bundleNumber(a, QStringLiteral("bundleVersion")) > bundleNumber(b, QStringLiteral("bundleVersion"));
    });
    for (const QKUpdateItem& item : std::as_const(items)) {
        if (!item.contains(QStringLiteral("message")) || !appliesTo(item, installed) || !isNewerThanInstalled(item, installed))
            continue;
        // The loop ends below even when the item was skipped: with 2.0 installed and 2.2 skipped,
        // an applicable 2.1 further down is not offered instead. Items turned down by the test
        // above, those without a message included, let the search go on.
        if (!(installed.skipSkippedVersions && isSkipped(item, installed)))
            choice.item = item;
        break;
    }
    return choice;
}

} // namespace QKUpdateCheckFeed
