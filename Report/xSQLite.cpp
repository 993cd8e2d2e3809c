/*
 * Runs SQL on SQLite databases and shows the rows as data sets with typed fields. A statement is
 * prepared, its parameters are bound by name, and it is stepped one row at a time; failures on
 * this path become exceptions. Dates and times are bound as Julian day numbers and turned back
 * when read. A query keeps a plain pointer to its database, so that object must outlive it. The
 * routines without a database argument work on the shared report database, which must be set
 * before they are called.
 */
#include "Report/xSQLite.h"

#include <QDateTime>
#include <QLocale>

#include <sqlite3.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include <cmath>

namespace {

// The collation "UTF16": the locale's order, letter case ignored.
struct TCollation {
    UCollator* Collator = nullptr;
};

// SQLite passes lengths in bytes and text without a terminator, while ICU counts UTF-16 units: 12
// bytes are 6 units.
int CompareUTF16(void* Context, int Len1, const void* S1, int Len2, const void* S2)
{
    auto* C = static_cast<TCollation*>(Context);
    const UCollationResult R =
        ucol_strcoll(C->Collator, static_cast<const UChar*>(S1), Len1 / 2, static_cast<const UChar*>(S2), Len2 / 2);
    return R == UCOL_LESS ? -1 : R == UCOL_GREATER ? 1 : 0;
}

// SQLite calls this when it drops the collation, for instance as the connection closes. It is also
// called directly when no collator could be opened, hence the null test.
void FreeCollation(void* Context)
{
    auto* C = static_cast<TCollation*>(Context);
    if (C->Collator) ucol_close(C->Collator);
    delete C;
}

// The system's locale for ICU; the "C" locale has no order of its own, and
// ICU's POSIX order sorts capitals before all small letters, so both take
// the root order.
QByteArray CollationLocale()
{
    const QString Name = QLocale::system().name();
    if (Name == QLatin1String("C") || Name.startsWith(QLatin1String("en_US_POSIX"))) return QByteArray();
    return Name.toLatin1();
}

void RegisterCollation(sqlite3* Db)
{
    UErrorCode Status = U_ZERO_ERROR;
    auto* C = new TCollation;
    C->Collator = ucol_open(CollationLocale().constData(), &Status);
    if (U_FAILURE(Status)) {
        // ICU functions return at once when handed a failed status, so it must be cleared before
        // the second try with the root locale.
        Status = U_ZERO_ERROR;
        C->Collator = ucol_open("", &Status);
    }
    if (U_FAILURE(Status)) {
        FreeCollation(C);
        throw EDatabaseError(QStringLiteral("Can not create the collation UTF16: ") + QString::fromLatin1(u_errorName(Status)));
    }
    // Secondary strength: accents count, letter case does not.
    ucol_setStrength(C->Collator, UCOL_SECONDARY);
    const int R = sqlite3_create_collation_v2(Db, "UTF16", SQLITE_UTF16, C, &CompareUTF16, &FreeCollation);
    if (R != SQLITE_OK) throw ESQLiteError(QString::fromUtf8(sqlite3_errmsg(Db)), R);
}

QString ErrorText(sqlite3* Db)
{
    // A failed open can leave no handle at all, and then there is no message to ask SQLite for.
    return Db ? QString::fromUtf8(sqlite3_errmsg(Db)) : QStringLiteral("database not open");
}

// Maps a declared column type to a field type by the words it contains. A column without a
// declaration, such as an expression, takes the type of the value's storage class instead, and
// text when that is null.
TFieldType PackFieldType(const QString& Decl, int StorageClass, int& Size)
{
    const QString D = Decl.toLower();
    if (D.isEmpty()) {
        switch (StorageClass) {
        case SQLITE_INTEGER: return ftLargeint;
        case SQLITE_FLOAT: return ftFloat;
        case SQLITE_BLOB: return ftBlob;
        default: return ftWideString;
        }
    }
    const qsizetype Open = D.indexOf(QLatin1Char('('));
    // The first number in the brackets is the size: "decimal(10,2)" gives 10.
    if (Open > 0) Size = D.mid(Open + 1).section(QLatin1Char(','), 0, 0).remove(QLatin1Char(')')).trimmed().toInt();
    if (D.contains(QLatin1String("int"))) return ftLargeint;
    if (D.contains(QLatin1String("char")) || D.contains(QLatin1String("clob")) || D.contains(QLatin1String("text")))
        return ftWideString;
    if (D.contains(QLatin1String("blob"))) return ftBlob;
    if (D.contains(QLatin1String("real")) || D.contains(QLatin1String("floa")) || D.contains(QLatin1String("doub")) ||
        D.contains(QLatin1String("numeric")) || D.contains(QLatin1String("decimal")))
        return ftFloat;
    return ftWideString;
}

TFieldType DeclaredFieldType(const QString& Decl, int StorageClass, int& Size)
{
    Size = 0;
    TFieldType T = PackFieldType(Decl, StorageClass, Size);
    // These four count only as the whole declaration, in any letter case, and override the result
    // of the word search, which gives text for them.
    for (const auto& [Name, Type] : {std::pair{"date", ftDate}, {"time", ftTime}, {"datetime", ftDateTime}, {"boolean", ftBoolean}})
        if (Decl.compare(QLatin1String(Name), Qt::CaseInsensitive) == 0) T = Type;
    // A numeric without decimals is an integer: in "numeric(10,0)" the two characters before the
    // closing bracket are ",0".
    if (Decl.left(7) == QLatin1String("numeric") && Decl.size() >= 3 && Decl.mid(Decl.size() - 3, 2) == QLatin1String(",0"))
        T = ftLargeint;
    // Text fields have size 255 whatever was declared, so "varchar(20)" ends up with 255 too.
    if (T == ftWideString) Size = 255;
    return T;
}

QString ColumnText(sqlite3_stmt* Stmt, int i)
{
    // The text is fetched before its byte count, because the fetch may convert the value to UTF-16
    // and the count refers to the converted form.
    const auto* P = static_cast<const char16_t*>(sqlite3_column_text16(Stmt, i));
    const int Bytes = sqlite3_column_bytes16(Stmt, i);
    return P ? QString::fromUtf16(P, Bytes / 2) : QString();
}

QVariant ColumnValue(sqlite3_stmt* Stmt, int i, TFieldType Type)
{
    // The storage class has to be read before any value is fetched: after a type conversion SQLite
    // no longer defines what it returns.
    const int Storage = sqlite3_column_type(Stmt, i);
    if (Storage == SQLITE_NULL) return QVariant();
    const bool Number = Storage == SQLITE_INTEGER || Storage == SQLITE_FLOAT;
    switch (Type) {
    case ftDate:
    case ftDateTime: {
        // A number is a Julian day, anything else is read as ISO text; text that is no valid date
        // gives null, not an error.
        if (Number) return JulianDateToDateTime(sqlite3_column_double(Stmt, i));
        const QDateTime Dt = QDateTime::fromString(ColumnText(Stmt, i).trimmed(), Qt::ISODate);
        return Dt.isValid() ? QVariant(DateTimeUtil::FromQDateTime(Dt)) : QVariant();
    }
    case ftTime: {
        // A stored time is the fraction of the day plus 0.5, as BindSQLParams writes it. For 0.75
        // the subtraction leaves 0.25, the offset added here is taken off again by the conversion,
        // and the result is 0.25, or 06:00.
        if (Number) return JulianDateToDateTime(sqlite3_column_double(Stmt, i) - 0.5 + JulianDayOffset);
        const QTime T = QTime::fromString(ColumnText(Stmt, i).trimmed(), Qt::ISODate);
        return T.isValid() ? QVariant(T.msecsSinceStartOfDay() / 86400000.0) : QVariant();
    }
    case ftBoolean: return QVariant(sqlite3_column_int64(Stmt, i) != 0);
    case ftSmallint:
    case ftInteger:
    case ftLargeint:
        // SQLite's own conversion to an integer cuts the fraction off; this rounds, so 2.6 gives 3
        // and not 2.
        if (Storage == SQLITE_FLOAT) return QVariant(qint64(std::llround(sqlite3_column_double(Stmt, i))));
        return QVariant(qint64(sqlite3_column_int64(Stmt, i)));
    case ftFloat: return QVariant(sqlite3_column_double(Stmt, i));
    case ftBlob:
    case ftGraphic: {
        const void* P = sqlite3_column_blob(Stmt, i);
        return QVariant(QByteArray(static_cast<const char*>(P), sqlite3_column_bytes(Stmt, i)));
    }
    default: return QVariant(ColumnText(Stmt, i));
    }
}

// Owns a statement for the length of a scope, so that it is finalized when an exception passes
// through as well. Finalizing null does nothing.
struct TStmt {
    sqlite3_stmt* P = nullptr;
    ~TStmt() { sqlite3_finalize(P); }
};

void Prepare(TxSQLiteDatabase& Database, const QString& SQL, sqlite3_stmt** Stmt)
{
    // The length is in bytes, two for each UTF-16 unit. Only the first statement of the text is
    // compiled, and what follows it is ignored.
    Database.Check(sqlite3_prepare16_v2(Database.Handle(), SQL.utf16(), int(SQL.size() * 2), Stmt, nullptr));
    // SQLite reports success but gives no statement for text that is empty or holds only a
    // comment.
    if (!*Stmt) throw EDatabaseError(QStringLiteral("No SQL statement: ") + SQL);
}

} // namespace

