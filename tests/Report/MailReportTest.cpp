// Mail reports: the values of a message, the column definitions, the rows
// the source writes, and whole reports of a generated archive in every
// format, read back and compared with the archive's manifest.
#include "MailReportFixtures.h"

#include "Common/xFileUtil.h"
#include "Converter/Core/ReportLayout.h"
#include "Report/xSQLite.h"
#include "tests/Mail/OlmFixtures.h"
#include "ui/Help/GTLanguageList.h"
#include "TestPaths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <ctime>

using namespace MailInfo;

namespace {

std::shared_ptr<mailfakes::Message> Msg(const QString& Subject)
{
    auto M = std::make_shared<mailfakes::Message>();
    M->FSubject = Subject;
    return M;
}

// The rows of a CSV file as Python's csv module reads them.
QList<QStringList> ReadCSV(const QString& File)
{
    QProcess P;
    P.start(QStringLiteral("python3"), {QStringLiteral(WENDLORE_CHECK_REPORT), QStringLiteral("dump"), QStringLiteral("csv"), File});
    P.waitForFinished(60000);
    QList<QStringList> Rows;
    for (const QJsonValue& R : QJsonDocument::fromJson(P.readAllStandardOutput()).array()) {
        QStringList Cells;
        for (const QJsonValue& C : R.toArray()) Cells << C.toString();
        Rows << Cells;
    }
    return Rows;
}

// The report database of a source test, removed at its end.
struct TReportDb {
    TReportDb()
    {
        auto Db = std::make_unique<TxSQLiteDatabase>();
        Db->SetDatabaseName(Dir.filePath(QStringLiteral("r.sqb")));
        Db->CreateDatabase();
        ReportDatabase() = std::move(Db);
    }
    ~TReportDb() { ReportDatabase().reset(); }
    QTemporaryDir Dir;
};

// The rows of a source's table, as texts joined by "|"; dates as day counts.
QStringList TableRows(TDataSet& Data, const QStringList& Columns)
{
    QStringList R;
    for (Data.First(); !Data.Eof(); Data.Next()) {
        QStringList Cells;
        for (const QString& C : Columns) {
            const TField* F = Data.FieldByName(C);
            Cells << (F->IsNull() ? QStringLiteral("<null>") : F->AsString());
        }
        R << Cells.join(QLatin1Char('|'));
    }
    return R;
}

// The time zone of the process (and of the programs it starts): set while
// it lives, the one before given back at its end.
class TZoneKept {
public:
    TZoneKept() : FOld(qgetenv("TZ")), FHad(qEnvironmentVariableIsSet("TZ")) {}
    ~TZoneKept()
    {
        if (FHad) qputenv("TZ", FOld);
        else qunsetenv("TZ");
        tzset();
    }
    TZoneKept(const TZoneKept&) = delete;
    TZoneKept& operator=(const TZoneKept&) = delete;
    void Set(const char* Zone)
    {
        qputenv("TZ", Zone);
        tzset();
    }

private:
    QByteArray FOld;
    bool FHad;
};

} // namespace

TEST(MailInfo, ValuesAndTexts)
{
    auto M = Msg(QStringLiteral("Budget"));
    M->AddTo(QStringLiteral("Kalden, Mira"), QStringLiteral("mira@x.example"));
    M->AddTo(QString(), QStringLiteral("b@x.example"));
    M->AddTo(QStringLiteral("Cé"), QStringLiteral("c@x.example"));
    M->FDate = DateTimeUtil::EncodeDate(2024, 3, 5) + DateTimeUtil::EncodeTime(14, 7, 9);
    M->AddAttach(QStringLiteral("a.txt"), "1");
    M->AddAttach(QStringLiteral("b, c.pdf"), "2");
    TMailMsgInfo I;
    I.Msg = M;
    EXPECT_EQ(I.Value(mifRecipientTo).toString(), QStringLiteral("Kalden, Mira <mira@x.example>,b@x.example,Cé <c@x.example>"));
    EXPECT_EQ(I.Value(mifRecipientCC).toString(), QString());
    EXPECT_EQ(I.Value(mifAttaches), QVariant(true));
    EXPECT_EQ(I.Value(mifPriority), QVariant(0));
    EXPECT_EQ(I.Str(mifDateClientSubmit), QStringLiteral("3/5/2024 2:07:09 PM"));
    EXPECT_EQ(I.Str(mifDateDelivery), QString());
    EXPECT_EQ(I.Str(mifAttaches), QStringLiteral("W"));
    I.InDetail = true;
    EXPECT_EQ(I.Str(mifAttaches), QStringLiteral("a.txt,b, c.pdf"));
    EXPECT_EQ(I.Str(mifPriority), QString());
    M->FSender = nullptr;
    EXPECT_FALSE(I.Value(mifSender).isValid());
    I.Msg = nullptr;
    for (int k = 0; k < MailInfoCount; ++k) {
        EXPECT_FALSE(I.Value(TMailInfo(k)).isValid()) << k;
        EXPECT_EQ(I.Str(TMailInfo(k)), QString()) << k;
    }
}

