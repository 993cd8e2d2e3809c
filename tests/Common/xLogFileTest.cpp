/*
 * Drives TxLogFile against files in temporary folders and against the standard streams, then reads
 * back what was written. Entries go in through Add or AddRaw and come out either as physical lines
 * from ReadLines or as parsed events from SplitEntries; the two counts differ as soon as a message
 * holds a line break. Naming a target acts at once: it can create folders, delete an old log and
 * reset the counters, so the mode must be set before SetFileName. The target error handler is
 * static and shared by all log objects, so the test that installs one also clears it.
 */
#include "Common/xLogFile.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Splits at LF after dropping one final LF, so the terminator of the last line adds no empty item:
// "a\nb\n" gives two lines, "a\n\n" gives "a" and an empty one. A missing file and an empty file
// both give an empty list.
QStringList ReadLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QString text = QString::fromUtf8(f.readAll());
    if (text.endsWith(u'\n')) text.chop(1);
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

// Opens without the Text flag, so line ends arrive as stored and a stray CR can be detected.
QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(TxLogFile, ManyThreadsWriteIntactLines)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.log"));
    TxLogFile log;
    log.SetVerbosity(lvDetail);
    log.SetFileName(path);

    constexpr int kThreads = 8;
    constexpr int kLines = 1000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop changes t while the thread runs;
        // the log is shared by reference and outlives the threads thanks to the join below.
        threads.emplace_back([&log, t] {
            for (int i = 0; i < kLines; ++i) {
                // Messages carry the characters that could split a line.
                log.Add(liMessage, QStringLiteral("src\t%1.eml").arg(t),
                        QStringLiteral("thread %1 line %2 \"q\"\r\nnext\tcol").arg(t).arg(i));
            }
        });
    }
    // Joining comes before reading, since a running thread could still add entries, and destroying
    // a joinable std::thread would end the program.
    for (auto& th : threads) th.join();

    // ReadLines would not do here: each message holds a line break, so the 8 * 1000 = 8000 entries
    // cover 16000 physical lines.
    const std::vector<TLogLine> entries = TxLogFile::SplitEntries(QString::fromUtf8(ReadBytes(path)));
    ASSERT_EQ(entries.size(), size_t(kThreads * kLines));
    // Each message has its own pair of thread and line number, so 8000 distinct texts among 8000
    // entries mean that none was lost, doubled or mixed with another.
    QSet<QString> seen;
    for (const TLogLine& fields : entries) {
        EXPECT_EQ(fields.Kind, QStringLiteral("message"));
        EXPECT_TRUE(fields.Msg.endsWith(QStringLiteral(" \"q\"\r\nnext\tcol"))) << fields.Msg.toStdString();
        EXPECT_TRUE(fields.FileName.startsWith(QStringLiteral("src\t")));
        seen.insert(fields.Msg);
    }
    EXPECT_EQ(seen.size(), kThreads * kLines);
    EXPECT_EQ(log.GetSummary(liMessage), kThreads * kLines);
}

TEST(TxLogFile, LineFormIsTabSeparatedWithQuotedFields)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.log"));
    TxLogFile log(path);
    // Fixed formats keep the time column independent of the machine's locale; date and time are
    // joined by one blank, which the parse pattern below relies on.
    TFormatSettings fs;
    fs.ShortDateFormat = QStringLiteral("yyyy-MM-dd");
    fs.LongTimeFormat = QStringLiteral("HH:mm:ss");
    log.SetFormatSettings(fs);
    log.Add(liError, QStringLiteral("/in/a.msg"), QStringLiteral("Cannot read"));

    const QStringList lines = ReadLines(path);
    ASSERT_EQ(lines.size(), 1);
    // A plain split at tabs gives the four columns only because neither the file name nor the
    // message holds a tab.
    const QStringList cols = lines[0].split(u'\t');
    ASSERT_EQ(cols.size(), 4);
    EXPECT_EQ(cols[0], QStringLiteral("error"));
    EXPECT_TRUE(QDateTime::fromString(cols[1], QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid()) << cols[1].toStdString();
    EXPECT_EQ(cols[2], QStringLiteral("\"/in/a.msg\""));
    EXPECT_EQ(cols[3], QStringLiteral("\"Cannot read\""));
    EXPECT_FALSE(ReadBytes(path).contains('\r'));
}

