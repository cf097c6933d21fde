/*
 * Inspects property-list data before a parser sees it and answers a reason to refuse it, or
 * nothing. The binary check validates the trailer first, because the later reads of offsets and
 * references rely on it, and then walks the object graph with its own stack instead of recursion.
 * The XML check is one forward scan over the markup that counts open elements. Neither builds
 * values or judges the content of leaves, and their working state is local to the call.
 */
#include "platform/core/PropertyListShape.h"

#include <cctype>
#include <vector>

namespace platform::PropertyListShape {

namespace {

// The layout of a binary property list: objects, then the table of their offsets, then a 32-byte
// trailer (6 unused bytes, offset size, reference size, object count, top object, table offset).
struct BinaryLayout {
    // Borrowed from the caller's byte array, which must outlive the layout.
    const uchar* bytes = nullptr;
    quint64 offsetSize = 0;
    quint64 referenceSize = 0;
    quint64 objectCount = 0;
    quint64 topObject = 0;
    quint64 tableOffset = 0;
};

// Takes at most 8 bytes, most significant first: 01 02 gives 1 * 256 + 2 = 258. It checks no
// bounds, so the caller must know that the bytes are there.
quint64 readBigEndian(const uchar* p, quint64 size)
{
    quint64 value = 0;
    for (quint64 i = 0; i < size; ++i)
        value = (value << 8) | p[i];
    return value;
}

// Whether the object is an array, set or dictionary, where its references start and how many it
// holds; false when the object's header does not fit before the offset table.
struct References {
    bool container = false;
    quint64 start = 0;
    // Counts references and not entries: a dictionary with 3 entries has 6, its keys and its
    // values.
    quint64 count = 0;
};

// Needs a layout that passed the trailer checks and an object number below objectCount, as the
// offset table is read without a further check. For a leaf the answer is true with container false
// and no references; only its offset has been checked then.
bool referencesOf(const BinaryLayout& layout, quint64 object, References* references)
{
    *references = References();
    const quint64 offset = readBigEndian(layout.bytes + layout.tableOffset + object * layout.offsetSize, layout.offsetSize);
    // Objects lie between the 8-byte file header and the offset table.
    if (offset < 8 || offset >= layout.tableOffset)
        return false;
    const uchar marker = layout.bytes[offset];
    const int type = marker >> 4;
    // 0xA array, 0xB ordered set, 0xC set, 0xD dictionary (keys, then values).
    if (type < 0xA || type > 0xD)
        return true;
    references->container = true;
    quint64 position = offset + 1;
    quint64 entries = marker & 0x0F;
    // A low half of 15 means that the count follows as an integer object, whose own low half n
    // stands for 2^n bytes. For D F, then 10 14 (hex), size is 1 and entries 20, so the dictionary
    // holds 40 references.
    if (entries == 0x0F) {
        if (position >= layout.tableOffset || (layout.bytes[position] >> 4) != 0x1)
            return false;
        const quint64 size = quint64(1) << (layout.bytes[position] & 0x0F);
        if (size > 8 || position + 1 + size > layout.tableOffset)
            return false;
        entries = readBigEndian(layout.bytes + position + 1, size);
        position += 1 + size;
    }
    const quint64 perEntry = type == 0xD ? 2 : 1;
    // Divides the room left instead of multiplying the count, which could overflow. position is at
    // most tableOffset here, so the subtraction cannot wrap.
    if (entries > (layout.tableOffset - position) / layout.referenceSize / perEntry)
        return false;
    references->start = position;
    references->count = entries * perEntry;
    return true;
}

} // namespace

std::optional<QString> refusalOfBinary(const QByteArray& data)
{
    const auto malformed = [] { return QStringLiteral("The binary property list is malformed."); };
    // An 8-byte header and the 32-byte trailer are the least there can be; the trailer pointer
    // below needs them.
    if (data.size() < 8 + 32)
        return malformed();
    BinaryLayout layout;
    layout.bytes = reinterpret_cast<const uchar*>(data.constData());
    const quint64 size = quint64(data.size());
    const uchar* trailer = layout.bytes + size - 32;
    layout.offsetSize = trailer[6];
    layout.referenceSize = trailer[7];
    layout.objectCount = readBigEndian(trailer + 8, 8);
    layout.topObject = readBigEndian(trailer + 16, 8);
    layout.tableOffset = readBigEndian(trailer + 24, 8);
    // The order counts: tableOffset is known to lie before the trailer when the last test
    // subtracts it, and offsetSize is not zero when that test divides. Together they put the whole
    // offset table inside the data and keep the vectors below from having more elements than the
    // data has bytes.
    if (layout.offsetSize < 1 || layout.offsetSize > 8 || layout.referenceSize < 1 || layout.referenceSize > 8
        || layout.objectCount == 0 || layout.topObject >= layout.objectCount || layout.tableOffset < 8
        || layout.tableOffset >= size - 32 || layout.objectCount > (size - 32 - layout.tableOffset) / layout.offsetSize)
        return malformed();

    // Depth-first over the object graph with an explicit stack; each object is measured once (its
    // nesting depth and how many values it expands to), and meeting an object still being measured
    // is a reference to itself.
    enum : uchar { Unvisited, Open, Measured };
    std::vector<uchar> state(layout.objectCount, Unvisited);
    std::vector<quint16> depth(layout.objectCount, 0);
    std::vector<quint64> values(layout.objectCount, 0);
    struct Frame {
        quint64 object, start, count, next = 0;
        quint16 deepestChild = 0;
        quint64 childValues = 0;
    };
    std::vector<Frame> stack;
    // Stops at one above the limit, so sums cannot overflow and "too many" stays recognisable.
    // Shared objects make totals grow fast: a leaf counts 1, an array naming it twice 3, and an
    // array naming that one twice 7.
    const auto addValues = [](quint64 a, quint64 b) { return std::min(a + b, kMaximumValues + 1); };

    References references;
    if (!referencesOf(layout, layout.topObject, &references))
        return malformed();
    state[layout.topObject] = Open;
    // A top object that is a leaf gets a frame too; with no references it is finished on the first
    // turn and counts as one value.
    stack.push_back({layout.topObject, references.start, references.count});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.count) {
            // Copied out because pop_back ends the life of the frame that the reference points to.
            const quint64 object = frame.object;
            depth[object] = quint16(frame.deepestChild + 1);
            values[object] = addValues(frame.childValues, 1);
            state[object] = Measured;
            stack.pop_back();
            if (!stack.empty()) {
                stack.back().deepestChild = std::max(stack.back().deepestChild, depth[object]);
                // The finished container is added to its parent here, since the parent's own turn
                // ended when the child was pushed.
                stack.back().childValues = addValues(stack.back().childValues, values[object]);
            }
            continue;
        }
        const quint64 child =
            readBigEndian(layout.bytes + frame.start + frame.next * layout.referenceSize, layout.referenceSize);
        // Advanced before any push, which may move the frames in memory and leave this reference
        // dangling. The parent then resumes at its next child.
        ++frame.next;
        if (child >= layout.objectCount)
            return malformed();
        // Open objects are those on the stack, so this child is one of its own ancestors; an array
        // 0 that lists object 0 ends here at once.
        if (state[child] == Open)
            return QStringLiteral("The binary property list refers to itself.");
        if (state[child] == Unvisited) {
            if (!referencesOf(layout, child, &references))
                return malformed();
            if (references.container) {
                if (stack.size() >= size_t(kMaximumDepth))
                    return QStringLiteral("The property list is nested more than %1 levels deep.").arg(kMaximumDepth);
                state[child] = Open;
                stack.push_back({child, references.start, references.count});
                continue;
            }
            state[child] = Measured;
            values[child] = 1;
        }
        // Reached for leaves and for containers measured earlier, whose stored total is added
        // again without walking them again.
        Frame& parent = stack.back();
        parent.deepestChild = std::max(parent.deepestChild, depth[child]);
        parent.childValues = addValues(parent.childValues, values[child]);
    }
    if (values[layout.topObject] > kMaximumValues)
        return QStringLiteral("The property list would expand to more than %1 values.").arg(kMaximumValues);
    return std::nullopt;
}

