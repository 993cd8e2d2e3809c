// The report database: values only as bound parameters, the parameter
// text, field types from declared column types, the caseless collation,
// savepoints.
#include "Report/xSQLite.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs SQL against a real database file and reads the results back as text. Each test gets its own
// fixture object, so it starts with a new folder and an empty database and creates the table it
// needs. Values go in through ExecSQLOn, either as one parameter text of items such as "i_n=7"
// separated by kSep, or as a TSQLParams list with explicit types. Rows opens a query on the same
// database and flattens it for comparison, while the field type test keeps the query open to look
// at its fields.
class SQLiteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The file name has to be set before CreateDatabase, which makes the file.
        Db.SetDatabaseName(Dir.filePath(QStringLiteral("r.sqb")));
        Db.CreateDatabase();
    }
    // The rows of a query as texts joined by "|".
    QStringList Rows(const QString& SQL, const QString& Params = QString())
    {
        QStringList R;
        auto Q = OpenQueryOn(Db, SQL, Params);
        // A query without rows skips the loop and gives an empty list.
        for (; !Q->Eof(); Q->Next()) {
            QStringList Cells;
            // The marker keeps NULL apart from an empty text, which would look the same once
            // joined.
            for (const auto& F : *Q) Cells << (F->IsNull() ? QStringLiteral("<null>") : F->AsString());
            R << Cells.join(QLatin1Char('|'));
        }
        return R;
    }
    // Declared before the database, so it is destroyed after it and the folder is removed only
    // once the database object is gone.
    QTemporaryDir Dir;
    TxSQLiteDatabase Db;
};

// A control character as separator lets values hold commas, quotes and semicolons without any
// escaping.
const QChar kSep(5);

} // namespace

TEST_F(SQLiteTest, ValuesNeverBecomeSQL)
{
    Db.Execute(QStringLiteral("create table T(name text collate UTF16, n integer)"));
    // Two of the texts would drop the table if they were pasted into the statement, and ":n" looks
    // like the other parameter.
    const QStringList Evil = {QStringLiteral("O'Brien \"quoted\""), QStringLiteral("x'); DROP TABLE T; --"),
                              QStringLiteral("'; DROP TABLE T; select '"), QStringLiteral(":n")};
    for (const QString& V : Evil) ExecSQLOn(Db, QStringLiteral("insert into T(name, n) values(:name, :n)"),
                                            QStringLiteral("w_name=") + V + kSep + QStringLiteral("i_n=7"));
    // Fails on any change to the texts, and also if the table had been dropped on the way.
    EXPECT_EQ(Rows(QStringLiteral("select name from T")), Evil);
    // A query's parameters are bound too: the text is looked for, not run.
    for (const QString& V : Evil)
        EXPECT_EQ(Rows(QStringLiteral("select n from T where name = :NAME"), QStringLiteral("w_name=") + V),
                  QStringList{QStringLiteral("7")})
            << V.toStdString();
}