TEST(TxLogFile, FieldsAreWrittenUnchangedAndReadBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("u.log"));
    TxLogFile log;
    log.SetVerbosity(lvDetail);
    log.SetFileName(path);
    // These texts hold the characters that also build the line format (quote, tab, line break),
    // plus backslashes and non-ASCII letters, which would show an escaping step or a wrong
    // encoding.
    const QString cases[] = {
        QStringLiteral(""),
        QStringLiteral("say \"hi\""),
        QStringLiteral("a\tb"),
        QStringLiteral("\r\n\tSource=/in/x.eml\r\n\r\n\tDestination=/out/x.pdf"),
        QStringLiteral("Inbox\\Work\\"),
        QStringLiteral("\\t is not a tab"),
        QStringLiteral("Ünïcødé ✓"),
    };
    // The message is the name doubled, so for a text that is not empty swapped fields would be
    // noticed: "a\tb" is stored with the message "a\tba\tb".
    for (const QString& text : cases) log.Add(liWarning, text, text + text);

    // Nothing is escaped: the bytes are the texts themselves.
    const QByteArray bytes = ReadBytes(path);
    // The backslash at the end of the name stays single right before the closing quote, so a
    // reader must not take the pair for an escaped quote.
    EXPECT_TRUE(bytes.contains("\"Inbox\\Work\\\"\t")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("\t\"\r\n\tSource=/in/x.eml\r\n\r\n\tDestination=/out/x.pdf\"\t")) << bytes.constData();
    // No case puts two backslashes side by side, not even when doubled, so a pair could come only
    // from escaping.
    EXPECT_FALSE(bytes.contains("\\\\"));

    const std::vector<TLogLine> entries = TxLogFile::SplitEntries(QString::fromUtf8(bytes));
    // Stops the test on a wrong count, since the loop uses the same index for both entries and
    // cases.
    ASSERT_EQ(entries.size(), std::size(cases));
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].Kind, QStringLiteral("warning"));
        EXPECT_EQ(entries[i].FileName, cases[i]);
        EXPECT_EQ(entries[i].Msg, cases[i] + cases[i]);
    }
}

TEST(TxLogFile, SplitEntriesSkipsWhatIsNoEvent)
{
    // The first line comes before any event and is dropped. "errors" only starts like a kind word,
    // so its line continues the error event. The "warning" line does begin an event, which ends
    // the one above, but no quote closes its message before "success" starts the next, so it is
    // dropped too.
    const QString text = QStringLiteral("a raw line\n"
                                        "error\tT\t\"a\"\t\"first\r\n\tdetail\"\r\n"
                                        "my own template line\n"
                                        "errors\tT\t\"b\"\t\"not a kind word\"\n"
                                        "warning\tT\t\"c\"\t\"cut short\n"
                                        "success\tT\t\"d\"\t\"last\"\n");
    // Of the three event starts two survive, error and success. The first message runs up to the
    // last quote before the next event, so the quote after "detail" stays part of the text.
    const std::vector<TLogLine> entries = TxLogFile::SplitEntries(text);
    ASSERT_EQ(entries.size(), 2u);
    // A line that begins no event belongs to the event above it.
    EXPECT_EQ(entries[0].Msg, QStringLiteral("first\r\n\tdetail\"\r\nmy own template line\nerrors\tT\t\"b\"\t\"not a kind word"));
    EXPECT_EQ(entries[1].FileName, QStringLiteral("d"));
    EXPECT_TRUE(TxLogFile::SplitEntries(QStringLiteral("warning\tT\t\"c\"\t\"no closing quote\n")).empty());
}

TEST(TxLogFile, VerbosityDecidesWhatIsWrittenNotWhatIsCounted)
{
    struct Case {
        TLogVerbosity verbosity;
        TLogInfo info;
        bool written;
    };
    // lvError lets errors and warnings through; lvDetail adds messages and successes. Debug
    // entries are written at neither level.
    const Case cases[] = {
        {lvError, liError, true},     {lvError, liWarning, true},  {lvError, liMessage, false},
        {lvError, liSuccess, false},  {lvError, liDebug, false},   {lvDetail, liError, true},
        {lvDetail, liWarning, true},  {lvDetail, liMessage, true}, {lvDetail, liSuccess, true},
        {lvDetail, liDebug, false},
    };
    for (const Case& c : cases) {
        // A new folder and log for each case keep the expected count at exactly 1.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("v.log"));
        TxLogFile log;
        log.SetVerbosity(c.verbosity);
        log.SetFileName(path);
        log.Add(c.info, QStringLiteral("f"), QStringLiteral("m"));
        EXPECT_EQ(log.GetSummary(c.info), 1);
        const QStringList lines = ReadLines(path);
        // An entry held back leaves zero lines whether the file is empty or was not created, as
        // ReadLines treats both alike.
        EXPECT_EQ(lines.size(), c.written ? 1 : 0) << int(c.verbosity) << " " << int(c.info);
        if (c.written) {
            EXPECT_TRUE(lines[0].startsWith(TxLogFile::InfoWord(c.info) + u'\t'));
        }
    }
}

