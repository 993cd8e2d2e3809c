#pragma once
// Special folders of the user, found through the desktop's XDG locations. The
// folder ids keep the numbers the settings and callers have always used.

#include <QString>

enum : int {
    CSIDL_DESKTOP = 0x0000,
    CSIDL_PERSONAL = 0x0005,          // documents
    CSIDL_MYMUSIC = 0x000D,
    CSIDL_MYVIDEO = 0x000E,
    CSIDL_DESKTOPDIRECTORY = 0x0010,
    CSIDL_APPDATA = 0x001A,           // per-user configuration
    CSIDL_LOCAL_APPDATA = 0x001C,     // per-user data
    CSIDL_MYPICTURES = 0x0027,
    CSIDL_PROFILE = 0x0028,           // home folder
};

// The folder of the id, without a trailing delimiter; false (and Path empty)
// for an id this system has no folder for.
bool GetSpecialFolder(int CSIDL, QString& Path);
bool GetSpecialFolderPath(int CSIDL, QString& Path);
