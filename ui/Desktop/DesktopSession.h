#pragma once
// The windowed session of the program: the main window over the archives
// the project has open, shown until the user closes it.

// Plugs the desktop in, shows the main window and runs the event loop until
// the window closes; the caller routes the program's messages. The result is the process exit code of the session: 0
// after a normal close (File > Exit, the close button), 4 when the window
// could not be set up.
int RunMainWindow();
