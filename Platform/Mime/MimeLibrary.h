#pragma once
// Start-up of the MIME library, done once per process before first use.

namespace MimeLibrary {
void Init();
}
