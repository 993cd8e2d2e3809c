/*
 * Runs GMime's global set-up a single time, even when several threads arrive together.
 */
#include "Platform/Mime/MimeLibrary.h"

#include <gmime/gmime.h>

#include <mutex>

namespace MimeLibrary {

void Init()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

} // namespace MimeLibrary
