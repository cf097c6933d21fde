/*
 * Finds resources under the ":/" prefix, builds paths of helper programs beside the executable,
 * and serves values from an information dictionary read on first use. The named getters go through
 * objectForInfoDictionaryKey() and so through infoDictionary(), which is why a value replaced by
 * setObjectForInfoDictionaryKey() shows up in them too.
 */
#include "platform/core/Bundle.h"

#include "platform/core/PropertyList.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>

namespace platform {

namespace {
QMutex g_infoMutex;
}

Bundle& Bundle::main()
{
    static Bundle bundle;
    return bundle;
}

QString Bundle::pathForResource(const QString& name, const QString& type, const QString& subdirectory) const
{
    // Name "a", type "png" and subdirectory "img" give ":/img/a.png"; an empty type adds no dot.
    QString path = QStringLiteral(":/");
    if (!subdirectory.isEmpty())
        path += subdirectory + u'/';
    path += name;
    if (!type.isEmpty())
        path += u'.' + type;
    return QFile::exists(path) ? path : QString();
}

QByteArray Bundle::dataForResource(const QString& name, const QString& type, const QString& subdirectory) const
{
    const QString path = pathForResource(name, type, subdirectory);
    if (path.isEmpty())
        return {};
    QFile f(path);
    // A resource that cannot be opened and one of zero length give the same empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QVariantMap& Bundle::infoDictionary() const
{
    QMutexLocker lock(&g_infoMutex);
    if (!m_infoLoaded) {
        m_info = PropertyList::readFile(QStringLiteral(":/Info.plist")).toMap();
        // Set even when the file gave no map: a failed read is not tried again and the dictionary
        // starts empty.
        m_infoLoaded = true;
    }
    return m_info;
}

QVariant Bundle::objectForInfoDictionaryKey(const QString& key) const
{
    return infoDictionary().value(key);
}

void Bundle::setObjectForInfoDictionaryKey(const QVariant& value, const QString& key)
{
    // Loads first, so that a later first read cannot overwrite the new value. This must happen
    // before locking, because g_infoMutex is not recursive and infoDictionary() takes it too.
    infoDictionary();
    QMutexLocker lock(&g_infoMutex);
    if (value.isValid())
        m_info.insert(key, value);
    else
        m_info.remove(key);
}

QString Bundle::bundleIdentifier() const { return objectForInfoDictionaryKey(QStringLiteral("CFBundleIdentifier")).toString(); }
QString Bundle::name() const { return objectForInfoDictionaryKey(QStringLiteral("CFBundleName")).toString(); }
QString Bundle::shortVersion() const { return objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")).toString(); }
QString Bundle::bundleVersion() const { return objectForInfoDictionaryKey(QStringLiteral("CFBundleVersion")).toString(); }

QString Bundle::localizedString(const QString& key, const QString& value, const QString& /*table*/) const
{
    if (key.isEmpty())
        return value;
    return key;
}

QString Bundle::pathForAuxiliaryExecutable(const QString& name) const
{
    const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    // Only builds the path; whether the file exists is not checked.
    return dir.isEmpty() ? QString() : dir + u'/' + name;
}

} // namespace platform
