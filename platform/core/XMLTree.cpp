/*
 * Builds a tree from XML in one pass of a streaming reader, with a list of open nodes serving as a
 * stack. For <a><b/>x</a> the stack grows to document, a, b; then b is appended to a, the text x
 * follows it, and a finally joins the document.
 */
#include "platform/core/XMLTree.h"

#include <QXmlStreamReader>

namespace platform {

XMLTree XMLTree::treeWithData(const QByteArray& data, QString* errorMessage)
{
    if (errorMessage)
        errorMessage->clear();
    QXmlStreamReader reader(data);
    // The open nodes, the document first; a finished node is appended to its parent.
    QList<XMLTree> open{XMLTree()};
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            XMLTree element(Kind::Element, reader.qualifiedName().toString());
            QVariantMap attributes;
            for (const QXmlStreamAttribute& attribute : reader.attributes())
                attributes.insert(attribute.qualifiedName().toString(), attribute.value().toString());
            element.setAttributes(attributes);
            open.append(element);
            break;
        }
        case QXmlStreamReader::EndElement: {
            // appendChild stores a copy, so an element can join its parent only when it is
            // complete. The document itself is never taken off, since the reader reports
            // mismatched end tags as errors.
            const XMLTree done = open.takeLast();
            open.last().appendChild(done);
            break;
        }
        case QXmlStreamReader::Characters:
            open.last().appendChild(XMLTree(Kind::Text, QString(), reader.text().toString()));
            break;
        case QXmlStreamReader::Comment:
            open.last().appendChild(XMLTree(Kind::Comment, QString(), reader.text().toString()));
            break;
        case QXmlStreamReader::ProcessingInstruction:
            open.last().appendChild(XMLTree(Kind::ProcessingInstruction, reader.processingInstructionTarget().toString(),
                                            reader.processingInstructionData().toString()));
            break;
        default:
            break;
        }
    }
    // An error may come after many nodes were built; that partial tree is discarded.
    if (reader.hasError()) {
        if (errorMessage)
            *errorMessage = reader.errorString();
        return XMLTree();
    }
    return open.first();
}

} // namespace platform
