// The locale that textual date pickers take: the table chosen for the running system version, the
// lookup of the user's format among its sample texts, and the notification of every change.
#include "controls/TAVODatePicker.h"
#include "foundation/QKNSDateAdditions.h"
#include "platform/core/NotificationCenter.h"
#include "platform/system/SystemVersion.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

QVariantMap tableWith(const QString& text, const QString& identifier)
{
    return {{text, QVariantMap{{QStringLiteral("localeIdentifier"), identifier}, {QStringLiteral("dateFormat"), QStringLiteral("d/M/yy")}}}};
}

// Restores the default locale and the bundle's table.
struct LocaleGuard {
    QLocale saved;
    ~LocaleGuard()
    {
        QLocale::setDefault(saved);
        TAVODatePicker::initDateFormatLocales();
    }
};

struct TableCase {
    platform::OSVersion running;
    QStringList keys;
    QString chosen;
};

class DateFormatTableChoice : public ::testing::TestWithParam<TableCase> {};

} // namespace

TEST_P(DateFormatTableChoice, TheNewestKeyOfTheRunningMajorVersionNotNewerThanItIsChosen)
{
    LocaleGuard guard;
    const TableCase& c = GetParam();
    platform::ScopedSystemVersion version(c.running);
    QVariantMap resource;
    for (const QString& key : c.keys)
        resource.insert(key, tableWith(key, QStringLiteral("en_GB")));
    TAVODatePicker::initDateFormatLocales(resource);
    EXPECT_EQ(TAVODatePicker::dateFormatLocaleTableKey(), c.chosen);
}

INSTANTIATE_TEST_SUITE_P(DatePicker, DateFormatTableChoice, ::testing::Values(
    TableCase{{13, 4, 0}, {QStringLiteral("12.6"), QStringLiteral("13.0"), QStringLiteral("13.5")}, QStringLiteral("13.0")},
    TableCase{{15, 0, 0}, {QStringLiteral("12.6"), QStringLiteral("13.0"), QStringLiteral("14.2")}, QString()},
    TableCase{{13, 0, 0}, {QStringLiteral("13")}, QStringLiteral("13")},
    TableCase{{13, 0, 0}, {QStringLiteral("13.0.0")}, QStringLiteral("13.0.0")},
    TableCase{{14, 0, 0}, {}, QString()}),
    [](const auto& testCase) { return "running" + std::to_string(testCase.param.running.major) + "_" + std::to_string(testCase.index); });

TEST(DatePickerLocales, WithoutATableEveryLookupAnswersTheCurrentLocale)
{
    LocaleGuard guard;
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    TAVODatePicker::initDateFormatLocales(QVariantMap());
    EXPECT_EQ(TAVODatePicker::localeIdentifierForDateFormat(QStringLiteral("dd.MM.yy")), QStringLiteral("de_DE"));
}

TEST(DatePickerLocales, TheBundleTableFindsALocaleWritingTheSampleAsTheUserDoes)
{
    LocaleGuard guard;
    TAVODatePicker::initDateFormatLocales();
    ASSERT_EQ(TAVODatePicker::dateFormatLocaleTableKey(), QStringLiteral("14.0"));
    // Two-digit years and single digits still find the four-digit entry.
    for (const QString& format : {QStringLiteral("d.M.yy"), QStringLiteral("dd.MM.yy"), QStringLiteral("dd/MM/y"), QStringLiteral("M/d/yy")}) {
        const QString identifier = TAVODatePicker::localeIdentifierForDateFormat(format);
        const QString shown = QLocale(identifier).toString(QDate(2023, 4, 1), TAVODatePicker::displayFormatForLocale(QLocale(identifier)));
        const QString expected = QLocale().toString(QDate(2023, 4, 1), QKNormalizedDateFormat(format, {}, {}, QStringLiteral("yyyy"), {}));
        EXPECT_EQ(shown, expected) << format.toStdString() << " -> " << identifier.toStdString();
    }
}

TEST(DatePickerLocales, ARefreshPostsOnlyWhenTheFormatOrTheLocaleChanged)
{
    LocaleGuard guard;
    QStringList posted;
    auto& center = platform::NotificationCenter::defaultCenter();
    const int owner = 0;
    center.addObserver(&owner, TAVODatePickerDateFormatLocaleDidChange, TAVODatePicker::classObject(),
                       [&](const platform::Notification& n) { posted << n.userInfo.value(QStringLiteral("localeIdentifier")).toString(); });
    QLocale::setDefault(QLocale(QStringLiteral("en_GB")));
    TAVODatePicker::refreshDateFormatLocaleIfNeeded();
    const qsizetype afterFirst = posted.size();
    EXPECT_GE(afterFirst, 0);
    TAVODatePicker::refreshDateFormatLocaleIfNeeded();
    TAVODatePicker::applicationDidBecomeActive();
    EXPECT_EQ(posted.size(), afterFirst);
    // The same short format in another locale still counts as a change.
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    TAVODatePicker::refreshDateFormatLocaleIfNeeded();
    ASSERT_EQ(posted.size(), afterFirst + 1);
    QLocale::setDefault(QLocale(QStringLiteral("de_AT")));
    ASSERT_EQ(QLocale().dateFormat(QLocale::ShortFormat), QLocale(QStringLiteral("de_DE")).dateFormat(QLocale::ShortFormat));
    TAVODatePicker::refreshDateFormatLocaleIfNeeded();
    ASSERT_EQ(posted.size(), afterFirst + 2);
    EXPECT_EQ(posted.last(), TAVODatePicker::dateFormatLocaleIdentifier());
    center.removeObserver(&owner);
}
