#pragma once
// Phone message backups (".vmsg") as an HTML table: one row per message
// with its date, telephone number and text.

#include <QString>

// Writes HTMLFile (UTF-8, no byte-order mark); raises EInOutError when it
// cannot be written. Quoted-printable text is not decoded.
void VMsgToHTML(const QString& VMsgFile, const QString& HTMLFile);