TEST_F(SQLiteTest, ParameterText)
{
    // The column has no declared type, so SQLite stores each value as it was bound and typeof
    // shows the type the parameter letter chose.
    Db.Execute(QStringLiteral("create table T(v)"));
    struct Case {
        QString Item;
        QString Stored;  // typeof(v) "|" value
    };
    // The length is given because the first byte is zero and would end a C string. Items of type g
    // and t hold an index into this list, not the bytes.
    const QList<QByteArray> Blobs = {QByteArray("\x00\x01z", 3)};
    // 9007199254740993 is 2^53 + 1, which a double can't hold, so the l case shows that the number
    // never passes through one.
    const Case Cases[] = {
        {"i_v=-12", "integer|-12"},
        {"l_v=9007199254740993", "integer|9007199254740993"},
        {"s_v=plain", "text|plain"},
        {"w_v=Grüße 日本", "text|Grüße 日本"},
        {"d_v=1.5", "real|2415020.0"},  // noon of 1899-12-31 as a Julian day
        {"g_v=0", "blob|00017A"},
        {"t_v=0", "blob|00017A"},
    };
    for (const Case& C : Cases) {
        Db.Execute(QStringLiteral("delete from T"));
        ExecSQLOn(Db, QStringLiteral("insert into T values(:v)"), C.Item, Blobs);
        // Blobs are shown as hex and reals with one decimal, so every case can be compared as
        // text.
        EXPECT_EQ(Rows(QStringLiteral("select typeof(v) || '|' || case typeof(v) when 'blob' then hex(v) "
                                      "when 'real' then printf('%.1f', v) else v end from T")),
                  QStringList{C.Stored})
            << C.Item.toStdString();
    }
    // "null" in any letter case is NULL, whatever the type; empty items are skipped.
    for (const char* L : {"i", "l", "s", "w", "d", "g"}) {
        Db.Execute(QStringLiteral("delete from T"));
        // The separators at both ends produce the empty items that have to be skipped.
        ExecSQLOn(Db, QStringLiteral("insert into T values(:v)"), kSep + QLatin1String(L) + QStringLiteral("_v=NuLL") + kSep);
        EXPECT_EQ(Rows(QStringLiteral("select typeof(v) from T")), QStringList{QStringLiteral("null")}) << L;
    }
    // Bad items are refused before anything runs.
    EXPECT_THROW(ParseSQLParams(QStringLiteral("x_v=1")), EDatabaseError);
    // A value that doesn't fit its type is a conversion error, while an unknown type letter or a
    // blob index past the list, such as 3 with one blob, is a database error.
    EXPECT_THROW(ParseSQLParams(QStringLiteral("i_v=1.5")), EConvertError);
    EXPECT_THROW(ParseSQLParams(QStringLiteral("g_v=3"), Blobs), EDatabaseError);
    // The locale's decimal mark.
    TFormatSettings Comma;
    // Set on a local object and passed in, so the other cases keep the default mark.
    Comma.DecimalSeparator = QLatin1Char(',');
    EXPECT_DOUBLE_EQ(ParseSQLParams(QStringLiteral("d_v=2,25"), {}, Comma).at(0).Value.toDouble(), 2.25);
}

TEST_F(SQLiteTest, FieldTypesFromDeclaredTypes)
{
    Db.Execute(QStringLiteral("create table T(a date, b time, c datetime, d BOOLEAN, e numeric(10,0), f numeric(10,2), "
                              "g uvarchar(128), h integer, i blob, j real)"));
    // The date goes in with a time part, 45000.75, and the date-time carries one extra second,
    // 1/86400 of a day.
    ExecSQLOn(Db, QStringLiteral("insert into T values(:a, :b, :c, :d, :e, :f, :g, :h, :i, :j)"),
              TSQLParams{{"a", ftDate, 45000.75},
                         {"b", ftTime, 0.25},
                         {"c", ftDateTime, 45000.5 + 1.0 / 86400},
                         {"d", ftBoolean, true},
                         {"e", ftLargeint, qint64(1) << 40},
                         {"f", ftFloat, 2.5},
                         {"g", ftWideString, QStringLiteral("x")},
                         {"h", ftLargeint, 3},
                         {"i", ftBlob, QByteArray("b")},
                         {"j", ftFloat, 0.5}});
    // The columns k and l are expressions without a declared type, so their field types must come
    // from the values.
    auto Q = OpenQueryOn(Db, QStringLiteral("select *, 1 as k, 'x' as l from T"));
    const std::pair<const char*, TFieldType> Want[] = {{"a", ftDate},     {"b", ftTime},       {"c", ftDateTime},
                                                       {"d", ftBoolean},  {"e", ftLargeint},   {"f", ftFloat},
                                                       {"g", ftWideString}, {"h", ftLargeint}, {"i", ftBlob},
                                                       {"j", ftFloat},    {"k", ftLargeint},   {"l", ftWideString}};
    for (const auto& [Name, Type] : Want) EXPECT_EQ(Q->FieldByName(QLatin1String(Name))->DataType(), Type) << Name;
    // The field size is 255, not the 128 of the declaration.
    EXPECT_EQ(Q->FieldByName(QStringLiteral("g"))->Size(), 255);
    // Dates come back as the day counts that went in.
    EXPECT_DOUBLE_EQ(Q->FieldByName(QStringLiteral("a"))->AsFloat(), 45000.0);
    EXPECT_DOUBLE_EQ(Q->FieldByName(QStringLiteral("b"))->AsFloat(), 0.25);
    EXPECT_DOUBLE_EQ(Q->FieldByName(QStringLiteral("c"))->AsFloat(), 45000.5 + 1.0 / 86400);
    // 2^40 needs more than 32 bits, so a narrower integer on the way would show.
    EXPECT_EQ(Q->FieldByName(QStringLiteral("e"))->AsLargeInt(), qint64(1) << 40);
    EXPECT_TRUE(Q->FieldByName(QStringLiteral("d"))->AsBoolean());
}

