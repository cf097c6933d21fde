// The boxes made whole by Mp4Boxes, byte for byte.
#include "platform/media/Mp4Boxes.h"

#include <gtest/gtest.h>

namespace {

struct BoxCase {
    const char* name;
    QByteArray (*make)();
    QByteArray expected; // hex
};

void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

class BoxBytes : public ::testing::TestWithParam<BoxCase> {};

} // namespace

TEST_P(BoxBytes, AsPartsHaveAlwaysHeldThem)
{
    EXPECT_EQ(GetParam().make().toHex(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, BoxBytes,
    ::testing::Values(
        // Size 64, 'text', 56 zero bytes.
        BoxCase{"textSampleEntry", [] { return platform::Mp4Boxes::textSampleEntry(); },
                QByteArray("0000004074657874") + QByteArray(112, '0')},
        // Size 12, 'encd', the text encoding 0x100 (UTF-8).
        BoxCase{"textEncodingBoxUtf8", [] { return platform::Mp4Boxes::textEncodingBox(0x100); },
                "0000000c656e636400000100"}),
    [](const auto& i) { return std::string(i.param.name); });