// Rounds to whole milliseconds, of which a day has 86400000, to remove the noise that the large
// Julian day number leaves in the fraction.
TDateTime JulianDateToDateTime(double Value)
{
    return std::round((Value - JulianDayOffset) * 86400000.0) / 86400000.0;
}

// ---------------------------------------------------------------------------

TxSQLiteDatabase::~TxSQLiteDatabase()
{
    Close();
}

// Opens the file named by FDatabaseName after closing an earlier connection. Without Create a
// missing file is an error. FHandle is set only at the end, so after a failure the object counts
// as closed.
void TxSQLiteDatabase::Connect(bool Create)
{
    Close();
    const QByteArray Name = FDatabaseName.toUtf8();
    const int Flags = SQLITE_OPEN_READWRITE | (Create ? SQLITE_OPEN_CREATE : 0);
    sqlite3* Db = nullptr;
    const int R = sqlite3_open_v2(Name.constData(), &Db, Flags, nullptr);
    if (R != SQLITE_OK) {
        // The message belongs to the handle, so it is copied before the close. SQLite usually
        // hands out a handle even when the open fails, and it must still be closed.
        const QString Msg = ErrorText(Db);
        sqlite3_close(Db);
        throw ESQLiteError(Msg + QStringLiteral(": ") + FDatabaseName, R);
    }
    sqlite3_extended_result_codes(Db, 1);
    try {
        RegisterCollation(Db);
    } catch (...) {
        sqlite3_close(Db);
        throw;
    }
    FHandle = Db;
}

