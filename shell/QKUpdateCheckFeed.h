#pragma once
// The update feed: its XML read into a small element tree, and the choice of the newest update that
// applies to the running system and the installed copy. Free of widgets and of shared state, so that the
// worker thread can read a feed and tests can feed the choice directly.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// One element of the feed. Only the three levels the feed uses are kept (the root, its children, their
// children); `text` is the element's string value, all the text inside it, deeper elements included.
struct QKUpdateFeedElement {
    QString name;
    QString text;
    QList<QKUpdateFeedElement> children;

    // The first child of that name; null when there is none.
    const QKUpdateFeedElement* firstChildNamed(const QString& name) const;
};

// An update: the item element's child names mapped to their texts (a later child of the same name
// replaces an earlier one); texts other than "message" without surrounding white space.
using QKUpdateItem = QMap<QString, QString>;

namespace QKUpdateCheckFeed {

// The root element of the document, or std::nullopt with `failure` saying, for a person, what is wrong:
// empty, not well-formed, cut short, or declaring entities (refused: a feed has no use for them, and
// their expansion is a way to swell a small document).
std::optional<QKUpdateFeedElement> parse(const QByteArray& data, QString* failure = nullptr);

QKUpdateItem updateItemFromElement(const QKUpdateFeedElement& element);

// Whether a text can be compared as a version ("2.1", "10.15.7", "2.0b2", "3.0-rc1") or a build number
// (whole digits).
bool isReadableVersion(const QString& text);
bool isReadableBundleVersion(const QString& text);

struct Installation {
    QString version = QStringLiteral("0"); // CFBundleShortVersionString
    qint64 bundleVersion = 0;               // CFBundleVersion
    QString systemVersion;                  // the running system's version text
    bool userPurchasedFromAppStore = false;
    bool optionKeyDown = false;             // takes both kinds of released items
    bool skipSkippedVersions = false;
    QVariantMap skippedVersions;            // version → list of skipped bundle versions
};

struct Choice {
    std::optional<QKUpdateItem> item;
    // The items passed over because a version, build number or bound in them cannot be read, each
    // described for a person ("version “banana”").
    QStringList unreadable;
};

// The newest item that applies and is newer than the installation; none when the newest such item is
// one that the user skipped (and skipped ones are to be left out).
Choice chooseUpdateItem(const QKUpdateFeedElement& root, const Installation& installation);

// The text of the feed's first top-level "moreInfoURL" element; empty when there is none.
QString feedMoreInfoURL(const QKUpdateFeedElement& root);

} // namespace QKUpdateCheckFeed
