/*
 * Turns the data set into text one line at a time. The columns are picked once from the layout,
 * and the header and the rows both follow that one list, so every cell stays under its caption. A
 * value goes through FieldText, which makes its text, and Quote, which escapes it, before Write
 * sends the joined line out. Reading starts at the data set's current row and leaves it at the
 * end.
 */
#include "Report/Output/CSVOutput.h"

#include "Common/xTemplate.h"
#include "Converter/Core/ReportProp.h"
#include "Platform/DataSet/DataSet.h"

#include <QIODevice>

#include <vector>

namespace {

QString Quote(const QString& S)
{
    for (const QChar C : S)
        if (C == u',' || C == u'"' || C == u'\r' || C == u'\n') {
            QString Q = S;
            // The inner quotes are doubled before the outer ones are added, so 3" pipe, wide
            // becomes "3"" pipe, wide".
            return QLatin1Char('"') + Q.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
        }
    return S;
}

QString FieldText(const TField& F)
{
    if (F.IsNull()) return QString();
    if (F.IsDateTime()) {
        const TDateTime D = F.AsDateTime();
        if (D == 0) return QString();
        const TFormatSettings& S = F.DataSet()->FormatSettings;
        if (F.DataType() == ftDate) return TMacro::FormatDateTime(QStringLiteral("ddddd"), D, S);
        if (F.DataType() == ftTime) return DateTimeUtil::ToQDateTime(D).time().toString(S.LongTimeFormat);
        return DateTimeUtil::ToQDateTime(D).date().toString(S.ShortDateFormat) + QLatin1Char(' ') +
               DateTimeUtil::ToQDateTime(D).time().toString(S.LongTimeFormat);
    }
    if (F.IsBlob()) return QString();
    const QString Text = F.AsString();
    // A text from a message that a spreadsheet would read as a formula is
    // kept as text by a leading apostrophe; numbers are written as they are.
    if (F.DataType() == ftString || F.DataType() == ftWideString)
        if (!Text.isEmpty() && QStringView(u"=+-@\t\r").contains(Text[0])) return QLatin1Char('\'') + Text;
    return Text;
}

void Write(QIODevice& Stream, const QStringList& Fields)
{
    const QByteArray B = (Fields.join(QLatin1Char(',')) + QStringLiteral("\r\n")).toUtf8();
    // A short write counts as a failure too, so a full disk ends the report instead of leaving a
    // cut line unnoticed.
    if (Stream.write(B) != B.size())
        throw EInOutError(QStringLiteral("Cannot write the report: %1").arg(Stream.errorString()));
}

} // namespace

void TCSVOutput::Process(QIODevice& Stream, TReportProperties& Report, TReportStyle*, TDataSet& Qr)
{
    std::vector<TField*> Fields;
    QStringList Line;
    for (const auto& Col : *Report.Layout()) {
        if (Col->Name.compare(QLatin1String("fileicon"), Qt::CaseInsensitive) == 0 ||
            Col->Name.compare(QLatin1String("thumbnail"), Qt::CaseInsensitive) == 0)
            continue;
        Fields.push_back(Qr.FieldByName(Col->Name));
        Line << Quote(TReportLayout::Heading(*Col));
    }
    Write(Stream, Line);
    for (; !Qr.Eof(); Qr.Next()) {
        Line.clear();
        for (const TField* F : Fields) Line << Quote(FieldText(*F));
        Write(Stream, Line);
    }
}
