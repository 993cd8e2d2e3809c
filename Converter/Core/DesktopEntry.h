#pragma once
// The program's place on the Linux desktop, written by the "init" run: a
// desktop entry that starts the window on an archive, and the archive type
// (*.olm) as a shared-mime-info package, both under the user's XDG data
// folder ($XDG_DATA_HOME, else ~/.local/share). Nothing outside it is touched.

#include <QString>

// The desktop entry's file name and the archive's MIME type.
QString DesktopEntryName();
QString ArchiveMimeType();

// Writes <data>/applications/<DesktopEntryName()> for Program and
// <data>/mime/packages/wendlore-olm.xml, then refreshes the user's MIME
// cache when the desktop's tool is installed. False when a file could not
// be written.
bool WriteDesktopEntry(const QString& Program);

// Program as one argument of a desktop entry's Exec key: quoted, with the
// characters the format reserves escaped.
QString DesktopExecArgument(const QString& Program);
