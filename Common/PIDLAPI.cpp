/*
 * Maps Windows CSIDL folder numbers to the user's own folders through QStandardPaths; both
 * functions give the same answer.
 */
#include "Common/PIDLAPI.h"

#include <QStandardPaths>

bool GetSpecialFolder(int CSIDL, QString& Path)
{
    QStandardPaths::StandardLocation location;
    switch (CSIDL) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY: location = QStandardPaths::DesktopLocation; break;
    case CSIDL_PERSONAL: location = QStandardPaths::DocumentsLocation; break;
    case CSIDL_MYMUSIC: location = QStandardPaths::MusicLocation; break;
    case CSIDL_MYVIDEO: location = QStandardPaths::MoviesLocation; break;
    case CSIDL_MYPICTURES: location = QStandardPaths::PicturesLocation; break;
    // The generic locations carry no application or organization name, unlike AppConfigLocation
    // and AppDataLocation.
    case CSIDL_APPDATA: location = QStandardPaths::GenericConfigLocation; break;
    case CSIDL_LOCAL_APPDATA: location = QStandardPaths::GenericDataLocation; break;
    case CSIDL_PROFILE: location = QStandardPaths::HomeLocation; break;
    default: Path.clear(); return false;
    }
    // Qt may name a folder that does not exist yet. Closing slashes go, so "/data/" gives "/data",
    // but a lone "/" stays.
    Path = QStandardPaths::writableLocation(location);
    while (Path.size() > 1 && Path.endsWith(QLatin1Char('/'))) Path.chop(1);
    return !Path.isEmpty();
}

bool GetSpecialFolderPath(int CSIDL, QString& Path)
{
    return GetSpecialFolder(CSIDL, Path);
}
