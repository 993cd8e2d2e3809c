#pragma once
// The macro names of the contact templates and the contact fields they
// stand for ("FULL_NAME" is cfFullName); names ignore letter case.

#include "Common/xHash.h"
#include "Converter/Mail/MailIntf.h"

#include <QString>

class TContactHash : public TObject {
public:
    TContactHash();
    // The field of a macro name; a name outside the table is a fault of the
    // program's own templates and raises EAssertionFailed.
    TContactField GetField(const QString& Name) const;
    TContactField Field(const QString& Name) const { return GetField(Name); }
    bool Exists(const QString& Name) const { return FMacroHash.Exists(Name); }

private:
    TWideStringIntegerHash FMacroHash;
};
