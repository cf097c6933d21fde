#pragma once
// Short sounds at the volume the user set for alerts, the list of sound files installed for alerts,
// and a beep that never fails.
#include <QString>
#include <QStringList>
#include <QVariant>

class QMediaPlayer;

// Plays the sound file at QKSystemAlertVolume(); false for a value that is not a text or a file that
// cannot be opened. Returns at once: the sound plays in the background.
bool QKSoundPlay(const QVariant& path);
// Plays the file at the volume (0 to 1) on the calling thread's player, replacing what that player
// plays; false when the file cannot be opened.
bool QKSoundPlayAtVolume(const QString& path, float volume);
// The calling thread's player, or null before its first sound.
QMediaPlayer* QKSoundPlayThePlayer();
// Unloads and deletes this thread's player, while the application still stands: the multimedia back
// end crashes when a player with a loaded source goes among the application's children at exit.
void QKSoundPlayRelease();

// The user default "com.apple.sound.beep.volume" clamped to 0 to 1; 1 when absent.
float QKSystemAlertVolume();
// The default output device's volume; 1 when the device cannot be asked (Qt offers no such query).
float QKDefaultOutputDeviceVolume();

// The sound files of the system's sounds folder, then those of the local and the user's folders, a
// later file replacing an earlier one of the same name (ignoring case); in the file browser's order.
QStringList QKAvailableAlertSoundPaths();
// The same over the three given folders (system, local, user).
QStringList QKAvailableAlertSoundPathsInFolders(const QString& systemFolder, const QString& localFolder,
                                                const QString& userFolder);

// The system beep; a failure is logged, never raised.
void QKBeep();
