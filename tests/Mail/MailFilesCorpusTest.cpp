// Every Internet mail and calendar file of the shared corpus opens, and what
// we read matches Python's email package (or the calendar text itself).

#include "Converter/Mail/CleverMailMsg.h"
#include "Converter/Mail/FileMailMsg.h"
#include "Converter/Mail/ICSMailMsg.h"
#include "Converter/Mail/MimeMailMsg.h"
#include "TestPaths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Each test body calls this before it opens anything, so a case also works when it is run alone
// through a test filter. Within one process the registrations are therefore repeated for each
// corpus file, and they have to tolerate that.
void RegisterReaders()
{
    RegisterFileMailMsg();
    RegisterICSMailMsg();
    RegisterMimeMailMsg();
}

// Trims both ends and turns each inner run of whitespace into one space. Both sides of a
// comparison go through it, so a header that was folded over two lines, "Ferry\r\n\tschedule",
// equals "Ferry schedule".
QString Squeeze(const QString& s)
{
    return s.simplified();
}

// Gives full paths in name order. A folder that is missing gives an empty list and so adds no test
// cases.
QStringList CorpusFiles(const QString& folder)
{
    QStringList out;
    const QDir dir(QStringLiteral(WENDLORE_CORPUS "/") + folder);
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) out << dir.filePath(name);
    return out;
}

// Runs the reference script on one file and parses the JSON object it prints. It returns false
// when Python can't be started, runs longer than 60 seconds or exits with an error, and also when
// the output isn't a JSON object or is an empty one.
bool PythonReference(const QString& file, QJsonObject& out)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(WENDLORE_TEST_DATA "/Mail/mail_reference.py"), file});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return false;
    out = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    return !out.isEmpty();
}

// Each expected entry is a [name, address] pair in header order. Names are compared after Squeeze,
// addresses exactly. A failed count check leaves only this helper; the calling test goes on with
// its next check.
void ExpectRecipients(const IMailRecipientListPtr& list, const QJsonArray& expected, const QString& what)
{
    // A null list counts as no recipients, so a mail without Cc passes whether the reader gives
    // null or an empty list. The loop then never touches the pointer.
    const int count = list ? list->Count() : 0;
    ASSERT_EQ(count, expected.size()) << what.toStdString();
    for (int i = 0; i < count; ++i) {
        const auto r = list->GetRecipient(i);
        const QJsonArray e = expected.at(i).toArray();
        EXPECT_EQ(Squeeze(r->Name()), Squeeze(e.at(0).toString())) << what.toStdString() << " " << i;
        EXPECT_EQ(r->EMail(), e.at(1).toString()) << what.toStdString() << " " << i;
    }
}

} // namespace

class MailCorpus : public ::testing::TestWithParam<QString> {};

