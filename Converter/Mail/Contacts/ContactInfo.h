#pragma once
// The small card of a contact that the archive browser shows when a contact
// is selected, with a default picture for a contact that has none.

#include "Common/FormatSettings.h"
#include "Common/TObject.h"
#include "Converter/Mail/Contacts/ContactHash.h"
#include "Converter/Mail/Contacts/ContactFields.h"

#include <memory>

class TContactInfo : public TObject {
public:
    // The card of Contact; its picture is put into Images as "avatar"
    // (replacing what was there), and the card refers to it by that name.
    QString BuildHTML(IContact& Contact, TContactImages& Images);
    // How dates are shown.
    TFormatSettings FormatSettings = TFormatSettings::User();

private:
    std::unique_ptr<TContactHash> FContactHash;
};
