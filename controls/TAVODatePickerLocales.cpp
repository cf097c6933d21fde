// The class side of TAVODatePicker: the locale whose textual picker writes dates the way the user's
// short date format does, looked up in the bundle's table of sample-date texts.
#include "controls/TAVODatePicker.h"

#include "foundation/QKLog.h"
#include "foundation/QKNSDateAdditions.h"
#include "foundation/QKVersion.h"
#include "platform/core/Bundle.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/PropertyList.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <algorithm>
#include <optional>

namespace {

// Shared by all pickers. The table is unset when no entry suits the running system, and lookups
// then answer the current locale.
struct ClassState {
    std::optional<QVariantMap> table;
    QString tableKey;
    QString rememberedDateFormat;
    QString rememberedLocaleIdentifier;
    QString dateFormatLocaleIdentifier;
    bool loaded = false;
};

ClassState& state()
{
    // Built on first use, so it does not depend on the order in which static objects are set up.
    static ClassState s;
    return s;
}

// Only the address matters: it identifies the class as observer and as sender of notifications.
const char kClassObject = 0;

// The table's keys are this date written out, so the two must change together. Day 1 and month 4
// are different single digits, so order and padding both show: 1/4/2023, 01/04/2023 and 4/1/2023
// are distinct texts.
QDate sampleDate() { return QKNSDateAdditions::dateWithDateNumber(20230401).date(); }

// The user's short date format: the current locale's, on the Gregorian calendar.
QString userShortDateFormat() { return QKShortDateFormat(); }

QString currentLocaleIdentifier() { return QLocale().name(); }

// Date patterns made of d, M and y runs and separators read the same in Qt and in Unicode patterns.
QString writeSample(const QLocale& locale, const QString& pattern) { return locale.toString(sampleDate(), pattern); }

} // namespace

const void* TAVODatePicker::classObject() { return &kClassObject; }

QString TAVODatePicker::displayFormatForLocale(const QLocale& locale)
{
    QString shortFormat = locale.dateFormat(QLocale::ShortFormat);
    // Null strings keep the locale's own day, month and separator; only the year is forced to four
    // digits.
    return QKNormalizedDateFormat(shortFormat, QString(), QString(), QStringLiteral("yyyy"), QString());
}

void TAVODatePicker::load()
{
    ClassState& s = state();
    if (s.loaded)
        return;
    // Set before the work, so a nested call returns at once and the observers are registered only
    // once.
    s.loaded = true;
    logLocaleDetails();
    // The table must be in place before the refresh, which looks the user's format up in it.
    initDateFormatLocales();
    refreshDateFormatLocaleIfNeeded();
    platform::NotificationCenter::defaultCenter().addObserver(
        classObject(), QStringLiteral("NSApplicationDidBecomeActiveNotification"), nullptr,
        [](const platform::Notification&) { applicationDidBecomeActive(); });
    // A second way to hear of activation. When both arrive, the later one finds format and locale
    // unchanged and returns early. Without a QGuiApplication at this moment this connection is not
    // made.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QObject::connect(app, &QGuiApplication::applicationStateChanged, app, [](Qt::ApplicationState appState) {
            if (appState == Qt::ApplicationActive)
                applicationDidBecomeActive();
        });
}

void TAVODatePicker::logLocaleDetails()
{
    const QString format = userShortDateFormat();
    QKLog(QStringLiteral("Current locale:  %@ (%@ %@)"), currentLocaleIdentifier(), format,
          writeSample(QLocale(), format));
}

void TAVODatePicker::applicationDidBecomeActive() { refreshDateFormatLocaleIfNeeded(); }

void TAVODatePicker::initDateFormatLocales()
{
    const QByteArray data = platform::Bundle::main().dataForResource(QStringLiteral("Date Format Locales"), QStringLiteral("plist"));
    // Missing data becomes an empty map, which leaves the table unset.
    initDateFormatLocales(data.isEmpty() ? QVariantMap() : platform::PropertyList::fromData(data).toMap());
}

