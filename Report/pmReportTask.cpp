/*
 * Produces one report from start to end: the source chosen by the report mode delivers rows, these
 * are brought into one common column layout, and a writer picked by the convert type puts them
 * into the destination file. The task shares one process-wide report database with the sources and
 * removes it only if it made it. A run needs report properties and a registered source class;
 * lacking either, it raises before any row is read.
 */
#include "Report/pmReportTask.h"

#include "Common/xFileUtil.h"
#include "Common/xUtils.h"
#include "Converter/Core/cmProp.h"
#include "Converter/Core/cmTranslate.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Core/pmReportProp.h"
#include "Converter/Core/pmReportSource.h"
#include "Report/Output/CSVOutput.h"
#include "Report/Output/ExcelOutput.h"
#include "Report/Output/PDFOutput.h"
#include "Report/xSQLite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {

// The columns every report data set starts with, before the source's own.
const struct {
    const char* Name;
    TFieldType Type;
    int Size;
} kSyntheticFields[] = {{"id", ftInteger, 0},       {"name", ftWideString, 255},     {"path", ftWideString, 255},
                        {"owner_id", ftInteger, 0}, {"order_str", ftWideString, 255}, {"line", ftInteger, 0},
                        {"level", ftInteger, 0},    {"is_folder", ftInteger, 0}};

// Gives the writers the same leading columns for both kinds of source result. A SQLite table is
// queried again with literals standing in for the eight columns, followed by its own through "*";
// other data sets are copied into memory behind eight hidden fields. The names and their order in
// the query and in kSyntheticFields must stay in step.
std::unique_ptr<TDataSet> PrepareData(TDataSet& Result)
{
    if (auto* Table = dynamic_cast<TSQLiteTable*>(&Result)) {
        return OpenQueryOn(*Table->Database(),
                           QStringLiteral("select 0 as id, null as name, null as path, 0 as owner_id, null as order_str, "
                                          "0 as line, 0 as level, 0 as is_folder, * from ") +
                               QuoteSQLName(Table->TableName()));
    }
    auto Mem = std::make_unique<TMemData>();
    for (const auto& F : kSyntheticFields) Mem->AddField(QLatin1String(F.Name), F.Type, F.Size)->Visible = false;
    Mem->Open();
    Mem->CopyFromDataSet(Result);
    return Mem;
}

} // namespace

TReportTask::TReportTask(TCustomProperties* Properties) : TCustomTask(Properties)
{
    // A database that already exists is used as it is and stays in place afterwards, since FSelfDB
    // remains false.
    if (ReportDatabase()) return;
    auto Db = std::make_unique<TxSQLiteDatabase>();
    Db->SetDatabaseName(GetTempFileNameEx(QStringLiteral("sqb")));
    try {
        Db->CreateDatabase();
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so a half-made file
        // has to be removed here.
        QFile::remove(Db->DatabaseName());
        throw;
    }
    ReportDatabase() = std::move(Db);
    FSelfDB = true;
}

TReportTask::~TReportTask()
{
    // The order matters: the data set may hold an open statement on the database, and the file
    // name must be read before the database object is gone. The files are deleted only once the
    // connection is closed.
    FData.reset();
    if (!FSelfDB || !ReportDatabase()) return;
    const QString Name = ReportDatabase()->DatabaseName();
    ReportDatabase().reset();
    QFile::remove(Name);
    QFile::remove(Name + QStringLiteral("-journal"));
}

TPMReportProperties* TReportTask::Properties() const
{
    return dynamic_cast<TPMReportProperties*>(FProperties);
}

TConvertResult TReportTask::DoConvert(const QString& Source, const QString& Dest, PCustomInfo CustomInfo)
{
    SetDestination(Dest);
    return Convert(Source, Dest, CustomInfo);
}

TConvertResult TReportTask::Convert(const QString& Source, const QString& Dest, PCustomInfo)
{
    TPMReportProperties* P = Properties();
    if (!P) throw ECanNotConvert(QStringLiteral("A report needs report options"));
    // Without project data the report mode is 0.
    const int Mode = ProjectData() ? ProjectData()->ReportMode() : 0;
    const TReportSourceClass SourceClass = ReportSourceManager().GetSource(Mode);
    if (!SourceClass) throw ECanNotConvert(QStringLiteral("ReportSource class not defined"));

    std::unique_ptr<TReportSource> Src = SourceClass.Create(P, Source);
    Src->SetOnProgress([this](TObject*, int Percent, bool& Cancel) { DoProgress(Percent, Cancel); });
    TDataSet* Result = Src->Data();
    // Cancelled part way, the rows are not the report asked for: nothing is
    // written or opened as if it were complete.
    if (!Result || IsCanceled()) return crCancel;

    // The data set goes before its source, which drops the table it reads.
    struct Drop {
        // DropData is declared after Src and so destroyed before it, also when an exception leaves
        // the function.
        std::unique_ptr<TDataSet>& Data;
        ~Drop() { Data.reset(); }
    } DropData{FData};
    FData = PrepareData(*Result);
    TReportStyle Style(GetExeFolder() + QStringLiteral("XML/Styles/Third.fs3"));
    // The writer is made before the folder and the file, so an unknown convert type raises without
    // touching the destination.
    std::unique_ptr<TReportOutput> Writer = CreateReportOutput(P->ConvertType());

    ForceFolder(ExtractPathEx(Dest));
    TOutputFile Out(Dest);
    if (!Out.Open()) throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(Dest, Out.errorString()));
    FData->First();
    Writer->Process(Out, *P, &Style, *FData);
    // A failed commit raises here, so the opener below is not called for a file that was not
    // completed.
    if (!Out.Commit()) throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(Dest, Out.errorString()));

    // An empty routine in ReportOpener switches the opening off.
    if (ReportOpener()) ReportOpener()(Dest);
    return crOK;
}

std::unique_ptr<TReportOutput> CreateReportOutput(int ConvertType)
{
    switch (ConvertType) {
    case 100: return std::make_unique<TTextOutput>();
    case 101: return std::make_unique<TExcelOutput>();
    case 102: return std::make_unique<TCSVOutput>();
    case 103: return std::make_unique<TPDFOutput>();
    case 104: return std::make_unique<THTMLOutput>();
    default: throw EConvertMethod(QStringLiteral("Invalid convert method: %1").arg(ConvertType));
    }
}

TReportOpenProc& ReportOpener()
{
    // Where nothing on the desktop opens it, the user is told where it is.
    static TReportOpenProc Proc = [](const QString& FileName) {
        OpenWithDesktop(FileName, [FileName] {
            const QFileInfo Report(FileName);
            TellLinkNotOpened(QUrl::fromLocalFile(FileName).toString(),
                              Translate(QStringLiteral("The report \"%1\" is in the folder:")).arg(Report.fileName())
                                  + QLatin1Char('\n') + QDir::toNativeSeparators(Report.absolutePath()));
        });
    };
    return Proc;
}

void RegisterReportTask()
{
    // Each type listed here needs its case in CreateReportOutput, otherwise the task raises
    // EConvertMethod after the rows have been read.
    ConverterManager().RegisterTask(ByteSet({100, 101, 102, 103, 104}), TaskClassOf<TReportTask>(QStringLiteral("TReportTask")));
}