TEST(TxLogFile, RepeatedSuccessForOneFileCountsOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.log"));
    TxLogFile log;
    log.SetVerbosity(lvDetail);
    log.SetFileName(path);
    log.Add(liSuccess, QStringLiteral("a.pdf"), QStringLiteral("1"));
    // Same name as the success just before it, so it is neither counted nor written, although the
    // message differs.
    log.Add(liSuccess, QStringLiteral("a.pdf"), QStringLiteral("2"));
    EXPECT_EQ(log.GetSummary(liSuccess), 1);
    log.Add(liSuccess, QStringLiteral("b.pdf"), QStringLiteral("3"));
    // Only the latest success is compared: after b.pdf the name a.pdf counts again. The count runs
    // 1, 1, 2, 3 over the four calls.
    log.Add(liSuccess, QStringLiteral("a.pdf"), QStringLiteral("4"));
    EXPECT_EQ(log.GetSummary(liSuccess), 3);
    EXPECT_EQ(ReadLines(path).size(), 3);

    // Counted without a line; a new target starts the counts afresh.
    log.IncSummary(liSuccess);
    EXPECT_EQ(log.GetSummary(liSuccess), 4);
    // Even the same path counts as a new target and sets the counters to zero.
    log.SetFileName(path);
    EXPECT_EQ(log.GetSummary(liSuccess), 0);
}

TEST(TxLogFile, FirstSuccessWithEmptyFileNameIsWritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("e.log"));
    TxLogFile log;
    log.SetVerbosity(lvDetail);
    log.SetFileName(path);
    // An empty name must not be taken for a repeat when no success has come before it.
    log.Add(liSuccess, QString(), QStringLiteral("done"));
    EXPECT_EQ(log.GetSummary(liSuccess), 1);
    EXPECT_EQ(ReadLines(path).size(), 1);
}

TEST(TxLogFile, ModeDecidesWhetherAnOldLogSurvives)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("m.log"));
    {
        // The inner block closes the file, which flushes the old line to disk before the log
        // touches it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old line\n");
    }
    TxLogFile append;
    append.SetMode(lmAppend);
    append.SetFileName(path);
    append.AddRaw(QStringLiteral("new line"));
    EXPECT_EQ(ReadLines(path), (QStringList{QStringLiteral("old line"), QStringLiteral("new line")}));

    // No mode is set here, so this shows that overwriting is the default.
    TxLogFile overwrite;
    overwrite.SetFileName(path);
    EXPECT_FALSE(QFile::exists(path)); // gone even before any event
    overwrite.AddRaw(QStringLiteral("fresh"));
    EXPECT_EQ(ReadLines(path), QStringList{QStringLiteral("fresh")});
}

TEST(TxLogFile, MissingFolderIsCreated)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a/b/c/run.log"));
    TxLogFile log(path);
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("a/b/c"))).exists());
    log.Add(liError, QStringLiteral("x"), QStringLiteral("y"));
    EXPECT_EQ(ReadLines(path).size(), 1);
}

TEST(TxLogFile, TargetThatCannotBePreparedIsReportedAndKept)
{
    QTemporaryDir dir;
    const QString blocker = dir.filePath(QStringLiteral("file"));
    {
        // A plain file stands where the path needs a folder, so creating "file/sub" fails whatever
        // rights the user has.
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QStringList reported;
    // The handler refers to a local list, so it has to be removed before that list goes out of
    // scope.
    TxLogFile::SetTargetErrorHandler([&reported](const QString& msg) { reported << msg; });
    const QString path = blocker + QStringLiteral("/sub/run.log");
    TxLogFile log(path);
    TxLogFile::SetTargetErrorHandler({});
    EXPECT_EQ(reported.size(), 1);
    EXPECT_EQ(log.FileName(), path);
    // A line that cannot be written is lost without an exception.
    EXPECT_NO_THROW(log.Add(liError, QStringLiteral("x"), QStringLiteral("y")));
    // The counter moves even though the line could not be stored.
    EXPECT_EQ(log.GetSummary(liError), 1);
}

TEST(TxLogFile, ConsoleTargetsIgnoreLetterCase)
{
    TxLogFile log;
    log.SetVerbosity(lvDetail);
    log.SetFileName(QStringLiteral("STDOUT"));
    testing::internal::CaptureStdout();
    log.Add(liMessage, QStringLiteral("a.eml"), QStringLiteral("to the console"));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("message\t"), std::string::npos);
    EXPECT_NE(out.find("\"to the console\"\n"), std::string::npos);

    log.SetFileName(QStringLiteral("StdErr"));
    testing::internal::CaptureStderr();
    log.AddRaw(QStringLiteral("raw to stderr"));
    // AddRaw adds only the line end: no kind, time or quotes.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "raw to stderr\n");
}

TEST(TxLogFile, LinesCanBeReadAtOnceAndARemovedLogIsMadeAnew)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.log"));
    TxLogFile log;
    log.SetVerbosity(lvDetail);
    log.SetFileName(path);
    log.Add(liMessage, QStringLiteral("a"), QStringLiteral("first"));
    // Read while the log object is still alive, so a line must reach the file during Add and not
    // wait in a buffer.
    ASSERT_EQ(ReadLines(path).size(), 1);
    log.Add(liMessage, QStringLiteral("b"), QStringLiteral("second"));
    EXPECT_EQ(ReadLines(path).size(), 2);
    // Removed while the run goes on: the next line starts a new file.
    ASSERT_TRUE(QFile::remove(path));
    log.Add(liMessage, QStringLiteral("c"), QStringLiteral("third"));
    const QStringList lines = ReadLines(path);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("\"c\"\t\"third\"")));
}
