// The locale that textual date pickers take: the table chosen for the running system version, the
// lookup of the user's format among its sample texts, and the notification of every change.
#include "controls/TAVODatePicker.h"
#include "controls/TAVOTextDatePicker.h"
#include "foundation/QKNSDateAdditions.h"
#include "platform/core/Bundle.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/PropertyList.h"
#include "platform/system/SystemVersion.h"

#include <QDateTimeEdit>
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
    TAVODatePicker::initDateFormatLocales(); // de_DE and de_AT both find the table's de_DE
    center.addObserver(&owner, TAVODatePickerDateFormatLocaleDidChange, TAVODatePicker::classObject(),
                       [&](const platform::Notification& n) { posted << n.userInfo.value(QStringLiteral("localeIdentifier")).toString(); });
    QLocale::setDefault(QLocale(QStringLiteral("en_GB")));
    TAVODatePicker::refreshDateFormatLocaleIfNeeded();
    const qsizetype afterFirst = posted.size();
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
    // Posted again even though the identifier found is the same as before.
    EXPECT_EQ(posted.at(afterFirst), posted.at(afterFirst + 1));
    center.removeObserver(&owner);
}

namespace {

QString sampleShownBy(const QString& localeIdentifier)
{
    const QLocale locale(localeIdentifier);
    return locale.toString(QDate(2023, 4, 1), TAVODatePicker::displayFormatForLocale(locale));
}

struct UserLocaleCase {
    const char* userLocale;
    const char* dateFormatLocale; // the table's locale that writes dates as the user's short format does
    const char* shown;            // 1 April 2023 in the release-date field
};

class DatePickerUserLocale : public ::testing::TestWithParam<UserLocaleCase> {};

} // namespace

// The field writes the sample date as the user's own short format does, with the year in full, through
// the locale the bundle's table names for that text.
TEST_P(DatePickerUserLocale, TheFieldWritesDatesInTheUsersShortFormat)
{
    const UserLocaleCase& c = GetParam();
    LocaleGuard guard;
    TAVODatePicker::load();
    TAVODatePicker::initDateFormatLocales();
    QLocale::setDefault(QLocale(QString::fromLatin1(c.userLocale)));
    TAVODatePicker::refreshDateFormatLocaleIfNeeded();
    EXPECT_EQ(TAVODatePicker::dateFormatLocaleIdentifier(), QString::fromLatin1(c.dateFormatLocale));
    TAVOTextDatePicker field;
    field.setDateValue(QKNSDateAdditions::dateWithDateNumber(20230401));
    EXPECT_EQ(field.datePicker()->textEditor()->text(), QString::fromUtf8(c.shown));
    // The field fits its text: nothing of the date is cut off.
    const QDateTimeEdit* editor = field.datePicker()->textEditor();
    EXPECT_GE(editor->width(), editor->fontMetrics().horizontalAdvance(editor->text()));
    QLocale::setDefault(guard.saved);
    TAVODatePicker::refreshDateFormatLocaleIfNeeded();
}

INSTANTIATE_TEST_SUITE_P(DatePicker, DatePickerUserLocale, ::testing::Values(
    UserLocaleCase{"en_US", "en_US", "4/1/2023"},
    UserLocaleCase{"en_GB", "en_GB", "01/04/2023"},
    UserLocaleCase{"fr_FR", "en_GB", "01/04/2023"},
    UserLocaleCase{"it_IT", "en_GB", "01/04/2023"},
    UserLocaleCase{"de_DE", "de_DE", "01.04.2023"},
    UserLocaleCase{"de_AT", "de_DE", "01.04.2023"},
    UserLocaleCase{"ru_RU", "de_DE", "01.04.2023"},
    UserLocaleCase{"fi_FI", "fi_FI", "1.4.2023"},
    UserLocaleCase{"nl_NL", "nl_NL", "01-04-2023"},
    UserLocaleCase{"sv_SE", "sv_SE", "2023-04-01"},
    UserLocaleCase{"ja_JP", "ja_JP", "2023/04/01"},
    UserLocaleCase{"zh_CN", "zh_CN", "2023/4/1"},
    UserLocaleCase{"ko_KR", "ko_KR", "2023. 4. 1"},
    UserLocaleCase{"hu_HU", "hu_HU", "2023. 04. 01"}),
    [](const auto& testCase) { return std::string(testCase.param.userLocale); });

// Every entry of the shipped table is exactly what a field of its locale shows, and a user of that locale
// is given that locale back.
TEST(DatePickerLocales, EveryShippedEntryIsWhatAFieldOfItsLocaleShows)
{
    LocaleGuard guard;
    const QByteArray data = platform::Bundle::main().dataForResource(QStringLiteral("Date Format Locales"), QStringLiteral("plist"));
    const QVariantMap resource = platform::PropertyList::fromData(data).toMap();
    ASSERT_FALSE(resource.isEmpty());
    TAVODatePicker::initDateFormatLocales();
    for (auto version = resource.cbegin(); version != resource.cend(); ++version) {
        const QVariantMap table = version->toMap();
        EXPECT_FALSE(table.isEmpty()) << version.key().toStdString();
        for (auto entry = table.cbegin(); entry != table.cend(); ++entry) {
            const QString identifier = entry->toMap().value(QStringLiteral("localeIdentifier")).toString();
            SCOPED_TRACE(version.key().toStdString() + " " + entry.key().toStdString() + " " + identifier.toStdString());
            ASSERT_FALSE(identifier.isEmpty());
            EXPECT_EQ(sampleShownBy(identifier), entry.key());
            QLocale::setDefault(QLocale(identifier));
            EXPECT_EQ(TAVODatePicker::localeIdentifierForDateFormat(QLocale().dateFormat(QLocale::ShortFormat)), identifier);
        }
    }
}
