#pragma once
// Update feeds written in code: items with their fields, wrapped in a root element.
#include <QByteArray>
#include <QList>
#include <QPair>

using FeedFields = QList<QPair<QByteArray, QByteArray>>;

// An item element of the given kind; "message" is added as CDATA unless `withMessage` is false.
inline QByteArray feedItem(const QByteArray& version, const QByteArray& build, const FeedFields& more = {},
                           const QByteArray& kind = "updateItem", bool withMessage = true)
{
    QByteArray xml = "  <" + kind + ">\n    <version>" + version + "</version>\n    <bundleVersion>" + build
                     + "</bundleVersion>\n";
    if (withMessage)
        xml += "    <message><![CDATA[<h3>What's new in " + version + "</h3><ul><li>Faster builds</li>"
               "<li>Chapter images keep their colours</li></ul>]]></message>\n";
    for (const auto& [name, value] : more)
        xml += "    <" + name + ">" + value + "</" + name + ">\n";
    return xml + "  </" + kind + ">\n";
}

inline QByteArray feedDocument(const QList<QByteArray>& items, const QByteArray& extra = {})
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<updates>\n";
    for (const QByteArray& item : items)
        xml += item;
    return xml + extra + "</updates>\n";
}
