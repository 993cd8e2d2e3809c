/*
 * Translates field names into TContactField values through a hash filled once in the constructor
 * and only read afterwards.
 */
#include "Converter/Mail/Contacts/ContactHash.h"

#include "Converter/Core/dmProject.h"

TContactHash::TContactHash()
{
    // In the order of TContactField: the position is the field.
    static const char* const Names[] = {
        "FULL_NAME",  "COMPANY",     "JOB_TITLE",      "FILE_AS",        "EMAIL",      "DISPLAY",
        "WEB_ADDRESS", "IM_ADDRESS", "BUSINESS_FAX",   "BUSINESS_PHONE", "HOME_PHONE", "MOBILE_PHONE",
        "BUSINESS_ADDRESS", "NOTES", "NOTES_TXT",      "DEPARTMENT",     "OFFICE",     "PROFESSION",
        "MANAGER",    "ASSISTANT",   "NICKNAME",       "TITLE",          "SUFFIX",     "PARTNER",
        "BIRTHDAY",   "ANNIVERSARY", "FIRST_NAME",     "LAST_NAME",      "HOME_ADDRESS", "AVATAR"};
    // Catches a missing or surplus name, but not two swapped ones, which would silently exchange
    // their fields.
    static_assert(std::size(Names) == cfAvatar + 1);
    for (int i = 0; i < int(std::size(Names)); ++i) FMacroHash.Add(QString::fromLatin1(Names[i]), i);
}

TContactField TContactHash::GetField(const QString& Name) const
{
    // Tested before the lookup so that an unknown name raises an error instead of being cast to
    // some field; "COMPANY", second in the table, gives value 1.
    if (!FMacroHash.Exists(Name))
        throw EAssertionFailed(QStringLiteral("Assertion failure (Converter/Mail/Contacts/ContactHash: ") + Name
                               + QLatin1Char(')'));
    return TContactField(FMacroHash.Get(Name));
}
