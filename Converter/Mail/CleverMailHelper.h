#pragma once
// The sending host's address recovered from a message's header lines.

#include <QString>
#include <QStringList>

class TMimeMessage;

// The first address found in "X-AOL-ORIG-IP", then in the "Received" headers
// from the lowest upwards, then "X-AOL-IP", then "X-Originating-IP"; empty
// when none holds one.
QString GetSenderIPFromHeaders(const QStringList& RawHeaderLines);
QString GetSenderIPFromHeaders(const TMimeMessage& Msg);
