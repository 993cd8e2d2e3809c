#pragma once
// Internet shortcut files (".url"): INI text with the address under
// "[InternetShortcut]".

#include <QString>

// The value "URL" of the section "InternetShortcut" (names ignore letter
// case; blanks around the value are dropped), or the empty text when the
// file, the section or the value is missing.
QString ReadURLFile(const QString& FileName);