TEST(MailInfo, DatesAreTheLocalTimesOfTheirMoments)
{
    // A message sent at 06:30 UTC and received at 06:45 UTC: the report
    // shows the computer's local times of those moments, as its lists do.
    TZoneKept Zone;
    const struct {
        const char* Zone;
        const char* Sent;
        const char* Delivered;
    } Cases[] = {
        {"UTC", "11/7/2021 6:30:00 AM", "11/7/2021 6:45:00 AM"},
        {"Asia/Kolkata", "11/7/2021 12:00:00 PM", "11/7/2021 12:15:00 PM"},
        {"America/Los_Angeles", "11/6/2021 11:30:00 PM", "11/6/2021 11:45:00 PM"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Zone);
        Zone.Set(C.Zone);
        const QDateTime Sent(QDate(2021, 11, 7), QTime(6, 30), QTimeZone::utc());
        auto M = Msg(QStringLiteral("Evening"));
        M->FDate = DateTimeUtil::LocalOf(Sent);
        M->FDelivered = DateTimeUtil::LocalOf(Sent.addSecs(15 * 60));
        TMailMsgInfo I;
        I.Msg = M;
        EXPECT_EQ(I.Value(mifDateClientSubmit).toDouble(), DateTimeUtil::FromQDateTime(Sent.toLocalTime()));
        EXPECT_EQ(I.Str(mifDateClientSubmit), QLatin1String(C.Sent));
        EXPECT_EQ(I.Str(mifDateDelivery), QLatin1String(C.Delivered));
        EXPECT_EQ(I.Str(mifDateCreation), QString());
    }
}

TEST(MailInfo, ColumnDefinitions)
{
    const auto Root = BuildMailReportColumns(0);
    ASSERT_EQ(Root->Count(), 1);
    QStringList Columns;
    for (const TxmlNode* C : *Root->GetNodes(0))
        Columns << C->GetValues(QStringLiteral("name")) + QLatin1Char(':') + C->GetValues(QStringLiteral("datatype")) +
                       C->GetValues(QStringLiteral("size"));
    EXPECT_EQ(Columns, QStringList({"Sender:uvarchar128", "Subject:uvarchar128", "To:uvarchar128", "CC:uvarchar128",
                                    "BCC:uvarchar128", "ClientSubmit:datetime", "Delivery:datetime", "Creation:datetime",
                                    "Modification:datetime", "Attaches:uvarchar128", "Priority:int",
                                    "Headers:uvarchar128", "Body:uvarchar128"}));
    // The captions the column choices and the reports show are words.
    const TReportColumns Defs(TXMLNodeWrap::Wrap(Root.get()));
    QStringList Captions;
    for (const auto& D : Defs) Captions << D->Column.Caption;
    EXPECT_EQ(Captions, QStringList({"Sender", "Subject", "To", "CC", "BCC", "Sent", "Delivered", "Created", "Modified",
                                     "Attachments", "Priority", "Headers", "Body"}));
    try {
        BuildMailReportColumns(1);
        FAIL() << "no error";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Mail report unsupported mode"));
    }
}

