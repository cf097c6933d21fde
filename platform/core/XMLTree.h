#pragma once
// A parsed XML document as a tree of nodes, the counterpart of the platform's XML tree: the document
// node holds the top-level nodes, an element its attributes and children, a text node its characters
// (character data included; whitespace-only text between elements is kept too). Comments and processing
// instructions are kept as nodes of their own kind, so an element lookup passes over them.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace platform {

class XMLTree {
public:
    enum class Kind { Document, Element, Text, Comment, ProcessingInstruction };

    XMLTree() = default;
    XMLTree(Kind kind, const QString& name, const QString& text = {}) : m_kind(kind), m_name(name), m_text(text) {}

    // The document's tree; on malformed XML an empty document and, when asked, the parser's message.
    static XMLTree treeWithData(const QByteArray& data, QString* errorMessage = nullptr);

    Kind kind() const { return m_kind; }
    bool isElement() const { return m_kind == Kind::Element; }
    // An element's or instruction's name; empty for the document and for text.
    QString name() const { return m_name; }
    // A text node's characters, a comment's text, an instruction's data.
    QString text() const { return m_text; }
    QVariantMap attributes() const { return m_attributes; }
    const QList<XMLTree>& children() const { return m_children; }

    void setAttributes(const QVariantMap& attributes) { m_attributes = attributes; }
    void appendChild(const XMLTree& child) { m_children.append(child); }

private:
    Kind m_kind = Kind::Document;
    QString m_name;
    QString m_text;
    QVariantMap m_attributes;
    QList<XMLTree> m_children;
};

} // namespace platform
