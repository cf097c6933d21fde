// Handing finished part files to the music and audiobook applications.
#include "projectwindow/LYRAudioBookController.h"
#include "views/TAVOWindow.h"

// Answers each delivery call with a fixed value, reading no argument and touching no member, so
// the calls depend on no order.
bool LYRAudioBookController::addFilesToMusic(const QStringList&) { return false; }
// True even for an empty list, unlike the two other add calls.
bool LYRAudioBookController::addFilesToBooks(const QStringList&) { return true; }
bool LYRAudioBookController::addFilesWithSelectorName(const QString&, const QStringList&) { return false; }
QString LYRAudioBookController::libraryPlaylist() { return QString(); }
QString LYRAudioBookController::lyrwellPlaylist() { return QString(); }
void LYRAudioBookController::showLyrwellPlaylist() {}
bool LYRAudioBookController::booksHasBeenOpened() const { return true; }
// The pointer is not kept, so its lifetime stays the caller's concern.
void LYRAudioBookController::setMusicApplication(platform::MusicApplication*) {}
void LYRAudioBookController::setBooksOpener(platform::DesktopOpener*) {}