TEST(MailReportSource, RowsOfTheMessages)
{
    TMailReportEnv Env;
    auto Project = TProjectData::Create<TFakeReportProject>();
    auto Long = Msg(QStringLiteral("Long"));
    Long->FText = QString(32764, QLatin1Char('x')) + QString::fromUtf8("🚢") + QString(7000, QLatin1Char('y'));
    auto Dated = Msg(QStringLiteral("It's \"quoted\"'; DROP TABLE MailReport; --"));
    Dated->FDate = 45000.25;
    Dated->FText = QStringLiteral("line 1\r\nline 2");
    Project->Messages = {Long, nullptr, Dated};
    TReportDb Db;
    TPMReportProperties P;
    TMailReportSource S(&P, QStringLiteral("\"root\""));
    QList<int> Progress;
    S.SetOnProgress([&](TObject*, int Percent, bool&) { Progress << Percent; });
    TDataSet* Data = S.Data();
    ASSERT_NE(Data, nullptr);
    EXPECT_EQ(Progress, QList<int>({0, 33, 67}));
    const QStringList Rows = TableRows(*Data, {"nn", "subject", "sender", "clientsubmit", "delivery", "attaches", "priority"});
    EXPECT_EQ(Rows, QStringList({"1|Long|Ann Lee <ann@x.example>|<null>|<null>||0",
                                 // A message that cannot be read: empty values, no dates.
                                 "2|<null>|<null>|<null>|<null>||<null>",
                                 "3|It's \"quoted\"'; DROP TABLE MailReport; --|Ann Lee <ann@x.example>|3/15/2023 6:00:00 AM|<null>||0"}));
    // The body is cut to 32765 units, never inside a surrogate pair.
    Data->First();
    EXPECT_EQ(Data->FieldByName(QStringLiteral("body"))->AsString().size(), 32764);
    Data->Next();
    EXPECT_EQ(Data->FieldByName(QStringLiteral("body"))->AsString(), QString());
    Data->Next();
    EXPECT_EQ(Data->FieldByName(QStringLiteral("body"))->AsString(), QStringLiteral("line 1\r\nline 2"));
}

TEST(MailReportSource, CancelKeepsTheRowsWritten)
{
    TMailReportEnv Env;
    auto Project = TProjectData::Create<TFakeReportProject>();
    Project->Messages = {Msg(QStringLiteral("one")), Msg(QStringLiteral("two"))};
    TReportDb Db;
    TPMReportProperties P;
    {
        TMailReportSource S(&P, QStringLiteral("root"));
        S.SetOnProgress([](TObject*, int, bool& Cancel) { Cancel = true; });
        TDataSet* Data = S.Data();
        ASSERT_NE(Data, nullptr);
        EXPECT_EQ(TableRows(*Data, {"subject"}), QStringList{QStringLiteral("one")});
    }
    // The table went with its source: another report of the run makes it again.
    TMailReportSource Again(&P, QStringLiteral("root"));
    EXPECT_EQ(TableRows(*Again.Data(), {"subject"}), QStringList({QStringLiteral("one"), QStringLiteral("two")}));
}

TEST(MailReport, ACancelledReportIsNeitherWrittenNorOpened)
{
    TMailReportEnv Env;
    auto Project = TProjectData::Create<TFakeReportProject>();
    Project->Messages = {Msg(QStringLiteral("one")), Msg(QStringLiteral("two")), Msg(QStringLiteral("three"))};
    QStringList Opened;
    ReportOpener() = [&](const QString& File) { Opened << File; };
    TReportRun R(102, Env.Dir.path(), {"Subject"});
    // Once before the entry, then once per message read: cancelled at the second message.
    int Calls = 0;
    R.OnProgress = [&](TObject*, int, int, bool& Cancel) { Cancel = ++Calls > 2; };
    EXPECT_FALSE(R.Execute(QStringLiteral("root")));
    ReportOpener() = nullptr;
    EXPECT_TRUE(R.Cancelled);
    EXPECT_EQ(R.Converted, 0);
    EXPECT_FALSE(QFile::exists(R.File()));
    EXPECT_TRUE(Opened.isEmpty());
    // Not cancelled, the same report is written and opened.
    ReportOpener() = [&](const QString& File) { Opened << File; };
    R.OnProgress = nullptr;
    EXPECT_TRUE(R.Execute(QStringLiteral("root")));
    ReportOpener() = nullptr;
    EXPECT_FALSE(R.Cancelled);
    EXPECT_EQ(Opened, QStringList{R.File()});
}

TEST(MailReportSource, AFolderNameIsNeverReadAsKeys)
{
    TMailReportEnv Env;
    auto Project = TProjectData::Create<TWendloreProjectData>();
    Project->SetArchiveName(OlmFixture(QStringLiteral("basic.olm")));
    const QString Log = Env.Dir.filePath(QStringLiteral("planted.log"));
    TReportRun R(102, Env.Dir.path(), {"Subject"});
    // A name that would close the quotes of a command line and add a key.
    EXPECT_THROW(R.Execute(QStringLiteral("Inbox\" -log \"") + Log), EMailPathException);
    EXPECT_FALSE(QFile::exists(Log));
    EXPECT_FALSE(QFile::exists(R.File()));
    // The named folder itself is reported.
    ASSERT_TRUE(R.Execute(QStringLiteral("\"Projects\"")));
    const QList<QStringList> Rows = ReadCSV(R.File());
    ASSERT_EQ(Rows.size(), 2);
    EXPECT_EQ(Rows[1], QStringList{QStringLiteral("Project kickoff")});
}

