#pragma once
// Default file extensions of MIME content types: the program's fixed table
// first, then types common in mail that it lacks, then the system's table.

#include <QString>

namespace MimeTypes {
// ".pdf" for "application/pdf"; empty when the type is unknown.
QString DefaultExtension(const QString& contentType);
}
