#pragma once
// Exchange addresses resolved to Internet addresses through an address book.
// Linux has no MAPI profile to log on to, so no address book answers: every
// lookup reports "not found" and the readers fall back on what the message
// itself stores.

#include <QByteArray>

class TMAPIHelper {
public:
    // True when the address book resolved EX, with SMTP set to its Internet
    // address; false otherwise, with SMTP empty.
    bool FindSMTP(const QByteArray& EX, QByteArray& SMTP);
    // Whether the process-wide logon has been tried (it is tried once).
    static bool LogonTried();
};
