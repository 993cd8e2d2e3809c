#pragma once
// The SQLite layer of the reports: a database with transactions, savepoints
// and the caseless collation "UTF16", a forward-only query that maps declared
// column types to field types, the process-wide report database, and helpers
// that run a statement or open a query with named parameters.
//
// Values reach SQLite only as bound parameters, never as SQL text.

#include "Platform/DataSet/DataSet.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// An error of the SQLite engine, with its message.
class ESQLiteError : public EDatabaseError {
public:
    ESQLiteError(const QString& Message, int ErrorCode) : EDatabaseError(Message), FErrorCode(ErrorCode) {}
    int ErrorCode() const { return FErrorCode; }

private:
    int FErrorCode;
};

// A Julian day number and the day count of the same moment.
constexpr double JulianDayOffset = 2415018.5;
inline double DateTimeToJulianDate(TDateTime Value) { return Value + JulianDayOffset; }
// Rounded to the millisecond: the day count of a Julian number read back.
TDateTime JulianDateToDateTime(double Value);

class TxSQLiteDatabase : public TObject {
public:
    TxSQLiteDatabase() = default;
    ~TxSQLiteDatabase() override;
    TxSQLiteDatabase(const TxSQLiteDatabase&) = delete;
    TxSQLiteDatabase& operator=(const TxSQLiteDatabase&) = delete;

    const QString& DatabaseName() const { return FDatabaseName; }
    void SetDatabaseName(const QString& Value) { FDatabaseName = Value; }
    // Creates the file when it does not exist, and opens it.
    void CreateDatabase() { Connect(true); }
    // Opens an existing file.
    void Open() { Connect(false); }
    void Close();
    bool Connected() const { return FHandle != nullptr; }
    sqlite3* Handle() const;

    // A deferred transaction.
    void StartTransaction();
    void CommitTran();
    void Commit() { CommitTran(); }
    void Rollback();
    bool InTransaction() const;
    // The savepoint name is written as a quoted identifier.
    void Savepoint(const QString& Name);
    void Release(const QString& Name);
    void RollbackSavepoint(const QString& Name);
    // Runs statements that carry no values.
    void Execute(const QString& SQL);
    // Raises ESQLiteError with the connection's message unless Code is OK,
    // ROW or DONE.
    void Check(int Code) const;

private:
    void Connect(bool Create);

    QString FDatabaseName;
    sqlite3* FHandle = nullptr;
};

// A parameter of a statement: its name (without ':'), type and value
// (invalid for NULL).
struct TSQLParam {
    QString Name;
    TFieldType DataType = ftUnknown;
    QVariant Value;
};
using TSQLParams = QList<TSQLParam>;

// Reads the compact parameter text: items separated by the character 5, each
// a type letter, one more character, the name, "=" and the value. Letters:
// i integer, l 64-bit integer, s and w text, d a day count (locale decimal
// mark), g and t bytes (the value is the index of the entry of Blobs). A
// value "null" (any letter case) is NULL. Raises EDatabaseError for an
// unknown letter or blob index, EConvertError for a value that is no number.
TSQLParams ParseSQLParams(const QString& Params, const QList<QByteArray>& Blobs = {},
                          const TFormatSettings& Settings = TFormatSettings::Default());

// Binds the named parameters of Stmt (":Name", letter case ignored) from
// Params; parameters not given stay NULL.
void BindSQLParams(sqlite3_stmt* Stmt, const TSQLParams& Params);

class TxSQLiteQuery;
// Runs after the field of a result column has been set up.
using TInitFieldDefEvent = std::function<void(TxSQLiteQuery& Sender, int Column, TField& Field)>;

// A forward-only query over one select statement. First runs the statement
// again from its start.
class TxSQLiteQuery : public TDataSet {
public:
    explicit TxSQLiteQuery(TxSQLiteDatabase* Database);
    ~TxSQLiteQuery() override;

    QString SelectSQL;
    TSQLParams Params;
    TInitFieldDefEvent OnInitFieldDef;

    TxSQLiteDatabase* Database() const { return FDatabase; }
    // Prepares the statement, sets up the fields and moves to the first row.
    void Open();
    void Close();
    bool Active() const { return FStmt != nullptr; }

    void First() override;
    void Next() override;
    bool Eof() const override { return FEof; }
    int RecNo() const override { return FEof ? 0 : FRecNo; }

protected:
    QVariant GetFieldValue(int Index) const override;

private:
    void Step();
    void InitFields();

    TxSQLiteDatabase* FDatabase;
    sqlite3_stmt* FStmt = nullptr;
    bool FEof = true;
    int FRecNo = 0;
    // Values of the current row, read on first request.
    mutable std::vector<QVariant> FRow;
    mutable std::vector<bool> FRead;
};

// All rows of one table.
class TSQLiteTable : public TxSQLiteQuery {
public:
    TSQLiteTable(TxSQLiteDatabase* Database, const QString& TableName);
    const QString& TableName() const { return FTableName; }

private:
    QString FTableName;
};

// A name as an SQL identifier in double quotes.
QString QuoteSQLName(const QString& Name);

// The report database of the process; null until a report task makes it.
std::unique_ptr<TxSQLiteDatabase>& ReportDatabase();

// Runs one statement with the parameters given (as text, above) on the
// report database or on Database.
void ExecSQL(const QString& SQL, const QString& Params = QString(), const QList<QByteArray>& Blobs = {});
void ExecSQLOn(TxSQLiteDatabase& Database, const QString& SQL, const QString& Params = QString(),
               const QList<QByteArray>& Blobs = {});
void ExecSQLOn(TxSQLiteDatabase& Database, const QString& SQL, const TSQLParams& Params);
// An open query (the caller owns it) on its first row.
std::unique_ptr<TxSQLiteQuery> OpenQuery(const QString& SQL, const QString& Params = QString(),
                                         const QList<QByteArray>& Blobs = {});
std::unique_ptr<TxSQLiteQuery> OpenQueryOn(TxSQLiteDatabase& Database, const QString& SQL,
                                           const QString& Params = QString(), const QList<QByteArray>& Blobs = {});
