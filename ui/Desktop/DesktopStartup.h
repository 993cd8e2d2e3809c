#pragma once
// Plugs the preview panel, printing, the help menu with its command-line
// help, the options dialog and the start window into the main windows'
// hooks. Called once, after the start-up registrations, before the main
// window opens; needs the QApplication.

void InstallDesktop();