void TxSQLiteDatabase::Close()
{
    if (!FHandle) return;
    // Statements still open are finalized by their owners; close_v2 waits
    // for them instead of failing.
    sqlite3_close_v2(FHandle);
    FHandle = nullptr;
}

sqlite3* TxSQLiteDatabase::Handle() const
{
    if (!FHandle) throw EDatabaseError(QStringLiteral("Database not open: ") + FDatabaseName);
    return FHandle;
}

void TxSQLiteDatabase::Check(int Code) const
{
    // Extended result codes are switched on in Connect and keep the basic code in the low byte:
    // 266, a read error, is 0x10A and masks to 10. The exception carries the full code.
    switch (Code & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE: return;
    default: throw ESQLiteError(ErrorText(FHandle), Code);
    }
}

void TxSQLiteDatabase::Execute(const QString& SQL)
{
    // Unlike ExecSQLOn, this runs all statements in the text, takes no parameters and discards
    // rows.
    Check(sqlite3_exec(Handle(), SQL.toUtf8().constData(), nullptr, nullptr, nullptr));
}

void TxSQLiteDatabase::StartTransaction()
{
    Execute(QStringLiteral("begin deferred transaction"));
}

void TxSQLiteDatabase::CommitTran()
{
    Execute(QStringLiteral("commit transaction"));
}

