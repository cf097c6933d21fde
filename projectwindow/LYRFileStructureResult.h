#pragma once
// The answers of the project window's folder check, in the order the checks run (the first failure
// answers). Adding files and the CD import report only the two codes of the project's Files folder.
enum LYRFileStructureResult : int {
    FileStructureReady = 0,
    UnableToCreateFilesFolder = 50,
    FilesFolderNotWritable = 51,
    UnableToCreateApplicationSupportFolder = 1,
    ApplicationSupportFolderNotWritable = 3,
    UnableToCreateTempFolder = 2,
    TempFolderNotWritable = 4,
    UnableToLocateMusicMediaFolder = 5,
    UnableToCreateMusicLyrwellFolder = 6,
    MusicLyrwellFolderNotWritable = 7, // never answered: the build tests its output folder itself
};