// The Python result is fetched first and serves as the expected value for subject, sender,
// recipients, date and attachments. Checks that later lines depend on are ASSERTs, the others are
// EXPECTs, so one run can report several differences for a file.
TEST_P(MailCorpus, MatchesPythonEmailPackage)
{
    RegisterReaders();
    const QString path = GetParam();
    QJsonObject ref;
    if (!PythonReference(path, ref)) GTEST_SKIP() << "python3 email package not available";

    IMailMessagePtr msg;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The suffix picks the way in: ".eml" goes through the request factory by path, anything else
    // is read by TCleverMailMessage from the open file. The suffix test is case-sensitive.
    if (path.endsWith(QLatin1String(".eml")))
        ASSERT_NO_THROW(msg = TFileMailMsgRequest::Create(path, true)->Msg());
    else
        ASSERT_NO_THROW(msg = std::make_shared<TCleverMailMessage>(file, true));
    ASSERT_TRUE(msg);

    EXPECT_EQ(Squeeze(msg->Subject()), Squeeze(ref.value(QStringLiteral("subject")).toString()));
    const QJsonArray from = ref.value(QStringLiteral("from")).toArray();
    const auto sender = msg->Sender();
    ASSERT_TRUE(sender);
    // A sender object is required even for a mail without a From header; its address must then be
    // empty. With several From entries only the first counts.
    EXPECT_EQ(sender->EMail(), from.isEmpty() ? QString() : from.at(0).toArray().at(1).toString());
    ExpectRecipients(msg->Recipients(mrtTo), ref.value(QStringLiteral("to")).toArray(), QStringLiteral("To"));
    ExpectRecipients(msg->Recipients(mrtCC), ref.value(QStringLiteral("cc")).toArray(), QStringLiteral("Cc"));

    // A date the reference doesn't give as a number is not compared.
    if (ref.value(QStringLiteral("date")).isDouble()) {
        // The message date is taken as local time, the reference as seconds since the epoch.
        // Converting first keeps the result independent of the machine's zone: 10:15 at UTC+1 and
        // 09:15 at UTC are the same second.
        const QDateTime local = DateTimeUtil::ToQDateTime(msg->Date(mdClientSubmit), Qt::LocalTime);
        EXPECT_EQ(local.toSecsSinceEpoch(), static_cast<qint64>(ref.value(QStringLiteral("date")).toDouble()));
    }

    const QJsonArray attaches = ref.value(QStringLiteral("attaches")).toArray();
    const auto list = msg->Attaches();
    ASSERT_TRUE(list);
    // The loop below uses one index for both lists, so the counts must agree first, and
    // attachments must come in the same order.
    ASSERT_EQ(list->Count(), attaches.size());
    for (int i = 0; i < list->Count(); ++i) {
        const auto a = list->GetAttach(i);
        const QJsonObject e = attaches.at(i).toObject();
        const QString name = e.value(QStringLiteral("name")).toString();
        // A reference name without a dot only has to be the beginning of ours, so "logo" accepts
        // "logo.png".
        if (name.contains(u'.'))
            EXPECT_EQ(a->FileName(), name);
        else
            EXPECT_TRUE(a->FileName().startsWith(name)) << a->FileName().toStdString();
        EXPECT_EQ(a->ContentType(), e.value(QStringLiteral("type")).toString());
        // A negative size turns the size check off, but the content must still open. A missing
        // size reads as 0 and is compared.
        const int size = e.value(QStringLiteral("size")).toInt();
        const auto content = a->Content();
        ASSERT_TRUE(content) << name.toStdString();
        if (size >= 0) EXPECT_EQ(content->size(), size) << name.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Files, MailCorpus,
                         ::testing::ValuesIn(CorpusFiles(QStringLiteral("eml")) + CorpusFiles(QStringLiteral("mhtml"))),
                         [](const auto& info) {
                             QString n = QFileInfo(info.param).fileName();
                             // GoogleTest allows only letters, digits and underscores here, so
                             // "a-b.eml" becomes "a_b_eml". Names must stay unique after this: a
                             // second file "a_b.eml" would clash.
                             n.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
                             return n.toStdString();
                         });

class CalendarCorpus : public ::testing::TestWithParam<QString> {};

// Summaries of the events as the calendar text gives them.
static QStringList EventSummaries(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    // "\r\n" has to come first in the pattern. Otherwise a CRLF would split twice, and the empty
    // line between would end a folded summary early.
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    QStringList out;
    bool inEvent = false, inSummary = false;
    for (const QString& line : lines) {
        // The entry is added when the event begins, so an event without a SUMMARY still counts,
        // with an empty text.
        if (line.startsWith(QLatin1String("BEGIN:VEVENT"))) { inEvent = true; out << QString(); continue; }
        if (line.startsWith(QLatin1String("END:VEVENT"))) { inEvent = false; continue; }
        if (!inEvent) continue;
        // Must run before the next line, which would clear inSummary on a continuation. Keeping
        // the flag set lets a summary span more than two lines.
        if (inSummary && line.startsWith(u' ')) { out.last() += u' ' + line.trimmed(); continue; }
        inSummary = line.startsWith(QLatin1String("SUMMARY"));
        // Cuts at the first colon, so parameters are dropped: "SUMMARY;LANGUAGE=en:Ferry" gives
        // "Ferry".
        if (inSummary) out.last() = line.mid(line.indexOf(u':') + 1).trimmed();
    }
    return out;
}

// The file as a whole opens as a message without a subject that also implements IFakeMailMessage.
// Its events are the attachments, in the order of the text, and each one opens as a message with
// the summary as its subject.
TEST_P(CalendarCorpus, OneCalendarAttachmentPerEvent)
{
    RegisterReaders();
    const QString path = GetParam();
    IMailMessagePtr msg;
    ASSERT_NO_THROW(msg = TFileMailMsgRequest::Create(path, true)->Msg());
    ASSERT_TRUE(msg);
    EXPECT_TRUE(std::dynamic_pointer_cast<IFakeMailMessage>(msg));
    EXPECT_TRUE(msg->Subject().isEmpty());
    const QStringList summaries = EventSummaries(path);
    const auto list = msg->Attaches();
    ASSERT_EQ(list->Count(), summaries.size());
    for (int i = 0; i < list->Count(); ++i) {
        const auto a = list->GetAttach(i);
        EXPECT_EQ(a->FileName(), summaries.at(i) + QStringLiteral(".ics"));
        EXPECT_EQ(a->ContentType(), QStringLiteral("text/calendar"));
        const auto event = a->AsMailMessage();
        ASSERT_TRUE(event);
        EXPECT_EQ(event->Subject(), summaries.at(i));
        // Each attachment has to be a calendar of its own, not a bare VEVENT block.
        EXPECT_TRUE(a->Content()->readAll().startsWith("BEGIN:VCALENDAR\r\n"));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, CalendarCorpus, ::testing::ValuesIn(CorpusFiles(QStringLiteral("ics"))),
                         [](const auto& info) {
                             QString n = QFileInfo(info.param).fileName();
                             n.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
                             return n.toStdString();
                         });
