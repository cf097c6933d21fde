#pragma once
// Warnings that a project lies on, or is about to be saved to, a volume whose file system does not keep
// everything the program relies on. Callers show them only for such file systems. One counter per kind of
// volume in the user defaults counts the showings; -1 means "Don't show this again" was checked, and that
// kind is no longer warned about, by either warning.
#include <QString>

// The user defaults of the three kinds.
inline const QString QKRecommendedAppleFilesystemsKey = QStringLiteral("recommendedAppleFilesystems"); // local
inline const QString QKRecommendedAppleSMBFlavorsKey = QStringLiteral("recommendedAppleSMBFlavors");   // SMB shares
inline const QString QKRecommendedAppleFilesharingKey = QStringLiteral("recommendedAppleFilesharing"); // other shares

// The kind of the item's volume: one of the three keys.
QString QKVolumeWarningKindOfItemAtPath(const QString& path);

// YES to open the document where it is ("Open Anyway"), NO to move it first ("Move Document").
bool QKWarnAboutDocumentVolume(const QString& documentPath);
// YES to continue with the location ("Continue"), NO to choose another ("Go Back").
bool QKWarnAboutSaveLocationVolume(const QString& locationPath);

// Only on systems 10.7.0 to 10.7.2: every tenth call recommends a system upgrade.
void QKRecommendSystemUpgradeForSandboxedFeatures();
