#include "platform/core/Download.h"

#include <gtest/gtest.h>

using platform::Download;

TEST(Download, OnlyHttpsOrPlainHttpToThisComputer)
{
    for (const char* address : {"https://updates.example.com/feed.xml", "http://127.0.0.1:8080/feed.xml", "http://localhost/feed.xml",
                                "http://LOCALHOST:9/x", "http://127.1.2.3/x", "http://[::1]:8080/feed.xml", "HTTPS://example.com/x"})
        EXPECT_TRUE(Download::isPermittedURL(QUrl(QString::fromLatin1(address)))) << address;
    for (const char* address : {"http://updates.example.com/feed.xml", "http://10.0.0.1/feed.xml", "http://127.0.0.1.example.com/x",
                                "ftp://example.com/feed.xml", "file:///etc/passwd", "feed.xml", "", "https://", "data:text/xml,<a/>"}) {
        QString reason;
        EXPECT_FALSE(Download::isPermittedURL(QUrl(QString::fromLatin1(address)), &reason)) << address;
        EXPECT_FALSE(reason.isEmpty()) << address;
    }
}

TEST(Download, ARefusedAddressIsNeverRequested)
{
    platform::Error error;
    EXPECT_FALSE(Download::fetch(QUrl(QStringLiteral("http://updates.example.com/feed.xml")), {}, &error));
    EXPECT_EQ(error.domain(), platform::NSURLErrorDomain);
    EXPECT_EQ(error.code(), platform::NSURLErrorRequiresSecureConnection);
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("plain http")));
    EXPECT_FALSE(Download::fetch(QUrl(QStringLiteral("file:///etc/passwd")), {}, &error));
    EXPECT_EQ(error.code(), platform::NSURLErrorUnsupportedURL);
}
