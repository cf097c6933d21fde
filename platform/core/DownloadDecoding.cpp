/*
 * Unpacks a body piece by piece with zlib while holding its size to a limit. The coding is chosen
 * once from the header field; each arriving piece then goes through decode(), which carries the
 * zlib state from call to call and appends to the caller's array. After the last piece,
 * isComplete() has to be asked as well, because decode() also returns true for a stream that
 * merely stops early.
 */
#include "platform/core/DownloadDecoding.h"

#include <zlib.h>

#include <algorithm>

namespace platform::download_detail {

namespace {

enum class Coding { Identity, Gzip, Deflate };

// RFC 1950 2.2: a zlib header names method 8 and makes its two bytes a multiple of 31.
bool isZlibHeader(const QByteArray& bytes)
{
    const quint8 method = quint8(bytes.at(0));
    const quint8 flags = quint8(bytes.at(1));
    // For example 0x78 0x9C passes: the low four bits of 0x78 are 8, the high four are 7, and
    // 0x789C is 30876 = 31 * 996. The caller must supply at least two bytes.
    return (method & 0x0F) == 8 && (method >> 4) <= 7 && ((method << 8) | flags) % 31 == 0;
}

} // namespace

struct ContentDecoder::Private {
    Coding coding = Coding::Identity;
    // zlib's state points back to this struct, so it must not change address once started; Private
    // stays on the heap and only the pointer to it moves. The zeroed fields select zlib's default
    // allocator.
    z_stream stream{};
    bool started = false;
    bool ended = false;
    QByteArray head; // "deflate": the first bytes, until they tell whether the zlib wrapper is there

    ~Private()
    {
        if (started)
            inflateEnd(&stream);
    }

    // Window bits: + 16 for gzip (RFC 1952), as they are for a zlib stream (RFC 1950), negative for a
    // bare deflate stream (RFC 1951), which some servers send as "deflate".
    bool start(int windowBits)
    {
        started = inflateInit2(&stream, windowBits) == Z_OK;
        return started;
    }
};

ContentDecoder::ContentDecoder(std::unique_ptr<Private> p) : d(std::move(p)) {}
ContentDecoder::~ContentDecoder() = default;

QByteArray ContentDecoder::acceptedCodings()
{
    return QByteArrayLiteral("gzip, deflate");
}

std::unique_ptr<ContentDecoder> ContentDecoder::forCoding(const QByteArray& contentEncoding, QString* reason)
{
    auto d = std::make_unique<Private>();
    const QByteArray coding = contentEncoding.trimmed().toLower();
    if (coding.isEmpty() || coding == "identity") {
        d->coding = Coding::Identity;
    } else if (coding == "gzip" || coding == "x-gzip") {
        d->coding = Coding::Gzip;
        if (!d->start(MAX_WBITS + 16)) {
            if (reason)
                *reason = QStringLiteral("Out of memory.");
            return nullptr;
        }
    } else if (coding == "deflate") {
        // Not started yet: the window bits depend on the first two bytes of the body, which only
        // decode() sees.
        d->coding = Coding::Deflate;
    } else {
        if (reason)
            *reason = QStringLiteral("The server sent its answer in a form that was not asked for (%1).")
                          .arg(QString::fromLatin1(contentEncoding.trimmed()));
        return nullptr;
    }
    return std::unique_ptr<ContentDecoder>(new ContentDecoder(std::move(d)));
}

bool ContentDecoder::decode(const QByteArray& bytes, QByteArray& body, qint64 limit, QString* reason)
{
    const auto fail = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (d->coding == Coding::Identity) {
        // The one byte beyond the limit marks a body as too large, where exactly `limit` bytes is
        // still allowed. With a limit of 10 and 8 bytes already there, at most 3 more are taken.
        body += bytes.left(std::max<qint64>(0, limit + 1 - body.size()));
        return true;
    }
    if (d->ended || body.size() > limit)
        return true;
    QByteArray input = bytes;
    if (!d->started) {
        // The first piece may hold a single byte, so bytes are gathered until the header test has
        // its two; all of them then go to zlib as input.
        d->head += bytes;
        if (d->head.size() < 2)
            return true;
        if (!d->start(isZlibHeader(d->head) ? MAX_WBITS : -MAX_WBITS))
            return fail(QStringLiteral("Out of memory."));
        input = d->head;
        d->head.clear();
    }
    d->stream.next_in = reinterpret_cast<Bytef*>(input.data());
    d->stream.avail_in = uInt(input.size());
    char chunk[16384];
    while (d->stream.avail_in > 0 && body.size() <= limit) {
        d->stream.next_out = reinterpret_cast<Bytef*>(chunk);
        // The loop condition keeps this at 1 or more, so inflate() is never called without room
        // for output.
        d->stream.avail_out = uInt(std::min<qint64>(qint64(sizeof chunk), limit + 1 - body.size()));
        const int result = inflate(&d->stream, Z_NO_FLUSH);
        body.append(chunk, qsizetype(reinterpret_cast<char*>(d->stream.next_out) - chunk));
        if (result == Z_STREAM_END) {
            d->ended = true;
            break;
        }
        // No progress with input and room left: the stream cannot go on.
        if (result == Z_BUF_ERROR)
            break;
        if (result != Z_OK)
            return fail(QStringLiteral("The server's answer is damaged: it could not be unpacked."));
    }
    return true;
}

bool ContentDecoder::isComplete() const
{
    return d->coding == Coding::Identity || d->ended;
}

} // namespace platform::download_detail