void TxSQLiteDatabase::Rollback()
{
    Execute(QStringLiteral("rollback transaction"));
}

bool TxSQLiteDatabase::InTransaction() const
{
    // SQLite leaves autocommit mode while a transaction is open, which includes one begun by an
    // outermost savepoint. A closed database gives false.
    return FHandle && sqlite3_get_autocommit(FHandle) == 0;
}

void TxSQLiteDatabase::Savepoint(const QString& Name)
{
    Execute(QStringLiteral("savepoint ") + QuoteSQLName(Name));
}

void TxSQLiteDatabase::Release(const QString& Name)
{
    Execute(QStringLiteral("release savepoint ") + QuoteSQLName(Name));
}

void TxSQLiteDatabase::RollbackSavepoint(const QString& Name)
{
    // Undoes the changes made since the savepoint but keeps the savepoint itself, which stays open
    // until it is released or the transaction ends.
    Execute(QStringLiteral("rollback transaction to savepoint ") + QuoteSQLName(Name));
}

// Doubles the quotes inside the name, so that a"b becomes "a""b" and stays a single identifier.
QString QuoteSQLName(const QString& Name)
{
    QString N = Name;
    return QLatin1Char('"') + N.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

// ---------------------------------------------------------------------------

TSQLParams ParseSQLParams(const QString& Params, const QList<QByteArray>& Blobs, const TFormatSettings& Settings)
{
    TSQLParams R;
    // Items are separated by character 5. Each has a type letter, one character that is skipped,
    // the name, "=" and the value: "i:id=5" is the integer 5 for id. Further "=" signs belong to
    // the value.
    for (const QString& Item : Params.split(QChar(5))) {
        if (Item.isEmpty()) continue;
        TSQLParam P;
        const qsizetype Eq = Item.indexOf(QLatin1Char('='), 2);
        P.Name = Item.mid(2, Eq < 0 ? -1 : Eq - 2);
        const QString Text = Eq < 0 ? QString() : Item.mid(Eq + 1);
        const QChar Letter = Item.at(0);
        bool Ok = true;
        switch (Letter.unicode()) {
        case u'i': P.DataType = ftInteger; break;
        case u'l': P.DataType = ftLargeint; break;
        case u's': P.DataType = ftString; break;
        case u'w': P.DataType = ftWideString; break;
        case u'd': P.DataType = ftDateTime; break;
        case u'g':
        case u't': P.DataType = ftBlob; break;
        default: throw EDatabaseError(QStringLiteral("Unknown parameter type: ") + Letter);
        }
        // The word null in any letter case leaves the value unset for each type, text included,
        // and is later bound as NULL.
        if (Text.compare(QLatin1String("null"), Qt::CaseInsensitive) != 0) {
            switch (P.DataType) {
            case ftInteger: P.Value = Text.toInt(&Ok); break;
            case ftLargeint: P.Value = Text.toLongLong(&Ok); break;
            case ftDateTime: {
                // A date-time arrives as a day number, possibly written with the locale's decimal
                // separator: with a comma as separator, "2,5" is read as 2.5.
                QString N = Text.trimmed();
                if (Settings.DecimalSeparator != QLatin1Char('.')) N.replace(Settings.DecimalSeparator, QLatin1Char('.'));
                P.Value = N.toDouble(&Ok);
                break;
            }
            case ftBlob: {
                // The value of a blob is not its content but its index in Blobs, counted from 0.
                const int Index = Text.toInt(&Ok);
                if (Ok && (Index < 0 || Index >= Blobs.size()))
                    throw EDatabaseError(QStringLiteral("Unknown stream of parameter %1: %2").arg(P.Name, Text));
                if (Ok) P.Value = Blobs[Index];
                break;
            }
            default: P.Value = Text;
            }
            if (!Ok) throw EConvertError(QStringLiteral("'%1' is not a valid value of parameter %2").arg(Text, P.Name));
        }
        R << P;
    }
    return R;
}

// Binds by name, letter case ignored. Plain "?" and numbered parameters are skipped, and a named
// one without a matching entry is skipped too; on a freshly prepared statement both read as NULL.
void BindSQLParams(sqlite3_stmt* Stmt, const TSQLParams& Params)
{
    sqlite3* Db = sqlite3_db_handle(Stmt);
    const int Count = sqlite3_bind_parameter_count(Stmt);
    // SQLite numbers parameters from 1.
    for (int i = 1; i <= Count; ++i) {
        const char* Raw = sqlite3_bind_parameter_name(Stmt, i);
        if (!Raw || (Raw[0] != ':' && Raw[0] != '@' && Raw[0] != '$')) continue;
        const QString Name = QString::fromUtf8(Raw + 1);
        const TSQLParam* P = nullptr;
        for (const TSQLParam& Q : Params)
            if (Q.Name.compare(Name, Qt::CaseInsensitive) == 0) P = &Q;
        if (!P) continue;
        const QVariant& V = P->Value;
        int R = SQLITE_OK;
        if (!V.isValid() || V.isNull()) R = sqlite3_bind_null(Stmt, i);
        else
            switch (P->DataType) {
            case ftDate: R = sqlite3_bind_double(Stmt, i, std::trunc(V.toDouble()) + JulianDayOffset); break;
            case ftTime: {
                const double D = V.toDouble();
                // Only the time of day is stored, moved by half a day because Julian days begin at
                // noon: 06:00 is 0.25 and becomes 0.75.
                R = sqlite3_bind_double(Stmt, i, D - std::trunc(D) + 0.5);
                break;
            }
            case ftDateTime: R = sqlite3_bind_double(Stmt, i, DateTimeToJulianDate(V.toDouble())); break;
            case ftBlob:
            case ftGraphic: {
                const QByteArray B = V.toByteArray();
                // B lives only in this block, so SQLite is told to take its own copy; the same
                // holds for the text S below.
                R = sqlite3_bind_blob64(Stmt, i, B.constData(), sqlite3_uint64(B.size()), SQLITE_TRANSIENT);
                break;
            }
            case ftSmallint:
            case ftInteger:
            case ftLargeint:
            case ftBoolean: R = sqlite3_bind_int64(Stmt, i, V.toLongLong()); break;
            case ftFloat: R = sqlite3_bind_double(Stmt, i, V.toDouble()); break;
            default: {
                const QString S = V.toString();
                R = sqlite3_bind_text16(Stmt, i, S.utf16(), int(S.size() * 2), SQLITE_TRANSIENT);
            }
            }
        if (R != SQLITE_OK) throw ESQLiteError(ErrorText(Db), R);
    }
}

// ---------------------------------------------------------------------------

TxSQLiteQuery::TxSQLiteQuery(TxSQLiteDatabase* Database) : FDatabase(Database) {}

TxSQLiteQuery::~TxSQLiteQuery()
{
    Close();
}

// The first row is fetched before the fields are made, because columns without a declared type
// take theirs from its values. SelectSQL and Params must be set beforehand. On an error the query
// is left closed.
void TxSQLiteQuery::Open()
{
    Close();
    Prepare(*FDatabase, SelectSQL, &FStmt);
    try {
        BindSQLParams(FStmt, Params);
        Step();
        InitFields();
    } catch (...) {
        Close();
        throw;
    }
}

// Can be called repeatedly. The field definitions go as well, so TField pointers must not be kept
// beyond a close or a new Open.
void TxSQLiteQuery::Close()
{
    if (FStmt) sqlite3_finalize(FStmt);
    FStmt = nullptr;
    FEof = true;
    FRecNo = 0;
    ClearFields();
    FRow.clear();
    FRead.clear();
}

void TxSQLiteQuery::InitFields()
{
    ClearFields();
    const int Count = sqlite3_column_count(FStmt);
    for (int i = 0; i < Count; ++i) {
        const char* Decl = sqlite3_column_decltype(FStmt, i);
        int Size = 0;
        // An empty result has no values to look at, so its undeclared columns become text.
        const int Storage = FEof ? SQLITE_NULL : sqlite3_column_type(FStmt, i);
        const TFieldType T = DeclaredFieldType(Decl ? QString::fromUtf8(Decl) : QString(), Storage, Size);
        TField* F = AddFieldDef(QString::fromUtf8(sqlite3_column_name(FStmt, i)), T, Size);
        // The hook gets the field after its type is settled and before any value of it is read
        // through the cache.
        if (OnInitFieldDef) OnInitFieldDef(*this, i, *F);
    }
    FRow.assign(size_t(Count), QVariant());
    FRead.assign(size_t(Count), false);
}

void TxSQLiteQuery::Step()
{
    const int R = sqlite3_step(FStmt);
    FDatabase->Check(R);
    FEof = R != SQLITE_ROW;
    if (!FEof) ++FRecNo;
    // The cached values belong to the previous row, so the marks are cleared with each step.
    std::fill(FRead.begin(), FRead.end(), false);
}

// Runs the statement again from the start. A reset keeps the bound parameters, and the fields made
// by Open stay as they are.
void TxSQLiteQuery::First()
{
    if (!FStmt) throw EDatabaseError(QStringLiteral("Query not open"));
    sqlite3_reset(FStmt);
    FRecNo = 0;
    Step();
}

void TxSQLiteQuery::Next()
{
    // Stepping a finished statement would make SQLite start it over, so nothing is done at the
    // end.
    if (FStmt && !FEof) Step();
}

// Converts a column on its first use in the row and then answers from the cache. ColumnValue thus
// sees each value once, before a conversion can disturb its storage class. With no current row the
// result is null.
QVariant TxSQLiteQuery::GetFieldValue(int Index) const
{
    if (FEof || !FStmt) return QVariant();
    const size_t i = size_t(Index);
    if (!FRead[i]) {
        FRow[i] = ColumnValue(FStmt, Index, Field(Index)->DataType());
        FRead[i] = true;
    }
    return FRow[i];
}

TSQLiteTable::TSQLiteTable(TxSQLiteDatabase* Database, const QString& TableName)
    : TxSQLiteQuery(Database), FTableName(TableName)
{
    SelectSQL = QStringLiteral("select * from ") + QuoteSQLName(TableName);
}

// ---------------------------------------------------------------------------

std::unique_ptr<TxSQLiteDatabase>& ReportDatabase()
{
    static std::unique_ptr<TxSQLiteDatabase> Db;
    return Db;
}

namespace {
TxSQLiteDatabase& TheReportDatabase()
{
    if (!ReportDatabase()) throw EDatabaseError(QStringLiteral("No report database"));
    return *ReportDatabase();
}
} // namespace

void ExecSQL(const QString& SQL, const QString& Params, const QList<QByteArray>& Blobs)
{
    ExecSQLOn(TheReportDatabase(), SQL, Params, Blobs);
}

void ExecSQLOn(TxSQLiteDatabase& Database, const QString& SQL, const QString& Params, const QList<QByteArray>& Blobs)
{
    ExecSQLOn(Database, SQL, Params.isEmpty() ? TSQLParams() : ParseSQLParams(Params, Blobs));
}

// A single step completes a statement that returns no rows; of a select, the rows are not
// delivered.
void ExecSQLOn(TxSQLiteDatabase& Database, const QString& SQL, const TSQLParams& Params)
{
    TStmt S;
    Prepare(Database, SQL, &S.P);
    BindSQLParams(S.P, Params);
    Database.Check(sqlite3_step(S.P));
}

std::unique_ptr<TxSQLiteQuery> OpenQuery(const QString& SQL, const QString& Params, const QList<QByteArray>& Blobs)
{
    return OpenQueryOn(TheReportDatabase(), SQL, Params, Blobs);
}

std::unique_ptr<TxSQLiteQuery> OpenQueryOn(TxSQLiteDatabase& Database, const QString& SQL, const QString& Params,
                                           const QList<QByteArray>& Blobs)
{
    auto Q = std::make_unique<TxSQLiteQuery>(&Database);
    // Parameters and text are set before Open, which compiles and binds them; the caller receives
    // the query already on its first row.
    if (!Params.isEmpty()) Q->Params = ParseSQLParams(Params, Blobs);
    Q->SelectSQL = SQL;
    Q->Open();
    return Q;
}
