#pragma once
// Internal to platform/core's download: the body of an answer in the content coding the server gave it
// (RFC 9110 8.4.1: gzip, deflate or none), unpacked as it arrives, so that the size cap counts what the
// answer unpacks to and stops a small answer that unpacks to a huge one as soon as it passes the cap.
#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace platform::download_detail {

class ContentDecoder {
public:
    // The codings that are asked for, as the Accept-Encoding field says it.
    static QByteArray acceptedCodings();
    // A decoder for the coding a Content-Encoding field names; nothing, with `reason` filled, for one that
    // was not asked for or a chain of several.
    static std::unique_ptr<ContentDecoder> forCoding(const QByteArray& contentEncoding, QString* reason);

    ~ContentDecoder();

    // Unpacks the next bytes onto `body`, never past `limit` + 1 bytes of it; false with `reason` filled
    // when they are damaged. A body that reaches `limit` + 1 bytes is too large.
    bool decode(const QByteArray& bytes, QByteArray& body, qint64 limit, QString* reason);
    // True when the coded body ended where it should (always true without a coding).
    bool isComplete() const;

private:
    struct Private;
    explicit ContentDecoder(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};

} // namespace platform::download_detail
