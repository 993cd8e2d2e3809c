#pragma once
// The program's start-up: every registry is filled here, in one fixed
// order, before anything else runs; afterwards the registries are only read.

#include "Converter/Core/dmProject.h"

// Runs the start-up registrations once; later calls do nothing. Called
// right after the application object is made (which sets the C library's
// locale from the environment): numbers go back to the C form there.
void RegisterStartup();

// Where the program's own messages show once there is a window: the
// project's messages, and the reason a log file can't be made, go to Show
// (the window's message box); null sends them to standard error again.
void ShowProgramMessages(const TProjectMessageProc& Show);
