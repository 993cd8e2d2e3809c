/*
 * Names a page size given in points and holds two start-up hooks of PDF output. PageName tries a
 * fixed table first and falls back to a measured text; the hooks stay empty until a function is
 * assigned through the reference they return.
 */
#include "Converter/Core/Formats/PDF/TxPDF.h"

#include <cmath>

namespace {

struct TPaperName {
    const char* Name;
    int Width;
    int Height;
};

// Searched in this order; sizes in points.
const TPaperName PaperNames[] = {
    {"A0", 2384, 3370},     {"A1", 1684, 2384},      {"A2", 1190, 1684},   {"A3", 842, 1190},   {"A4", 595, 842},
    {"A5", 420, 595},       {"A6", 298, 420},        {"A7", 210, 298},     {"A8", 148, 210},    {"B0", 2835, 4008},
    {"B1", 2004, 2835},     {"B2", 1417, 2004},      {"B3", 1001, 1417},   {"B4", 709, 1001},   {"B5", 499, 709},
    {"B6", 354, 499},       {"B7", 249, 354},        {"B8", 176, 249},     {"B9", 125, 176},    {"B10", 88, 125},
    {"C2", 1837, 1298},     {"C3", 1298, 919},       {"C4", 919, 649},     {"C5", 649, 459},    {"C6", 459, 323},
    {"Letter", 612, 792},   {"Legal", 612, 1008},    {"Ledger", 792, 1224}, {"Tabloid", 1224, 792},
    {"Executive", 522, 756}, {"ANSI C", 1584, 1224}, {"ANSI D", 2448, 1584}, {"ANSI E", 3168, 2448},
};

// "0.##": at most two decimals, no trailing zeros.
QString ShortNumber(double V, const TFormatSettings& Settings)
{
    // Two decimals are printed first, so the zero trimming stops at the point at the latest:
    // "100.00" becomes "100.", then "100".
    QString S = QString::number(std::round(V * 100) / 100, 'f', 2);
    while (S.endsWith(QLatin1Char('0'))) S.chop(1);
    if (S.endsWith(QLatin1Char('.'))) S.chop(1);
    return S.replace(QLatin1Char('.'), Settings.DecimalSeparator);
}

} // namespace

QString TxPDF::PageName(int Width, int Height, int Units, const TFormatSettings& Settings)
{
    // Either orientation matches, but only to the exact point: 842 x 595 is "A4", while 596 x 842
    // gives "Custom (210.26 x 297.04 mm)".
    for (const TPaperName& P : PaperNames)
        if ((P.Width == Width && P.Height == Height) || (P.Width == Height && P.Height == Width))
            return QString::fromLatin1(P.Name);
    const bool Inches = Units == 1;
    // An inch is 72 points, and 25.4 / 72 gives the millimetre factor.
    auto Convert = [&](int Points) { return Inches ? Points / 72.0 : Points * 0.352777778; };
    return QStringLiteral("Custom (%1 x %2 %3)")
        .arg(ShortNumber(Convert(Width), Settings), ShortNumber(Convert(Height), Settings),
             Inches ? QStringLiteral("inch") : QStringLiteral("mm"));
}

// Test the function before calling it: an empty std::function throws.
std::function<std::unique_ptr<TxPDF>()>& TxPDFFactory()
{
    static std::function<std::unique_ptr<TxPDF>()> F;
    return F;
}

std::function<void(const QString&, bool)>& FixPDFProducerProc()
{
    static std::function<void(const QString&, bool)> F;
    return F;
}
