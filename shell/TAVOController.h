#pragma once
// The application delegate: one instance for the run, reached through sharedController(). It knows the
// names of the music and audiobook applications that finished books go to, carries the small menu
// actions that no window handles, and takes part in termination. The open/close flow, the Help menu,
// the preferences and the launch sequence add their operations to it.
//
// Stand-ins here: the music application is the desktop's handler of the product's M3U8 playlist, the
// audiobook application the desktop's handler of MPEG-4 audio; their names come from the desktop's
// default-application tables.
#include <QObject>
#include <QString>
#include <memory>

class LYRAudioBook;
class QAction;
class TAVOControllerFolders;

class TAVOController : public QObject {
    Q_OBJECT
public:
    // The first instance made becomes the shared one, until it is destroyed.
    explicit TAVOController(QObject* parent = nullptr);
    ~TAVOController() override;
    // Null before the instance exists.
    static TAVOController* sharedController();

    // --- Names of the applications finished books go to, worked out once per run ------------------
    struct ApplicationNames {
        QString musicApplicationName;
        QString musicApplicationIdentifier;
        QString musicMediaFolderBookmarkPreferenceName;
        QString addMusicToMusicPreferenceName;
        QString booksApplicationName;
    };
    static QString musicApplicationName();
    static QString musicApplicationIdentifier();
    static QString musicMediaFolderBookmarkPreferenceName();
    static QString addMusicToMusicPreferenceName();
    static QString booksApplicationName();
    // The names as the running system and desktop give them now; the operations above keep the first.
    static ApplicationNames applicationNamesNow();

    // --- Application delegate ---------------------------------------------------------------------
    bool applicationShouldOpenUntitledFile() const { return false; }
    bool quit() const { return true; }
    // Answers what quit() answers: terminate now, with no question of the delegate's own.
    bool applicationShouldTerminate() const { return quit(); }
    bool windowShouldClose() const { return true; }

    // The older way of opening a package: chapter files whose extension is not "mov" are renamed with
    // ".mov" appended and the property list rewritten; then a book from the list. Null when the path is
    // empty or the package holds no "Audiobook.plist".
    static std::shared_ptr<LYRAudioBook> openProjectAtPath(const QString& path);

    // The media folder and application folders; wired once that class joins (null until then).
    std::shared_ptr<TAVOControllerFolders> folders() const { return m_folders; }
    void setFolders(std::shared_ptr<TAVOControllerFolders> folders) { m_folders = std::move(folders); }

public slots:
    void about();
    // The tag of the sending menu item (QAction::data()) stored as a 32-bit number.
    void MP3ID3v1TextEncodingMenuItem(QAction* sender = nullptr);
    void perChapterPartNameStyleMenuItem(QAction* sender = nullptr);
    void displayNotifications() {}
    void userInput() {}
    // Quit: asks applicationShouldTerminate(), then ends the application.
    void terminate();
    // Writes the user defaults to disk.
    void applicationWillTerminate();

private:
    static const ApplicationNames& names();
    void storeTag(const QString& key, QAction* sender);

    std::shared_ptr<TAVOControllerFolders> m_folders;
};
