// The Settings sheet over a project window, in light and dark palettes: shown once at load to size itself,
// it has no native window of its own once inside the project window, where what it paints of its own
// (its margins) would go to that hidden window and the project window's controls would show through.
#include "PreferencesSheetFixtures.h"
#include "support/Contrast.h"

#include <QWindow>

namespace {

class PreferencesSheetBackground : public PreferencesSheetTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        QApplication::setPalette(GetParam() ? Contrast::darkPalette() : Contrast::lightPalette());
        PreferencesSheetTest::SetUp();
        document = openProject(QStringLiteral("Book"));
        ASSERT_TRUE(document);
        openSheet();
        drainEvents();
    }
    void TearDown() override
    {
        PreferencesSheetTest::TearDown();
        QApplication::setPalette(Contrast::lightPalette());
    }
    std::shared_ptr<LYRAudioBookProject> document;
};

TEST_P(PreferencesSheetBackground, TheSheetHasNoNativeWindowOfItsOwn)
{
    ASSERT_FALSE(sheet()->isWindow());
    EXPECT_EQ(sheet()->windowHandle(), nullptr);
    // And again the next time it opens.
    pressCancel();
    openSheet();
    EXPECT_EQ(sheet()->windowHandle(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Palettes, PreferencesSheetBackground, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& c) { return std::string(c.param ? "Dark" : "Light"); });

} // namespace
