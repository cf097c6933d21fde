#pragma once
// Hands the parts of a finished build to the music or the audiobook application and shows them there.
// The project window owns one. Main thread only.
#include <QString>
#include <QStringList>

namespace platform { class MusicApplication; class DesktopOpener; }

class LYRBookDelivery {
public:
    // Appends the part files to the product's playlist; false (with unableToAddToMusic recorded in the
    // scope addingFileToMusic) when they are not all in it.
    bool addFilesToMusic(const QStringList& paths);
    // Opens the part files with the audiobook application; false (with unableToAddToBooks recorded in
    // the scope addingFileToBooks) when the desktop could not open them all.
    bool addFilesToBooks(const QStringList& paths);
    // Brings the audiobook application forward with the part.
    void showInBooks(const QString& part);
    // Sends the hand-off operation that the save-to settings name ("addFilesToMusic:" or
    // "addFilesToBooks:"); false for any other name.
    bool addFilesWithSelectorName(const QString& selectorName, const QStringList& paths);
    // The library: the media folder; empty when none can be worked out.
    QString libraryPlaylist();
    // The product's playlist (found or made); empty when it cannot be.
    QString lyrwellPlaylist();
    // Shows the product's playlist in the music application; nothing visible when it cannot.
    void showLyrwellPlaylist();
    // Whether the audiobook application has ever been opened.
    bool booksHasBeenOpened() const;

    // The music application and the desktop opener the hand-offs use; tests hand in fakes (not owned;
    // nullptr restores the real ones).
    static void setMusicApplication(platform::MusicApplication* application);
    static void setBooksOpener(platform::DesktopOpener* opener);
    // The music application in use: the one handed in, else the player on the session bus.
    static platform::MusicApplication& musicApplication();
};
