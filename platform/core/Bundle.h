#pragma once
// The application bundle: resources compiled into the Qt resource system (":/"), the information
// dictionary "Info.plist" and the program's helper executables beside the main one.
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace platform {

class Bundle {
public:
    static Bundle& main();

    // ":/<subdirectory>/<name>.<type>" when that resource exists; empty otherwise.
    QString pathForResource(const QString& name, const QString& type, const QString& subdirectory = {}) const;
    // The resource's bytes; empty when there is no such resource.
    QByteArray dataForResource(const QString& name, const QString& type, const QString& subdirectory = {}) const;

    const QVariantMap& infoDictionary() const;
    QVariant objectForInfoDictionaryKey(const QString& key) const;
    // Replaces one value of the information dictionary for the rest of the run (an invalid value
    // removes the key): tests set what a packager would.
    void setObjectForInfoDictionaryKey(const QVariant& value, const QString& key);
    QString bundleIdentifier() const;
    QString name() const;          // CFBundleName
    QString shortVersion() const;  // CFBundleShortVersionString
    QString bundleVersion() const; // CFBundleVersion

    // Texts are kept in English: the key is the text, so a lookup answers the key itself unless a
    // value is given for a missing key.
    QString localizedString(const QString& key, const QString& value = {}, const QString& table = {}) const;

    // The path of a helper executable shipped beside the application.
    QString pathForAuxiliaryExecutable(const QString& name) const;

private:
    Bundle() = default;
    mutable QVariantMap m_info;
    mutable bool m_infoLoaded = false;
};

} // namespace platform
