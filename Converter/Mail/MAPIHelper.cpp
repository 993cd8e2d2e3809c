#include "Converter/Mail/MAPIHelper.h"

#include <atomic>

namespace {
std::atomic<bool> GLogonTried{false};
} // namespace

bool TMAPIHelper::FindSMTP(const QByteArray& EX, QByteArray& SMTP)
{
    Q_UNUSED(EX);
    SMTP.clear();
    // The one logon of the process finds no session, so nothing resolves.
    GLogonTried = true;
    return false;
}

bool TMAPIHelper::LogonTried()
{
    return GLogonTried;
}