void TAVODatePicker::initDateFormatLocales(const QVariantMap& resource)
{
    QElapsedTimer timer;
    timer.start();
    ClassState& s = state();
    // Cleared before the early return, so an empty resource does not leave an older table in use.
    s.table.reset();
    s.tableKey.clear();
    const QKVersion running = QKOperatingSystemVersion();
    if (resource.isEmpty())
        return;
    QStringList keys = resource.keys();
    // Newest first, compared as versions and not as text, so the first key that passes the test
    // below is the best one.
    std::stable_sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) {
        return QKCompareVersions(QKVersionFromString(a), QKVersionFromString(b)) > 0;
    });
    for (const QString& key : keys) {
        const QKVersion version = QKVersionFromString(key);
        // Wants the same major version and nothing newer than the running system. With keys 13.0,
        // 13.3 and 14.0 on 13.2, the order is 14.0, 13.3, 13.0 and the last is taken.
        if (version.major != running.major || !QKVersionIsAtMost(version, running))
            continue;
        s.table = resource.value(key).toMap();
        s.tableKey = key;
        QKLog(QStringLiteral("Time to initialize date format locales:  %.5f, %lld locales (%@)"),
              timer.nsecsElapsed() / 1e9, qint64(s.table->size()), key);
        return;
    }
}

QString TAVODatePicker::dateFormatLocaleTableKey() { return state().tableKey; }

QString TAVODatePicker::dateFormatLocaleIdentifier() { return state().dateFormatLocaleIdentifier; }

void TAVODatePicker::refreshDateFormatLocaleIfNeeded()
{
    ClassState& s = state();
    const QString format = userShortDateFormat();
    const QString localeIdentifier = currentLocaleIdentifier();
    // The null test lets the first call through. Later calls go on only if the format or the
    // locale changed, so frequent activations cost little.
    if (!s.rememberedDateFormat.isNull() && format == s.rememberedDateFormat && localeIdentifier == s.rememberedLocaleIdentifier)
        return;
    logLocaleDetails();
    // Both are stored before the notification goes out, so an observer that calls back in here
    // returns early and already reads the new identifier.
    s.rememberedDateFormat = format;
    s.rememberedLocaleIdentifier = localeIdentifier;
    s.dateFormatLocaleIdentifier = localeIdentifierForDateFormat(format);
    QKLog(QStringLiteral("dateFormatLocaleIdentifier is now %@"), s.dateFormatLocaleIdentifier);
    // Posted after each change of format or locale, even if the lookup gives the same identifier
    // as before.
    platform::NotificationCenter::defaultCenter().post(TAVODatePickerDateFormatLocaleDidChange, classObject(),
                                                       {{QStringLiteral("localeIdentifier"), s.dateFormatLocaleIdentifier}});
}

QString TAVODatePicker::localeIdentifierForDateFormat(const QString& format)
{
    const ClassState& s = state();
    if (!s.table)
        return currentLocaleIdentifier();
    const QString yyyy = QStringLiteral("yyyy"), slash = QStringLiteral("/");
    const QString fromFormat; // a null token: taken from the format itself
    // From the closest to the loosest match: first only the year is widened, then separators and
    // padding give way. For dd.MM.yy the texts tried are 01.04.2023, 01/04/2023, 1.4.2023,
    // 01.04.2023 again, 1/4/2023 and 01/04/2023 again. The order of day and month is not changed,
    // since a picker with them swapped would mislead the user.
    const QString candidates[] = {
        QKNormalizedDateFormat(format, fromFormat, fromFormat, yyyy, fromFormat),
        QKNormalizedDateFormat(format, fromFormat, fromFormat, yyyy, slash),
        QKNormalizedDateFormat(format, QStringLiteral("d"), QStringLiteral("M"), yyyy, fromFormat),
        QKNormalizedDateFormat(format, QStringLiteral("dd"), QStringLiteral("MM"), yyyy, fromFormat),
        QKNormalizedDateFormat(format, QStringLiteral("d"), QStringLiteral("M"), yyyy, slash),
        QKNormalizedDateFormat(format, QStringLiteral("dd"), QStringLiteral("MM"), yyyy, slash),
    };
    for (const QString& candidate : candidates) {
        const QString text = writeSample(QLocale(), candidate);
        QKLog(QStringLiteral("Trying date format %@ (%@)"), candidate, text);
        const auto entry = s.table->constFind(text);
        if (entry == s.table->constEnd())
            continue;
        const QVariantMap values = entry->toMap();
        const QString identifier = values.value(QStringLiteral("localeIdentifier")).toString();
        // An entry without an identifier cannot name a locale: keep looking.
        if (identifier.isEmpty())
            continue;
        QKLog(QStringLiteral("Returning locale identifier %@ (%@)"), identifier, values.value(QStringLiteral("dateFormat")).toString());
        return identifier;
    }
    QKLog(QStringLiteral("Returning default %@"), currentLocaleIdentifier());
    // No candidate is in the table, so the picker follows the current locale.
    return currentLocaleIdentifier();
}
