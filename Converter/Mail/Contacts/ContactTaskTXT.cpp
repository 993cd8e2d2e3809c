#include "Converter/Mail/Contacts/ContactTaskTXT.h"

#include "Common/xTemplate.h"
#include "Common/xUtils.h"
#include "Converter/Mail/Contacts/ContactFields.h"

TConvertResult TContactTaskTXT::ConvertContact(const QString& Dest)
{
    TTemplate T(Properties()->GetContactTextTemplate(), QStringLiteral("[]:"));
    for (TMacro& M : T) {
        M.Value = FieldText(GetFieldIndex(M.Name));
        // An address on one line: its lines side by side, quoted where they hold blanks.
        if (M.IsName(QStringLiteral("HOME_ADDRESS")) || M.IsName(QStringLiteral("BUSINESS_ADDRESS")))
            M.Value = DelimitedText(ContactTextLines(M.Value), u' ');
    }
    // Saved as lines: every line end CR LF, the notes' too.
    WriteOutputFile(Dest, (ContactTextLines(T.Value()).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    FDestinations << Dest;
    return crOK;
}
