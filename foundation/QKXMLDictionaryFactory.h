#pragma once
// Turns a simple XML document into nested dictionaries: each element a dictionary under its name in
// its parent (repeated names become an array), an element with text the text itself. Attributes and
// namespaces are ignored. An element that mixes text with child elements becomes its own text (the
// pieces directly inside it, joined in document order); its child elements are dropped.
#include <QByteArray>
#include <QUrl>
#include <QVariantMap>

class QKXMLDictionaryFactory {
public:
    // Deeper elements end the parse as an error (the platform's XML parser stops at the same depth).
    static constexpr qsizetype kMaximumDepth = 256;

    // The dictionary of the document at the URL (a file or a network address); what was built so far
    // when the document cannot be read or parsed to its end.
    static QVariantMap dictionaryWithContentsOfURL(const QUrl& url);
    // The dictionary of the document; on a parse error logs "parserError:  …" and answers what was
    // built up to the error.
    static QVariantMap dictionaryWithData(const QByteArray& data);
};
