/*
 * Copies the messages of a mail folder or selection into an SQLite table and hands that table to
 * the report as a dataset. The constructor creates the table and prepares one insert statement,
 * Data fills and opens it, and the destructor drops it. Messages come from the list entries or,
 * when an entry has none, over the message bus. The parameters of the insert follow the order of
 * TMailInfo, so a change to that enum must be made in both SQL texts and in the binding loop.
 */
#include "Report/MailReportSource.h"

#include "Common/xUtils.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Core/pmReportProp.h"
#include "Converter/Mail/dmMail.h"
#include "Report/MailInfo.h"
#include "Report/xSQLite.h"

#include <sqlite3.h>

#include <cmath>

using namespace MailInfo;

namespace {

const QString kTable = QStringLiteral("MailReport");
const QString kCreate = QStringLiteral(
    "create table MailReport(nn integer primary key autoincrement ,sender uvarchar(128) collate UTF16,"
    "subject uvarchar(128) collate UTF16,\"to\" uvarchar(128) collate UTF16,cc uvarchar(128) collate UTF16,"
    "bcc uvarchar(128) collate UTF16,clientsubmit datetime,delivery datetime,creation datetime,"
    "modification datetime,attaches uvarchar(255) collate UTF16,priority integer,"
    "headers uvarchar(4096) collate UTF16,body uvarchar(10240) collate UTF16)");
// Has thirteen placeholders, one for each TMailInfo item. The key nn is left out, so SQLite
// numbers the rows in the order of insertion.
const QString kInsert = QStringLiteral(
    "insert into MailReport(sender, subject, \"to\", cc, bcc, clientsubmit, delivery, creation, modification, "
    "attaches, priority, headers, body) values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
// The longest body kept, in UTF-16 units.
constexpr qsizetype kMaxBody = 32765;

// Looked up anew at each use, and throws when there is no open database, so callers get a usable
// reference.
TxSQLiteDatabase& Database()
{
    if (!ReportDatabase() || !ReportDatabase()->Connected())
        throw EDatabaseError(QStringLiteral("No report database"));
    return *ReportDatabase();
}

// The first Max units of S, a surrogate pair never cut in two.
QString CutText(const QString& S, qsizetype Max)
{
    if (S.size() <= Max) return S;
    // With Max 5, a high surrogate at index 4 has its second half outside the limit, so only 4
    // units are kept.
    return S.left(S.at(Max - 1).isHighSurrogate() ? Max - 1 : Max);
}

int BindText(sqlite3_stmt* Stmt, int i, const QString& S)
{
    // The length is in bytes, two per UTF-16 unit. SQLITE_TRANSIENT makes SQLite copy the text,
    // which is needed because callers pass temporaries that are gone before the step.
    return sqlite3_bind_text16(Stmt, i, S.utf16(), int(S.size() * 2), SQLITE_TRANSIENT);
}

int BindValue(sqlite3_stmt* Stmt, int i, const QVariant& V)
{
    if (!V.isValid() || V.isNull()) return sqlite3_bind_null(Stmt, i);
    switch (V.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong: return sqlite3_bind_int64(Stmt, i, V.toLongLong());
    case QMetaType::Double: return sqlite3_bind_double(Stmt, i, V.toDouble());
    default: return BindText(Stmt, i, V.toString());
    }
}

// The message of entry i asked for over the bus; null when none comes.
IMailMessagePtr RequestMail(TFileList& List, int i)
{
    // The handler is expected to set Msg before Publish returns. The last argument is false
    // because Rec stays owned here, unlike the data of a file update.
    std::unique_ptr<TMailMessage> Rec(TMailMessage::Create(&List, i));
    try {
        if (MessageBus()) MessageBus()->Publish(QStringLiteral("request.mail"), Rec.get(), false);
    } catch (const std::exception&) {
        // An error in a handler costs only this message: the row is still inserted, with nulls and
        // empty texts.
        return nullptr;
    }
    return Rec->Msg;
}

} // namespace

TMailReportSource::TMailReportSource(TPMReportProperties* Properties, const QString& Source)
    : TReportSource(Properties, Source)
{
    TxSQLiteDatabase& Db = Database();
    // The table must exist before the insert can be prepared, as SQLite resolves its names at that
    // point.
    ExecSQLOn(Db, kCreate, TSQLParams());
    Db.Check(sqlite3_prepare16_v2(Db.Handle(), kInsert.utf16(), int(kInsert.size() * 2), &FStmt, nullptr));
    FData = std::make_unique<TSQLiteTable>(&Db, kTable);
}

TMailReportSource::~TMailReportSource()
{
    // The dataset and the statement go first, since a statement still reading the table would keep
    // SQLite from dropping it.
    FData.reset();
    sqlite3_finalize(FStmt);
    if (ReportDatabase() && ReportDatabase()->Connected()) {
        // No error may leave a destructor.
        try {
            if (ReportDatabase()->InTransaction()) ReportDatabase()->Rollback();
            ReportDatabase()->Execute(QStringLiteral("drop table if exists ") + QuoteSQLName(kTable));
        } catch (const Exception&) {
            // A reader still holds the table: it goes with the database file.
        }
    }
}

TDataSet* TMailReportSource::Data()
{
    TMailProjectData* Project = MailProjectData();
    if (!Project) throw EDatabaseError(QStringLiteral("No mail project to read messages from"));
    TxSQLiteDatabase& Db = Database();

    Project->InitFileList(FList);
    FList.Clear();
    // The folder is expanded as a path: no text of it is read as keys.
    const QString Source = FSource.startsWith(QLatin1Char('"')) ? UnquoteStr(FSource, QLatin1Char('"')) : FSource;

    TMailMsgInfo Info;
    Info.InDetail = true;
    // The messages the window gave for the folder, else those the source's
    // path names.
    TCustomProperties* Selection = FProperties ? FProperties->Selection() : nullptr;
    // A reference, not a copy: clearing Entry->Msg below changes the selection's own entries, so a
    // later run over them asks for the messages over the bus.
    TFileList& Rows = Selection ? Selection->List() : FList;
    try {
        if (!Selection) Project->ExpandMailPath(Source, FList, false);
        // One transaction for all rows spares SQLite a commit to disk for each insert.
        Db.StartTransaction();
        const int Count = Rows.Count();
        for (int i = 0; i < Count; ++i) {
            auto* Entry = static_cast<TFileListInfo*>(Rows.GetInfo(i, QStringLiteral("mail")));
            Info.Msg = Entry ? Entry->Msg : nullptr;
            if (!Info.Msg) Info.Msg = RequestMail(Rows, i);
            for (int k = 0; k < MailInfoCount; ++k) {
                const auto I = TMailInfo(k);
                int R;
                if (I == mifAttaches) {
                    // Info.InDetail is set, so this is the list of names.
                    R = BindText(FStmt, k + 1, Info.Str(I));
                } else if (I == mifBody) {
                    R = BindText(FStmt, k + 1, CutText(Info.Value(I).toString(), kMaxBody));
                } else if (IsDateInfo(I)) {
                    // An unknown date (0) is no date, not the first day of the count.
                    const QVariant D = Info.Value(I);
                    R = D.isValid() && D.toDouble() != 0 ? sqlite3_bind_double(FStmt, k + 1, DateTimeToJulianDate(D.toDouble()))
                                                         : sqlite3_bind_null(FStmt, k + 1);
                } else {
                    R = BindValue(FStmt, k + 1, Info.Value(I));
                }
                Db.Check(R);
            }
            // The entry's message goes, so that it can be freed.
            Info.Msg.reset();
            if (Entry) Entry->Msg.reset();
            const int R = sqlite3_step(FStmt);
            // Reset before the check, so the statement is ready for new bindings even after a
            // failed step. Old bindings survive a reset, but the loop sets all thirteen for each
            // row.
            sqlite3_reset(FStmt);
            Db.Check(R);
            bool Cancel = false;
            // Reports the row just written by its index from 0: three rows give 0, 33 and 67.
            DoProgress(int(std::lround(i * 100.0 / Count)), Cancel);
            // Leaves the loop only, so the rows written so far are committed and reported.
            if (Cancel) break;
        }
        Db.CommitTran();
    } catch (...) {
        // The table stays usable for the next report of the run.
        if (Db.InTransaction()) Db.Rollback();
        Project->FinalizeReport();
        throw;
    }
    // Runs on both ways out of the loop, here and before the error is passed on.
    Project->FinalizeReport();
    FData->Open();
    // Stays owned by this source and is valid only as long as the source lives.
    return FData.get();
}

void RegisterMailReportSource()
{
    // Registers the class under 0, the one mode that BuildMailReportColumns accepts.
    ReportSourceManager().SetSource(0, ReportSourceClassOf<TMailReportSource>(QStringLiteral("TMailReportSource")));
}
