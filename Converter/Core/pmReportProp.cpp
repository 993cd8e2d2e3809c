/*
 * Keeps a report job's format number, extension and destination in step, and moves the format and
 * the column layout between the object, the product definition and a settings store. Construction
 * and loading both pass the format through SetConvertType, which derives the extension and the
 * output file from it; copying goes around it. The layout comes from the store, and
 * InitDefaultLayout steps in when the store yields no columns.
 */
#include "Converter/Core/pmReportProp.h"

#include "Common/xFileUtil.h"
#include "Converter/Core/cmTranslate.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Core/pmReportSource.h"

namespace {

// The position of a name is the format number minus 100, so the names here and the extensions in
// kReportExt must keep the same order.
const QString kReportTypes = QStringLiteral("text,excel,csv,pdf,html");
const QString kLayoutKey = QStringLiteral("Layout");
const char* const kReportExt[] = {"txt", "xlsx", "csv", "pdf", "html"};

} // namespace

const TPropTable& TPMReportProperties::ClassPropTable()
{
    using C = TPMReportProperties;
    static const TPropTable T = TPropTableBuilder<C>(QStringLiteral("TPMReportProperties"), &TReportProperties::ClassPropTable())
        .Prop(QStringLiteral("ConvertType"), &C::ConvertType, &C::SetConvertType).Default(QStringLiteral("103"))
        .ReadOnly(QStringLiteral("ShowPaperOptions"), &C::ShowPaperOptions)
        .Build();
    return T;
}

TPMReportProperties::TPMReportProperties()
{
    Layout()->Paper()->SetOptions({ReportPaper::ppoFitToPage, ReportPaper::ppoAutosize});
    SetOpenDestination(false);
    // Has to run before InitDefaultLayout: the project's column set is null until prepared, and
    // the fallback layout would then stay empty.
    if (TProjectData* P = ProjectData()) P->PrepareReport();
    SetConvertType(103);
    Layout()->SetViewProperties({rstFullFileName});
    InitDefaultLayout();
}

void TPMReportProperties::SetConvertType(int Value)
{
    if (Value > 104) throw EConvertMethod(QStringLiteral("Invalid convert method: %1").arg(Value));
    FConvertType = Value;
    // The extension table starts at 100: 103 picks index 3, "pdf", while 99 would index before the
    // array. Extension and destination therefore keep their old values here.
    if (Value < 100) return;
    DefaultExt = QString::fromLatin1(kReportExt[Value - 100]);
    // Only the folder of the old destination survives; its file name is replaced on each call with
    // a value from 100 up, even when the format does not change.
    QString Folder = ExtractPathEx(Destination());
    if (Folder.isEmpty()) Folder = InitDestinationFolder();
    SetDestination(IncludeDelimiter(Folder) + Translate(QStringLiteral("Report")) + QLatin1Char('.') + DefaultExt);
}

void TPMReportProperties::InitDefaultLayout()
{
    TProjectData* P = ProjectData();
    if (TxmlNode* Def = P && P->SchemeXML() ? P->SchemeXML()->FindNode(QStringLiteral("Report\\Layout")) : nullptr) {
        Layout()->LoadFromNode(TXMLNodeWrap::Wrap(Def));
        return;
    }
    if (const TReportColumns* Columns = P ? P->ReportColumns() : nullptr)
        for (const auto& D : *Columns) Layout()->Add(D->Column.Name);
}

bool TPMReportProperties::CanStart() const
{
    return !Destination().trimmed().isEmpty();
}

bool TPMReportProperties::CheckReportCorrect()
{
    return ReportSourceManager().GetSource(0) && ReportDefinitionProvider();
}

void TPMReportProperties::SaveToIni(IXMLIni& Ini)
{
    // Clearing first also drops the layout of an earlier save, so that a
    // load finds the latest one. The layout lives below this key, not at
    // the store's root, where two report jobs would share one.
    Ini.SectionClear();
    Ini.WriteOrdValues(QStringLiteral("ReportType"), kReportTypes, FConvertType - 100);
    AtNestedKey(Ini, kLayoutKey, true, [&] {
        Layout()->SaveToIni(Ini);
        Layout()->SaveToNode(Ini.GetKeyNode());
    });
}

void TPMReportProperties::LoadFromIni(IXMLIni& Ini)
{
    TReportProperties::LoadFromIni(Ini);
    // The default ordinal 3 gives 103, so options without a stored format load as PDF.
    SetConvertType(Ini.ReadOrdValue(QStringLiteral("ReportType"), kReportTypes, 3) + 100);
    AtNestedKey(Ini, kLayoutKey, false, [&] {
        Layout()->LoadFromNode(Ini.GetKeyNode());
        if (Layout()->Count() == 0) InitDefaultLayout();
    });
    // Repeats the constructor's fixed choices after the load, so that other values brought in by
    // the store do not last.
    Layout()->Paper()->SetOptions({ReportPaper::ppoFitToPage, ReportPaper::ppoAutosize});
    Layout()->SetViewProperties({rstFullFileName});
    SetOpenDestination(false);
}

void TPMReportProperties::Assign(const TPersistent& Source)
{
    TReportProperties::Assign(Source);
    if (const auto* Src = dynamic_cast<const TPMReportProperties*>(&Source)) {
        // Directly: the setter would rename the copied destination.
        FConvertType = Src->FConvertType;
        DefaultExt = Src->DefaultExt;
    }
}
