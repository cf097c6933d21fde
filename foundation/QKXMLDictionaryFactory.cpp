#include "foundation/QKXMLDictionaryFactory.h"

#include "foundation/QKLog.h"
#include "foundation/QKNSDataAdditions.h"

#include <QXmlStreamReader>

namespace {

// One open element: its dictionary, the text collected for it and whether any text other than white
// space has been seen.
struct OpenElement {
    QString name;
    QVariantMap dictionary;
    QString text;
    bool sawText = false;
};

// Stores `value` under `name`, turning a repeated name into an array in document order.
void store(QVariantMap& parent, const QString& name, const QVariant& value)
{
    auto it = parent.find(name);
    if (it == parent.end()) {
        parent.insert(name, value);
        return;
    }
    QVariantList list = it->typeId() == QMetaType::QVariantList ? it->toList() : QVariantList{*it};
    list.append(value);
    *it = list;
}

QVariantMap build(const QByteArray& data, const char* operation)
{
    QXmlStreamReader reader(data);
    QList<OpenElement> stack{OpenElement{}}; // the root holder
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            // Nested dictionaries are freed recursively: an unbounded depth would overflow the stack.
            if (stack.size() > QKXMLDictionaryFactory::kMaximumDepth) {
                reader.raiseError(QStringLiteral("Elements are nested more than %1 deep.").arg(QKXMLDictionaryFactory::kMaximumDepth));
                break;
            }
            stack.append(OpenElement{reader.name().toString(), {}, {}, false});
            break;
        case QXmlStreamReader::Characters: {
            OpenElement& current = stack.last();
            const QStringView text = reader.text();
            if (!current.sawText && text.trimmed().isEmpty())
                break;
            current.sawText = true;
            current.text += text;
            break;
        }
        case QXmlStreamReader::EndElement: {
            if (stack.size() < 2)
                break;
            OpenElement done = stack.takeLast();
            store(stack.last().dictionary, done.name,
                  done.sawText ? QVariant(done.text) : QVariant(done.dictionary));
            break;
        }
        default:
            break;
        }
    }
    if (reader.hasError())
        QKLog(QStringLiteral("parserError:  %@"), reader.errorString());
    // Elements left open by a broken document still count as far as they were built.
    while (stack.size() > 1) {
        OpenElement open = stack.takeLast();
        store(stack.last().dictionary, open.name, open.sawText ? QVariant(open.text) : QVariant(open.dictionary));
    }
    QKLog(QStringLiteral("%s DONE"), QString::fromLatin1(operation));
    return stack.first().dictionary;
}

} // namespace

QVariantMap QKXMLDictionaryFactory::dictionaryWithData(const QByteArray& data)
{
    return build(data, "+[QKXMLDictionaryFactory dictionaryWithData:]");
}

QVariantMap QKXMLDictionaryFactory::dictionaryWithContentsOfURL(const QUrl& url)
{
    const std::optional<QByteArray> data = QKNSDataAdditions::newDataWithContentsOfURL(url);
    if (!data)
        return {};
    return build(*data, "+[QKXMLDictionaryFactory dictionaryWithContentsOfURL:]");
}
