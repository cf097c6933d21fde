/*
 * One table, built on first use, ties each encoding number to a display name and an iconv name,
 * and every lookup by number goes through it. Decoding and encoding find their row there and then
 * convert with UTF-8 as the step between QString and iconv. An unknown number and a failed
 * conversion give the same empty answer. Each conversion opens its own iconv descriptor, so no
 * shift state passes from one call to the next.
 */
#include "platform/core/TextEncoding.h"

#include <cerrno>
#include <iconv.h>
#include <langinfo.h>

namespace platform {

namespace {

// Encodings of the platform's string class beyond its own numbers carry its core-foundation number
// with the top bit set.
constexpr quint32 cf(quint32 n) { return 0x80000000u | n; }

// The number is the key, not the iconv name: 8 and cf(0x0001) both convert as SHIFT_JIS, so a
// search by iconv name would be ambiguous.
QList<TextEncodingInfo> makeTable()
{
    // The display name is copied into a QString, but the iconv name is kept as a bare pointer, so
    // it must be a literal or live as long as the table.
    auto e = [](quint32 n, const char* name, const char* iconvName) {
        return TextEncodingInfo{n, QString::fromUtf8(name), iconvName};
    };
    return {
        e(1, "Western (ASCII)", "ASCII"),
        e(3, "Japanese (EUC)", "EUC-JP"),
        e(4, "Unicode (UTF-8)", "UTF-8"),
        e(5, "Western (ISO Latin 1)", "ISO-8859-1"),
        e(8, "Japanese (Shift JIS)", "SHIFT_JIS"),
        e(9, "Central European (ISO Latin 2)", "ISO-8859-2"),
        e(10, "Unicode (UTF-16)", "UTF-16"),
        e(11, "Cyrillic (Windows)", "CP1251"),
        e(12, "Western (Windows Latin 1)", "CP1252"),
        e(13, "Greek (Windows)", "CP1253"),
        e(14, "Turkish (Windows Latin 5)", "CP1254"),
        e(15, "Central European (Windows Latin 2)", "CP1250"),
        e(21, "Japanese (ISO 2022-JP)", "ISO-2022-JP"),
        e(30, "Western (Mac OS Roman)", "MACINTOSH"),
        e(0x90000100, "Unicode (UTF-16BE)", "UTF-16BE"),
        e(0x94000100, "Unicode (UTF-16LE)", "UTF-16LE"),
        e(0x8c000100, "Unicode (UTF-32)", "UTF-32"),
        e(0x98000100, "Unicode (UTF-32BE)", "UTF-32BE"),
        e(0x9c000100, "Unicode (UTF-32LE)", "UTF-32LE"),
        e(cf(0x0203), "Western (ISO Latin 3)", "ISO-8859-3"),
        e(cf(0x0204), "Central European (ISO Latin 4)", "ISO-8859-4"),
        e(cf(0x0205), "Cyrillic (ISO 8859-5)", "ISO-8859-5"),
        e(cf(0x0206), "Arabic (ISO 8859-6)", "ISO-8859-6"),
        e(cf(0x0207), "Greek (ISO 8859-7)", "ISO-8859-7"),
        e(cf(0x0208), "Hebrew (ISO 8859-8)", "ISO-8859-8"),
        e(cf(0x0209), "Turkish (ISO Latin 5)", "ISO-8859-9"),
        e(cf(0x020A), "Nordic (ISO Latin 6)", "ISO-8859-10"),
        e(cf(0x020B), "Thai (ISO 8859-11)", "ISO-8859-11"),
        e(cf(0x020D), "Baltic (ISO Latin 7)", "ISO-8859-13"),
        e(cf(0x020E), "Celtic (ISO Latin 8)", "ISO-8859-14"),
        e(cf(0x020F), "Western (ISO Latin 9)", "ISO-8859-15"),
        e(cf(0x0210), "Romanian (ISO Latin 10)", "ISO-8859-16"),
        e(cf(0x0400), "Latin-US (DOS)", "CP437"),
        e(cf(0x0410), "Western (DOS Latin 1)", "CP850"),
        e(cf(0x0420), "Japanese (Windows, DOS)", "CP932"),
        e(cf(0x0421), "Simplified Chinese (Windows, DOS)", "CP936"),
        e(cf(0x0422), "Korean (Windows, DOS)", "CP949"),
        e(cf(0x0423), "Traditional Chinese (Windows, DOS)", "CP950"),
        e(cf(0x041D), "Thai (Windows, DOS)", "CP874"),
        e(cf(0x0505), "Hebrew (Windows)", "CP1255"),
        e(cf(0x0506), "Arabic (Windows)", "CP1256"),
        e(cf(0x0507), "Baltic (Windows)", "CP1257"),
        e(cf(0x0508), "Vietnamese (Windows)", "CP1258"),
        e(cf(0x0001), "Japanese (Mac OS)", "SHIFT_JIS"),
        e(cf(0x0007), "Cyrillic (Mac OS)", "MAC-CYRILLIC"),
        e(cf(0x001D), "Central European (Mac OS)", "MAC-CENTRALEUROPE"),
        e(cf(0x0025), "Icelandic (Mac OS)", "MAC-IS"),
        e(cf(0x0930), "Simplified Chinese (GB 2312)", "EUC-CN"),
        e(cf(0x0940), "Korean (EUC)", "EUC-KR"),
        e(cf(0x0632), "Simplified Chinese (GB 18030)", "GB18030"),
        e(cf(0x0A02), "Cyrillic (KOI8-R)", "KOI8-R"),
        e(cf(0x0A08), "Ukrainian (KOI8-U)", "KOI8-U"),
        e(cf(0x0A03), "Traditional Chinese (Big 5)", "BIG5"),
    };
}

// Closes the descriptor on every way out of a conversion. iconv_open reports failure as -1, which
// must not be closed, and a copy would close the same descriptor twice.
struct IconvHandle {
    iconv_t cd;
    explicit IconvHandle(iconv_t c) : cd(c) {}
    ~IconvHandle() { if (cd != iconv_t(-1)) iconv_close(cd); }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
};

std::optional<QByteArray> convert(const QByteArray& input, const char* from, const char* to)
{
    // iconv_open takes the target encoding first, the reverse of this function's parameters.
    IconvHandle h(iconv_open(to, from));
    if (h.cd == iconv_t(-1))
        return std::nullopt;
    QByteArray out;
    // A first guess that the loop can enlarge; the extra 16 bytes leave room for a byte order mark
    // or shift sequences, even when the input is short.
    out.resize(input.size() * 4 + 16);
    // iconv's signature wants a non-const pointer, though it only reads the input.
    char* in = const_cast<char*>(input.constData());
    size_t inLeft = size_t(input.size());
    char* dst = out.data();
    size_t outLeft = size_t(out.size());
    while (inLeft > 0) {
        if (iconv(h.cd, &in, &inLeft, &dst, &outLeft) == size_t(-1)) {
            // E2BIG only means that the output is full. The pointers and counts already stand
            // after what was converted, so the next turn resumes there.
            if (errno != E2BIG)
                return std::nullopt; // invalid or incomplete sequence
            // Kept as an offset because resizing may move the buffer. With 54 of 56 bytes used,
            // the buffer grows to 112 and 58 are left.
            const qsizetype used = dst - out.data();
            out.resize(out.size() * 2);
            dst = out.data() + used;
            outLeft = size_t(out.size() - used);
        }
    }
    // A call without input writes what returns the output to its initial shift state. ISO-2022-JP
    // needs this: a text ending in Japanese would otherwise lack its closing escape sequence.
    if (iconv(h.cd, nullptr, nullptr, &dst, &outLeft) == size_t(-1))
        return std::nullopt;
    out.resize(dst - out.data());
    return out;
}

} // namespace

const QList<TextEncodingInfo>& TextEncoding::availableEncodings()
{
    // Initialized once even when several threads ask first, and never changed, so the reference
    // stays good for the rest of the run.
    static const QList<TextEncodingInfo> table = makeTable();
    return table;
}

std::optional<TextEncodingInfo> TextEncoding::info(quint32 number)
{
    for (const TextEncodingInfo& i : availableEncodings())
        if (i.number == number)
            return i;
    return std::nullopt;
}

QString TextEncoding::localizedName(quint32 number)
{
    const auto i = info(number);
    return i ? i->name : QString();
}

quint32 TextEncoding::defaultCStringEncoding()
{
    // The answer follows the locale set by setlocale; in the plain "C" locale glibc names a
    // codeset that matches neither test, which gives ASCII.
    const QByteArray codeset = QByteArray(nl_langinfo(CODESET)).toUpper();
    if (codeset == "UTF-8" || codeset == "UTF8")
        return UTF8;
    if (codeset == "ISO-8859-1")
        return ISOLatin1;
    return ASCII;
}

std::optional<QString> TextEncoding::decode(const QByteArray& bytes, quint32 number)
{
    const auto i = info(number);
    if (!i)
        return std::nullopt;
    // Each Latin-1 byte is the code point of the same value, so this needs no iconv and cannot
    // fail.
    if (number == ISOLatin1)
        return QString::fromLatin1(bytes);
    const auto utf8 = convert(bytes, i->iconv, "UTF-8");
    if (!utf8)
        return std::nullopt;
    return QString::fromUtf8(*utf8);
}

std::optional<QByteArray> TextEncoding::encode(const QString& text, quint32 number)
{
    const auto i = info(number);
    if (!i)
        return std::nullopt;
    // Latin-1 has no shortcut here: QString's own conversion would replace a character such as
    // "€", where iconv fails and the caller learns of it. For number 10, glibc starts the output
    // with a byte order mark; the BE and LE rows write none.
    return convert(text.toUtf8(), "UTF-8", i->iconv);
}

} // namespace platform
