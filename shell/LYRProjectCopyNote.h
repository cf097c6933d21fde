#pragma once
// The note that each copy of the program with a project open keeps in its package, in the hidden
// folder ".Lyrwell-Open" (one file a copy, named by a token of its own): who the copy is (its machine
// and that machine's start, its process and when that started, its host's name) and the files it put
// in the package, each with the stamp that tells it from a file put at its path later. The hidden
// names of the files it is adding carry its token too. Another copy's clean-up leaves every file a live
// copy's note claims; a note whose copy has ended (its process is gone from this machine, this machine
// has restarted since, or a copy elsewhere, or one that /proc does not show, has not renewed it for a
// long time) lets its files go, so that what a crash left is still cleaned up. How long a note has
// gone unrenewed is told by the volume's own clock, which every copy sharing the package sees.
//
// The book never sees the notes. Main thread only.
#include "platform/core/FileStamp.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

class LYRProjectCopyNote {
public:
    static inline const QString kFolderName = QStringLiteral(".Lyrwell-Open");
    // What the hidden name of a file being added begins with; the adding copy's token and "-" follow.
    static inline const QString kAddingPrefix = QStringLiteral(".Lyrwell-Adding-");
    // A note on another machine that has not been renewed for this long is taken for one whose copy
    // has ended; the copy renews it far more often (kRenewalInterval).
    static constexpr qint64 kStaleAfterSeconds = 7 * 24 * 3600;
    static constexpr int kRenewalIntervalMilliseconds = 15 * 60 * 1000;
    // A note larger than this is no note of the program's.
    static constexpr qint64 kNoteLimit = 16 << 20;

    // What tells a file from another put at its path later: its inode, size and modification time, as
    // the note keeps them (the device does not count: a copy on another machine knows the shared volume
    // by a number of its own).
    struct Stamp : platform::FileStamp {
        bool isValid() const { return valid; }
        bool operator==(const Stamp& other) const { return hasSameContentOnAnyMachineAs(other); }
        // The item itself, a link as a link; invalid when none.
        static Stamp ofItemAt(const QString& path) { return {platform::FileStamp::of(path, Links::AsThemselves)}; }
    };

    // What the notes of the other copies in a package say.
    struct Others {
        // False when a note is there that cannot be read: it might claim anything.
        bool readable = true;
        // Paths relative to the package that live copies claim.
        QSet<QString> liveClaims;
        // The files the notes of ended copies claim, with the stamps they had then.
        QMultiHash<QString, Stamp> leftovers;
        // The notes of ended copies, as paths, and their tokens.
        QStringList endedNotes;
        QSet<QString> endedTokens;
        // Whether the file at `relative` (inside `package`) is one an ended copy left: its note claims it
        // with the stamp it still has.
        bool isLeftover(const QString& package, const QString& relative) const;
        // Whether the file name is a hidden name under which an ended copy was adding a file.
        bool isEndedAddingName(const QString& fileName) const;
    };

    LYRProjectCopyNote();
    // Takes the note away: the copy is no longer open.
    ~LYRProjectCopyNote();
    LYRProjectCopyNote(const LYRProjectCopyNote&) = delete;
    LYRProjectCopyNote& operator=(const LYRProjectCopyNote&) = delete;

    // Puts this copy's note in `package`, claiming `claims` (paths relative to the package); a note in
    // another package goes. Written again only when the package or the claims changed. False (logged
    // once) when it cannot be written.
    bool place(const QString& package, const QSet<QString>& claims);
    // Renews the note's time, for the copies on other machines; writes it again when it is gone.
    void renew();
    // Takes this copy's note away.
    void remove();
    QString package() const { return m_package; }
    // The paths (relative to the package) the note claims.
    QSet<QString> claims() const { return QSet<QString>(m_claims.keyBegin(), m_claims.keyEnd()); }
    QString notePath() const;
    // What the hidden names of the files this copy adds begin with, and whether a name is one of them.
    QString addingPrefix() const { return kAddingPrefix + m_token + QLatin1Char('-'); }
    bool isOwnAddingName(const QString& fileName) const { return fileName.startsWith(addingPrefix()); }
    // Takes away, once an add into `folder` has ended, the hidden names it kept for the files it put
    // there: of those the note claims now, and of those it took away again.
    void letGoOfAddingNames(const QString& folder) const { releaseAddingNames(folder, true); }
    // Whether the note could not be written because the notes' folder belongs to another user (a copy
    // the superuser ran kept it its own).
    bool isKeptOutByAnotherUsersFolder() const { return m_keptOut; }

    // The notes of the other copies in `package` at this moment.
    Others others(const QString& package) const;
    // Removes the notes of ended copies, and what interrupted writes of them left.
    static void removeEndedNotes(const Others& others);

private:
    bool write();
    // The hidden names an add keeps for its files until the note claims them go once it does.
    void releaseAddingNames() const;
    void releaseAddingNames(const QString& folder, bool addEnded) const;

    QString m_token;
    QString m_package;
    QHash<QString, Stamp> m_claims;
    bool m_placed = false;
    bool m_failureLogged = false;
    bool m_keptOut = false;
};
