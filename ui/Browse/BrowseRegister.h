#pragma once
// Start-up registrations of the browse frames.

// The file-list browse frame in the class registry under "ListBrowse", so
// that a product can create it by name.
void RegisterListBrowseFrame();