TEST_F(SQLiteTest, CaselessCollation)
{
    Db.Execute(QStringLiteral("create table T(s text collate UTF16)"));
    for (const char* S : {"beta", "ÄRGER", "Alpha", "ärger", "Zeta", "alpha"})
        ExecSQLOn(Db, QStringLiteral("insert into T values(:s)"), TSQLParams{{"s", ftWideString, QString::fromUtf8(S)}});
    // Finds both "ÄRGER" and "ärger", so the collation folds letters outside ASCII too.
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from T where s = 'ärger'")), QStringList{QStringLiteral("2")});
    // The six rows fall into four groups, since "Alpha" and "alpha" are one value, as are the two
    // spellings of "ärger".
    EXPECT_EQ(Rows(QStringLiteral("select count(distinct s) from T")), QStringList{QStringLiteral("4")});
    // Lowered because the collation calls "Alpha" and "alpha" equal, so either may come first.
    const QStringList Sorted = Rows(QStringLiteral("select lower(s) from T order by s"));
    EXPECT_EQ(Sorted.mid(0, 2), QStringList({QStringLiteral("alpha"), QStringLiteral("alpha")}));
    EXPECT_EQ(Sorted.last(), QStringLiteral("zeta"));
}

TEST_F(SQLiteTest, TransactionsAndSavepoints)
{
    Db.Execute(QStringLiteral("create table T(n integer)"));
    auto Insert = [&](int n) { ExecSQLOn(Db, QStringLiteral("insert into T values(:n)"), TSQLParams{{"n", ftInteger, n}}); };
    Db.StartTransaction();
    EXPECT_TRUE(Db.InTransaction());
    Insert(1);
    // Spaces and quotes in the name show that it is quoted as an identifier when it goes into the
    // statement.
    const QString Name = QStringLiteral("a \"quoted\" name");
    Db.Savepoint(Name);
    Insert(2);
    Db.RollbackSavepoint(Name);
    // Rolling back to a savepoint undoes the insert of 2 but leaves the savepoint itself in place,
    // so it still has to be released.
    Db.Release(Name);
    // Shows that the outer transaction is still open after the partial rollback: 1 and 3 survive,
    // 2 doesn't.
    Insert(3);
    Db.Commit();
    EXPECT_FALSE(Db.InTransaction());
    EXPECT_EQ(Rows(QStringLiteral("select n from T order by n")), QStringList({QStringLiteral("1"), QStringLiteral("3")}));
    // Engine errors carry the engine's message.
    try {
        Db.Execute(QStringLiteral("insert into Missing values(1)"));
        FAIL() << "no error";
    } catch (const ESQLiteError& E) {
        EXPECT_TRUE(E.Message().contains(QStringLiteral("no such table: Missing"))) << E.what();
    }
}
