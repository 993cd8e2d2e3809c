/*
 * Converts between text and base64 six bits at a time: the encoder looks its characters up in one
 * alphabet table, and the decoder goes back through an inverse lookup that has to agree with that
 * table.
 */
#include "Converter/Mail/vCardBase64.h"

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int AlphabetIndex(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
} // namespace

QString EncodeBase64Str(const QString& S)
{
    const qsizetype n = S.size();
    QString out;
    out.reserve(4 * ((n + 2) / 3));
    for (qsizetype i = 0; i < n; i += 3) {
        const unsigned b0 = S.at(i).unicode() & 0xFF;
        const unsigned b1 = i + 1 < n ? S.at(i + 1).unicode() & 0xFF : 0;
        const unsigned b2 = i + 2 < n ? S.at(i + 2).unicode() & 0xFF : 0;
        // Three bytes form 24 bits, read from the top as four 6-bit indexes: "Man" is 77, 97, 110,
        // which gives 19, 22, 5, 46 and so "TWFu".
        const unsigned group = (b0 << 16) | (b1 << 8) | b2;
        out += QLatin1Char(kAlphabet[(group >> 18) & 63]);
        out += QLatin1Char(kAlphabet[(group >> 12) & 63]);
        out += i + 1 < n ? QLatin1Char(kAlphabet[(group >> 6) & 63]) : QLatin1Char('=');
        out += i + 2 < n ? QLatin1Char(kAlphabet[group & 63]) : QLatin1Char('=');
    }
    return out;
}

QByteArray DecodeBase64Str(const QByteArray& S)
{
    QByteArray out;
    out.reserve(S.size() * 3 / 4 + 1);
    unsigned acc = 0;
    int bits = 0;
    for (char c : S) {
        const int v = AlphabetIndex(c);
        if (v < 0) break;
        // acc is not cleared between bytes; old bits run out at the top, which unsigned arithmetic
        // allows, and just the lowest "bits" bits are still pending.
        acc = (acc << 6) | unsigned(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((acc >> bits) & 0xFF);
        }
    }
    return out;
}
