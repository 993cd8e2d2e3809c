#pragma once
// Default file extensions of MIME content types.

#include <QString>

namespace MimeTypes {
// ".pdf" for "application/pdf"; empty when the type is unknown.
QString DefaultExtension(const QString& contentType);
}
