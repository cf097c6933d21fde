/*
 * Keeps settings in two maps, registered fallbacks held in memory and stored values mirrored to a
 * property list file. Construction loads the file. Each accepted change goes through setObject,
 * which rewrites the whole file under m_mutex and calls the matching observers once the lock is
 * released. Typed getters share typedRead, which tries the stored map, then the registered one,
 * then a zero value. A failed write leaves m_dirty set, so the next change, synchronize or the
 * destructor tries again.
 */
#include "platform/core/UserDefaults.h"

#include "platform/core/Bundle.h"
#include "platform/core/PropertyList.h"
#include "platform/core/PropertyValues.h"
#include "platform/system/SystemLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <memory>

namespace platform {

namespace {

// Guards only the creation and destruction of g_standard; the instance's contents have their own
// m_mutex.
QMutex g_standardMutex;
std::unique_ptr<UserDefaults> g_standard;

using platform::isPropertyListNumber;
constexpr auto isNumber = isPropertyListNumber;
constexpr auto integerOf = integerValueOf;
constexpr auto doubleOf = doubleValueOf;
constexpr auto boolOf = boolValueOf;

// Gives text for strings and numbers, and nullopt for other types so that typedRead moves on to
// the next map. A Bool is turned into "1" or "0", because QVariant's own conversion would give
// "true" or "false".
std::optional<QString> stringOf(const QVariant& v)
{
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    if (isNumber(v))
        return v.typeId() == QMetaType::Bool ? QString::number(int(v.toBool())) : v.toString();
    return std::nullopt;
}

} // namespace

QString UserDefaults::standardFilePath()
{
    QString identifier = Bundle::main().bundleIdentifier();
    // Without a bundle identifier the file is named lyrwell.plist, so the path never ends in a
    // bare ".plist".
    if (identifier.isEmpty())
        identifier = QStringLiteral("lyrwell");
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/lyrwell/")
           + identifier + QStringLiteral(".plist");
}

UserDefaults& UserDefaults::standard()
{
    QMutexLocker lock(&g_standardMutex);
    if (!g_standard)
        g_standard = std::make_unique<UserDefaults>(standardFilePath());
    return *g_standard;
}

// Destroying the instance runs synchronize, so pending changes reach the file before the next
// standard() call reads it. References obtained from standard() earlier are invalid after this.
void UserDefaults::resetStandard()
{
    QMutexLocker lock(&g_standardMutex);
    g_standard.reset();
}

UserDefaults::UserDefaults(QString filePath) : m_path(std::move(filePath))
{
    load();
}

UserDefaults::~UserDefaults()
{
    synchronize();
}

// Runs from the constructor, before another thread can hold the object, and so takes no lock. A
// file that does not exist is a normal first start: m_stored stays empty and nothing is logged.
void UserDefaults::load()
{
    QFileInfo info(m_path);
    if (!info.exists())
        return;
    Error error;
    const QVariant value = PropertyList::readFile(m_path, &error);
    if (value.typeId() == QMetaType::QVariantMap) {
        m_stored = value.toMap();
        return;
    }
    // Keep the damaged file for the user to look at, under a name no later start will reuse.
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString aside = m_path + QStringLiteral(".damaged-") + stamp;
    // The stamp has a resolution of one second, so a second damaged file in the same second gets
    // the suffix "-1", a third "-2".
    for (int i = 1; QFileInfo::exists(aside); ++i)
        aside = m_path + QStringLiteral(".damaged-") + stamp + u'-' + QString::number(i);
    // The file has to leave m_path now: m_stored is empty at this point, and the next successful
    // write would replace the old contents with the new map alone.
    const bool moved = QFile::rename(m_path, aside);
    // A valid value here means that the file was parsed but holds, say, an array at its root;
    // otherwise the reader's own error explains the failure.
    const QString reason = value.isValid() ? QStringLiteral("its root is not a dictionary") : error.localizedFailureReason();
    SystemLog::write(SystemLog::Channel::Unified,
                     moved ? QStringLiteral("User defaults “%1” could not be read (%2); moved aside to “%3”.").arg(m_path, reason, aside)
                           : QStringLiteral("User defaults “%1” could not be read (%2) and could not be moved aside.").arg(m_path, reason));
}

// Merges into the earlier registrations, the newer value winning for a repeated key. Registered
// values are never written to the file, and observers are not told of them.
void UserDefaults::registerDefaults(const QVariantMap& values)
{
    QMutexLocker lock(&m_mutex);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        m_registered.insert(it.key(), it.value());
}

QVariantMap UserDefaults::registeredDefaults() const
{
    QMutexLocker lock(&m_mutex);
    return m_registered;
}

QVariant UserDefaults::objectForKey(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    auto it = m_stored.constFind(key);
    if (it != m_stored.cend())
        return it.value();
    return m_registered.value(key);
}

bool UserDefaults::hasStoredValue(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return m_stored.contains(key);
}

namespace {
// The caller must hold m_mutex, since both maps are read here. `convert` returns an optional, and
// an empty one means "wrong type, keep looking". With a stored string and a registered list under
// one key, arrayForKey therefore answers the registered list, whereas objectForKey answers the
// stored string.
template <typename T, typename Convert>
T typedRead(const QVariantMap& stored, const QVariantMap& registered, const QString& key, Convert convert, T zero)
{
    if (auto it = stored.constFind(key); it != stored.cend())
        if (auto v = convert(it.value()))
            return *v;
    if (auto it = registered.constFind(key); it != registered.cend())
        if (auto v = convert(it.value()))
            return *v;
    return zero;
}

// Converter that accepts a single type, without QVariant's loose conversions. The one exception is
// a QStringList where a QVariantList is wanted, as it is also an array and converts element by
// element.
template <QMetaType::Type Type, typename T>
std::optional<T> exactly(const QVariant& v)
{
    if (v.typeId() == Type || (Type == QMetaType::QVariantList && v.typeId() == QMetaType::QStringList))
        return v.value<T>();
    return std::nullopt;
}
} // namespace

QString UserDefaults::stringForKey(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return typedRead<QString>(m_stored, m_registered, key, stringOf, QString());
}

qint64 UserDefaults::integerForKey(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return typedRead<qint64>(m_stored, m_registered, key, integerOf, 0);
}

bool UserDefaults::boolForKey(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return typedRead<bool>(m_stored, m_registered, key, boolOf, false);
}

double UserDefaults::doubleForKey(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return typedRead<double>(m_stored, m_registered, key, doubleOf, 0.0);
}

QVariantList UserDefaults::arrayForKey(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return typedRead<QVariantList>(m_stored, m_registered, key, exactly<QMetaType::QVariantList, QVariantList>, {});
}

QStringList UserDefaults::stringArrayForKey(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    // One element that is not a string rejects the whole array: a stored ["a", 1] falls back to
    // the registered value instead of being shortened to ["a"]. An empty stored array is accepted
    // and hides the registered one.
    auto strings = [](const QVariant& v) -> std::optional<QStringList> {
        if (v.typeId() != QMetaType::QVariantList && v.typeId() != QMetaType::QStringList)
            return std::nullopt;
        QStringList out;
        for (const QVariant& item : v.toList()) {
            if (item.typeId() != QMetaType::QString)
                return std::nullopt;
            out.append(item.toString());
        }
        return out;
    };
    return typedRead<QStringList>(m_stored, m_registered, key, strings, {});
}

QVariantMap UserDefaults::dictionaryForKey(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return typedRead<QVariantMap>(m_stored, m_registered, key, exactly<QMetaType::QVariantMap, QVariantMap>, {});
}

QByteArray UserDefaults::dataForKey(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return typedRead<QByteArray>(m_stored, m_registered, key, exactly<QMetaType::QByteArray, QByteArray>, {});
}

void UserDefaults::setObject(const QString& key, const QVariant& value)
{
    // Handlers are gathered under the lock but called after it is released. QMutex is not
    // recursive, so a handler that reads or sets a default would otherwise deadlock. The shared
    // pointers keep a handler alive even if it is removed meanwhile.
    std::vector<std::shared_ptr<Observer>> toNotify;
    {
        QMutexLocker lock(&m_mutex);
        if (!value.isValid()) {
            // Removing a key that has no stored value changes nothing, so there is no write and no
            // notification, even if the key is registered.
            if (m_stored.remove(key) == 0)
                return;
        } else {
            if (!PropertyList::isValidPropertyList(value)) {
                SystemLog::write(SystemLog::Channel::Unified,
                                 QStringLiteral("User defaults: value for “%1” cannot be stored in a property list.").arg(key));
                return;
            }
            // The old value is not compared, so storing an equal value again still writes the file
            // and notifies.
            m_stored.insert(key, value);
        }
        m_dirty = true;
        // The result is not needed here: after a failure m_dirty stays true, the new value stays
        // readable in memory, and observers are still called.
        writeLocked();
        for (const Observation& o : std::as_const(m_observers))
            if (o.key == key || o.key.isEmpty())
                toNotify.push_back(o.handler);
    }
    // Handlers get the value that a reader would now see; after a removal that is the registered
    // value, or an invalid QVariant if there is none.
    const QVariant now = objectForKey(key);
    for (const auto& handler : toNotify)
        (*handler)(key, now);
}

// The caller must hold m_mutex. Returns true at once when nothing has changed since the last
// successful write, and clears m_dirty only once the file is written.
bool UserDefaults::writeLocked()
{
    if (!m_dirty)
        return true;
    // The folder may not exist before the first write.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    Error error;
    if (!PropertyList::writeFile(m_path, m_stored, PropertyList::Format::XML, &error)) {
        SystemLog::write(SystemLog::Channel::Unified,
                         QStringLiteral("User defaults “%1” could not be written: %2").arg(m_path, error.localizedFailureReason()));
        return false;
    }
    m_dirty = false;
    return true;
}

bool UserDefaults::synchronize()
{
    QMutexLocker lock(&m_mutex);
    return writeLocked();
}

QVariantMap UserDefaults::persistentDomain() const
{
    QMutexLocker lock(&m_mutex);
    return m_stored;
}

// Tokens count up from 1 and are not reused after a removal, so an old token cannot remove a newer
// observation.
quint64 UserDefaults::observe(const QString& key, Observer handler)
{
    QMutexLocker lock(&m_mutex);
    const quint64 token = m_nextToken++;
    m_observers.insert(token, {key, std::make_shared<Observer>(std::move(handler))});
    return token;
}

// An unknown token is ignored. A handler that a running setObject has already gathered may still
// be called once after this returns.
void UserDefaults::removeObservation(quint64 token)
{
    QMutexLocker lock(&m_mutex);
    m_observers.remove(token);
}

} // namespace platform