TEST(MailReport, CSVQuotesWhatItMust)
{
    TMailReportEnv Env;
    auto Project = TProjectData::Create<TFakeReportProject>();
    auto M = Msg(QStringLiteral("'; DROP TABLE MailReport; -- \"it\", she said"));
    M->FSender = std::make_shared<mailfakes::Recipient>(QStringLiteral("Kalden, Mira"), QStringLiteral("m@x.example"));
    M->FText = QStringLiteral("first line\r\nsecond, with \"quotes\"\nthird");
    M->FDate = DateTimeUtil::EncodeDate(2019, 12, 31) + DateTimeUtil::EncodeTime(23, 59, 58);
    Project->Messages = {M, Msg(QStringLiteral("  spaced  "))};
    TReportRun R(102, Env.Dir.path(), {"Subject=Betreff, \"Thema\"", "Sender", "ClientSubmit", "Delivery", "Body", "Priority"});
    ASSERT_TRUE(R.Execute(QStringLiteral("root")));
    EXPECT_EQ(R.File(), QDir(Env.Dir.path()).filePath(QStringLiteral("Report.csv")));
    const QList<QStringList> Rows = ReadCSV(R.File());
    ASSERT_EQ(Rows.size(), 3);
    // The date columns are headed by their captions, words.
    EXPECT_EQ(Rows[0], QStringList({"Betreff, \"Thema\"", "Sender", "Sent", "Delivered", "Body", "Priority"}));
    EXPECT_EQ(Rows[1], QStringList({M->FSubject, "Kalden, Mira <m@x.example>", "12/31/2019 11:59:58 PM", "", M->FText, "0"}));
    EXPECT_EQ(Rows[2], QStringList({"  spaced  ", "Ann Lee <ann@x.example>", "", "", "", "0"}));
}

TEST(MailReport, EveryFormatHoldsEveryMessageOfTheArchive)
{
    TMailReportEnv Env;
    auto Project = TProjectData::Create<TWendloreProjectData>();
    Project->SetArchiveName(OlmFixture(QStringLiteral("bulk.olm")));
    TZoneKept Zone;
    const auto English = qScopeGuard([] { UseLanguage(QStringLiteral("en")); });
    // The chosen columns, in an order of their own; the captions the files
    // show: one of the column's own, the others the captions of the
    // interface's language. The dates are the archive's moments in the
    // computer's zone (the checker's TZ), here and far from UTC.
    const struct {
        const char* Language;
        const char* Zone;  // null: the computer's own
        const char* File;  // the proposed name
        QStringList Columns;
        QStringList Shown;
    } Cases[] = {
        {"en", nullptr, "Report",
         {"Subject=Betreff · Тема", "ClientSubmit", "Sender", "To", "CC", "Attaches", "Priority", "Delivery", "Body"},
         {"Subject=Betreff · Тема", "ClientSubmit=Sent", "Sender", "To", "CC", "Attaches=Attachments", "Priority",
          "Delivery=Delivered", "Body"}},
        {"de", "Asia/Kolkata", "Bericht",
         {"Subject", "ClientSubmit", "Sender", "To", "CC", "Attaches", "Priority", "Delivery", "Body"},
         {"Subject=Betreff", "ClientSubmit=Gesendet", "Sender=Absender", "To=An", "CC=Cc", "Attaches=Anlagen",
          "Priority=Priorität", "Delivery=Zugestellt", "Body=Nachrichtentext"}},
    };
    const std::pair<int, const char*> Formats[] = {{100, "txt"}, {101, "xlsx"}, {102, "csv"}, {103, "pdf"}, {104, "html"}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Language);
        ASSERT_TRUE(UseLanguage(QLatin1String(C.Language)));
        if (C.Zone) Zone.Set(C.Zone);
        for (const auto& [Type, Ext] : Formats) {
            SCOPED_TRACE(Ext);
            TReportRun R(Type, Env.Dir.path(), C.Columns);
            ASSERT_TRUE(R.Execute(QStringLiteral("root")));
            EXPECT_EQ(R.Converted, 1);
            EXPECT_EQ(R.File(), QDir(Env.Dir.path()).filePath(QLatin1String(C.File) + QLatin1Char('.') + QLatin1String(Ext)));
            EXPECT_EQ(CheckReport(QStringList{QLatin1String(Ext), R.File(), OlmFixture(QStringLiteral("bulk.json"))} + C.Shown),
                      QString());
        }
    }
    // Nothing of the report database is left behind.
    EXPECT_EQ(ReportDatabase(), nullptr);
    EXPECT_TRUE(QDir(GetTempFolder()).entryList({QStringLiteral("*.sqb")}, QDir::Files).isEmpty());
}
