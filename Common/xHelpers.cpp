#include "Common/xHelpers.h"

#include "Common/Exceptions.h"

void StreamWriteString(QIODevice& Stream, const QByteArray& S)
{
    if (S.isEmpty()) return;
    if (Stream.write(S) != S.size())
        throw EInOutError(QStringLiteral("Stream write error"));
}

QString IntToStrZeroPad(qint64 Value, int Width)
{
    return QString::number(Value).rightJustified(Width, u'0');
}
