#pragma once
// The program's start-up: every registry is filled here, in one fixed
// order, before anything else runs; afterwards the registries are only read.

// Runs the start-up registrations once; later calls do nothing.
void RegisterStartup();