// Recognises just enough markup to count nesting and does not check that tags match; an answer of
// nothing says only that the nesting is within the limit as counted here.
std::optional<QString> refusalOfXml(const QByteArray& data)
{
    // At most kMaximumDepth arrays and dictionaries, and no other element nesting beyond the plist
    // element and a leaf around them.
    const qsizetype size = data.size();
    int level = 0;
    int containers = 0;
    qsizetype i = 0;
    // Answers the position after the end mark, or the size of the data when the mark is missing,
    // which ends the scan.
    const auto skipPast = [&](qsizetype from, const char* end) {
        const qsizetype at = data.indexOf(end, from);
        return at < 0 ? size : at + qsizetype(qstrlen(end));
    };
    while (i < size) {
        const qsizetype open = data.indexOf('<', i);
        if (open < 0)
            break;
        const QByteArrayView rest = QByteArrayView(data).sliced(open);
        // Comments and CDATA sections may contain text that looks like tags, so they are skipped
        // whole. Both begin like a document type and must be tested before it.
        if (rest.startsWith("<!--")) {
            i = skipPast(open + 4, "-->");
        } else if (rest.startsWith("<![CDATA[")) {
            i = skipPast(open + 9, "]]>");
        } else if (rest.startsWith("<?")) {
            i = skipPast(open + 2, "?>");
        } else if (rest.startsWith("<!")) {
            // A document type, whose internal subset in brackets may hold '>'.
            int brackets = 0;
            for (i = open + 2; i < size; ++i) {
                const char c = data[i];
                if (c == '[')
                    ++brackets;
                else if (c == ']')
                    --brackets;
                else if (c == '>' && brackets <= 0)
                    break;
            }
            // Steps past the closing bracket; if none was found, i ends beyond size and the loop
            // stops.
            ++i;
        } else {
            // A greater-than sign inside a quoted attribute value does not end the tag, so the
            // open quote character is remembered until it recurs.
            char quote = 0;
            qsizetype end = open + 1;
            for (; end < size; ++end) {
                const char c = data[end];
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            if (end >= size)
                break;
            const bool closing = data[open + 1] == '/';
            qsizetype nameEnd = open + (closing ? 2 : 1);
            while (nameEnd < end && !std::isspace(uchar(data[nameEnd])) && data[nameEnd] != '/')
                ++nameEnd;
            const QByteArrayView name = QByteArrayView(data).sliced(open + (closing ? 2 : 1), nameEnd - open - (closing ? 2 : 1));
            const bool container = name == "array" || name == "dict";
            if (closing) {
                // Held at zero, so that surplus closing tags cannot make a counter negative and
                // leave room for deeper nesting later.
                level = std::max(0, level - 1);
                containers = std::max(0, containers - (container ? 1 : 0));
            } else if (data[end - 1] != '/') {
                // Self-closing elements hold nothing and are not counted. With plist and
                // kMaximumDepth arrays open, a string in the innermost one brings level to
                // kMaximumDepth + 2, which still passes; one more array fails on the container
                // count.
                if (++level > kMaximumDepth + 2 || (container && ++containers > kMaximumDepth))
                    return QStringLiteral("The property list is nested more than %1 levels deep.").arg(kMaximumDepth);
            }
            i = end + 1;
        }
    }
    return std::nullopt;
}

} // namespace platform::PropertyListShape
