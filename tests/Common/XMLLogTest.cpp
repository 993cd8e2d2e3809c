/*
 * Drives a TXMLLog through runs of sources, outputs and combine groups, and checks it on the nodes
 * it hands back, on the bytes it writes and on the file parsed again. A run opens the log on a
 * path in a temporary directory, then adds a source; AddDestination, AddInfo and SetConvertResult
 * after that act on the current source, so the order of calls decides which record they change.
 * StartCombine and EndCombine change which source is current. The file comes from Save or from the
 * destructor, so tests that read it back first let the log go out of scope.
 */
#include "Common/XMLLog.h"

#include "Common/Exceptions.h"
#include "Common/TxmlNode.h"
#include "Common/TxmlParser.h"
#include "TestPaths.h"

#include <QFile>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A null node reads as "<null>", so a failed lookup shows up as a plain mismatch in EXPECT_EQ
// instead of a crash. Where a test must tell a missing attribute from an empty one, it asks
// ValueExists instead.
QString Attr(const TxmlNode* node, const char* name)
{
    return node ? node->GetValues(QString::fromLatin1(name)) : QStringLiteral("<null>");
}

} // namespace

// The written form of a run with plain sources, a combine group and a source
// after the group.
TEST(TXMLLog, WrittenFormMatchesGolden)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.xml"));
    {
        // The inner scope destroys the log before the file is read, so the comparison covers what
        // is on disk after both Save and the destructor.
        TXMLLog log;
        log.Open(path);
        log.AddSource(QStringLiteral("/in/a.eml"), QStringLiteral("eml"), lcrOK);
        log.AddDestination(QStringLiteral("/out/a.pdf"));
        // The name holds & and a double quote, and the reason further down holds <. None of them
        // can stand bare in a double-quoted attribute value, so the comparison also covers
        // escaping.
        log.AddInfo(QStringLiteral("attachment"))->SetValues(QStringLiteral("name"), QStringLiteral("R&D \"plan\".doc"));
        log.AddSource(QStringLiteral("/in/b.msg"));
        log.SetConvertResult(lcrSkip, QStringLiteral("Can not read <b>"));
        log.AddSource(QStringLiteral("/in/c.txt"), QStringLiteral("text"), lcrOK);
        // A success keeps no reason, so the text "ignored" is not expected in the record.
        log.SetConvertResult(lcrOK, QStringLiteral("ignored"));

        log.StartCombine();
        log.AddDestination(QStringLiteral("/out/all.pdf"));
        log.AddSource(QStringLiteral("/in/d.eml"), QStringLiteral("eml"), lcrOK);
        // The group's output is named a second time, now after a source. Inside a group a repeated
        // path leads back to the element it already has, so this adds no second one.
        log.AddDestination(QStringLiteral("/out/all.pdf"));
        log.AddSource(QStringLiteral("/in/e.eml"), QStringLiteral("eml"), lcrCancel);
        log.EndCombine();

        log.AddSource(QStringLiteral("/in/f.eml"), QStringLiteral("eml"), lcrOK);
        log.AddDestination(QStringLiteral("/out/f.pdf"));
        log.Save();
    }
    const QByteArray golden = ReadBytes(QStringLiteral(WENDLORE_TEST_DATA "/xmllog/run.xml"));
    // ReadBytes gives an empty array when a file can't be opened. Without this check two
    // unreadable files would compare as equal.
    ASSERT_FALSE(golden.isEmpty());
    EXPECT_EQ(ReadBytes(path).toStdString(), golden.toStdString());
}

// A reason is kept for the results tested here except lcrOK, and then only if it isn't empty:
// lcrSkip with "why" has the attribute, lcrSkip with an empty text has none. lcrRetry reads back
// as an empty result while its reason stays, so a reason can stand in a record without a result
// word.
TEST(TXMLLog, OutcomeAndReason)
{
    struct Case {
        TLogConvertResult res;
        QString reason;
        QString result;
        bool hasReason;
    };
    const Case cases[] = {
        {lcrOK, QStringLiteral("why"), QStringLiteral("success"), false},
        {lcrSkip, QStringLiteral("why"), QStringLiteral("skip"), true},
        {lcrCancel, QStringLiteral("why"), QStringLiteral("cancel"), true},
        {lcrSkip, QString(), QStringLiteral("skip"), false},
        {lcrRetry, QStringLiteral("why"), QString(), true},
        {lcrWarning, QStringLiteral("why"), QStringLiteral("warning"), true},
    };
    for (const Case& c : cases) {
        // Each row gets a log of its own, so an attribute left by one row can't satisfy the next.
        QTemporaryDir dir;
        TXMLLog log;
        log.Open(dir.filePath(QStringLiteral("log.xml")));
        TxmlNode* rec = log.AddSource(QStringLiteral("a.eml"));
        // AddSource got the path alone here, so the type has to come from the log itself.
        EXPECT_EQ(Attr(rec, "type"), QStringLiteral("eml"));
        log.SetConvertResult(c.res, c.reason);
        EXPECT_EQ(Attr(rec, "result"), c.result);
        // Attr can't be used for this, as a missing reason and an empty one would look the same.
        EXPECT_EQ(rec->ValueExists(QStringLiteral("reason")), c.hasReason);
    }
}

// Follows the current source through nested groups: a.eml, then none after StartCombine, then
// b.eml, then c.eml in the inner group, b.eml again once that ends, and none once the outer one
// ends. The log goes back to b.eml but not to a.eml.
TEST(TXMLLog, CombineGroupsAndDestinations)
{
    QTemporaryDir dir;
    TXMLLog log;
    log.Open(dir.filePath(QStringLiteral("log.xml")));
    log.AddSource(QStringLiteral("a.eml"));
    TxmlNode* first = log.GetCurrentSource();

    log.StartCombine();
    // Inside a group AddDestination answers an element of the group, one for each distinct path.
    // Paths are compared with their case, so x.pdf and X.pdf get two.
    TxmlNode* d1 = log.AddDestination(QStringLiteral("/out/x.pdf"));
    TxmlNode* d2 = log.AddDestination(QStringLiteral("/out/x.pdf"));
    TxmlNode* d3 = log.AddDestination(QStringLiteral("/out/X.pdf")); // another file here
    EXPECT_EQ(d1, d2);
    EXPECT_NE(d1, d3);
    EXPECT_EQ(log.GetCurrentSource(), nullptr); // the group's source list is empty
    log.AddSource(QStringLiteral("b.eml"));

    log.StartCombine(); // nested: a further top-level combine
    log.AddSource(QStringLiteral("c.eml"));
    log.EndCombine();
    // Ending the inner group must bring back the outer group's last source, or later outputs would
    // go to the wrong record.
    EXPECT_EQ(Attr(log.GetCurrentSource(), "path"), QStringLiteral("b.eml"));
    log.EndCombine();

    // Between the group and the next source there is nothing to attach to.
    EXPECT_EQ(log.GetCurrentSource(), nullptr);
    EXPECT_EQ(log.AddDestination(QStringLiteral("/out/lost.pdf")), nullptr);
    // The lost output must not fall back to a.eml, the last source before the group.
    EXPECT_EQ(Attr(first, "destination"), QString());

    // A source after the group starts a new "files" element and keeps its output.
    TxmlNode* after = log.AddSource(QStringLiteral("d.eml"));
    // Different parents show that the group closed the list a.eml stands in. Adding d.eml to that
    // old list would put it ahead of the group in the file, against the order of the run.
    EXPECT_NE(after->Parent(), first->Parent());
    // Outside a group the answer is the source's own record, with the path in its "destination"
    // attribute, not a separate element as inside a group.
    EXPECT_EQ(log.AddDestination(QStringLiteral("/out/d.pdf")), after);
    EXPECT_EQ(Attr(after, "destination"), QStringLiteral("/out/d.pdf"));
    log.EndCombine(); // no group open: nothing happens
}

TEST(TXMLLog, WithoutCurrentSourceNothingIsRecorded)
{
    TXMLLog log;
    EXPECT_EQ(log.GetCurrentSource(), nullptr);
    // AddInfo answers a node even without a current source, so calls chained to it, such as
    // SetValues, have something to act on. AddDestination answers null in the same state. The
    // count of 0 shows that no element was added under the node.
    TxmlNode* root = log.AddInfo(QStringLiteral("x"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Count(), 0);
    EXPECT_EQ(log.AddDestination(QStringLiteral("y")), nullptr);
    EXPECT_NO_THROW(log.SetConvertResult(lcrSkip, QStringLiteral("z")));
    log.EndCombine();
}

TEST(TXMLLog, NoFileIsWrittenWithoutOpen)
{
    QTemporaryDir dir;
    const QString saved = QDir::currentPath();
    // A log that wrote to an empty or relative name would leave its file in the working directory,
    // so that is moved to an empty folder which can be listed afterwards. The log lives in the
    // inner scope so that its destructor runs there too.
    QDir::setCurrent(dir.path());
    {
        TXMLLog log;
        EXPECT_FALSE(log.IsOpen());
        log.AddSource(QStringLiteral("a.eml"), QStringLiteral("eml"), lcrOK);
        EXPECT_NO_THROW(log.Save());
    }
    // The working directory belongs to the whole process, and the temporary one is deleted at the
    // end of the test, so it is put back first.
    QDir::setCurrent(saved);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST(TXMLLog, DestructorWritesAndNeverThrows)
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("d.xml"));
    {
        TXMLLog log;
        log.Open(good);
        log.AddSource(QStringLiteral("a.eml"), QStringLiteral("eml"), lcrOK);
    }
    // Save was not called, so the file can only come from the destructor. The backslash separates
    // levels in the path GetNode takes.
    EXPECT_NE(LoadXMLFile(good)->GetNode(QStringLiteral("files\\file")), nullptr);

    const QString bad = dir.filePath(QStringLiteral("missing/folder/d.xml"));
    // Held by pointer so that the destructor runs at a chosen point, inside EXPECT_NO_THROW, while
    // the path still can't be written. An exception leaving a destructor would normally end the
    // program, so a failed write must be reported through Save.
    auto log = std::make_unique<TXMLLog>();
    log->Open(bad);
    log->AddSource(QStringLiteral("a.eml"));
    EXPECT_THROW(log->Save(), EFCreateError);
    EXPECT_NO_THROW(log.reset());
}

// Merging replaces the current record's data but keeps its path: type goes from olm to eml, result
// from success to skip, and the reason and the attachment are taken over. The second record of the
// other log is not used.
TEST(TXMLLog, MergeLogTakesOverTheFirstRecord)
{
    QTemporaryDir dir;
    const QString other = dir.filePath(QStringLiteral("other.xml"));
    {
        TXMLLog log;
        log.Open(other);
        log.AddSource(QStringLiteral("/tmp/part.eml"), QStringLiteral("eml"), lcrSkip);
        log.SetConvertResult(lcrSkip, QStringLiteral("a & b"));
        log.AddInfo(QStringLiteral("attachment"))->SetValues(QStringLiteral("name"), QStringLiteral("x.doc"));
        log.AddSource(QStringLiteral("/tmp/second.eml"), QStringLiteral("eml"), lcrOK);
    }
    // The other log has been destroyed by now, and with that written, so MergeLog finds a complete
    // file.
    TXMLLog log;
    log.Open(dir.filePath(QStringLiteral("log.xml")));
    TxmlNode* rec = log.AddSource(QStringLiteral("/in/archive.olm"), QStringLiteral("olm"), lcrOK);
    // The record to be merged has no destination. Setting one here shows that attributes absent
    // from it are removed, not left over from before.
    rec->SetValues(QStringLiteral("destination"), QStringLiteral("/out/x.pdf"));
    log.MergeLog(other);
    EXPECT_EQ(Attr(rec, "path"), QStringLiteral("/in/archive.olm"));
    EXPECT_EQ(Attr(rec, "type"), QStringLiteral("eml"));
    EXPECT_EQ(Attr(rec, "result"), QStringLiteral("skip"));
    EXPECT_EQ(Attr(rec, "reason"), QStringLiteral("a & b"));
    EXPECT_FALSE(rec->ValueExists(QStringLiteral("destination")));
    ASSERT_EQ(rec->Count(), 1);
    EXPECT_EQ(Attr(rec->GetNodes(0), "name"), QStringLiteral("x.doc"));

    // A missing file changes nothing.
    log.MergeLog(dir.filePath(QStringLiteral("none.xml")));
    EXPECT_EQ(Attr(rec, "type"), QStringLiteral("eml"));
}

// A source that wrote several files names each of them once: the first as
// its "destination", the others as "destination" elements.
TEST(TXMLLog, EveryOutputOfASourceIsNamedOnce)
{
    QTemporaryDir dir;
    TXMLLog log;
    log.Open(dir.filePath(QStringLiteral("log.xml")));
    TxmlNode* rec = log.AddSource(QStringLiteral("root\\Inbox\\0"), QString(), lcrOK);
    // The first path becomes the attribute and photo.jpg the first element. The repeated a.pdf is
    // matched against the attribute, the repeated photo.jpg against the elements, and notes.txt
    // becomes the second element.
    for (const char* F : {"/out/a.pdf", "/out/a/photo.jpg", "/out/a.pdf", "/out/a/photo.jpg", "/out/a/notes.txt"})
        log.AddDestination(QString::fromLatin1(F));
    EXPECT_EQ(Attr(rec, "destination"), QStringLiteral("/out/a.pdf"));
    QStringList Further;
    for (int i = 0; i < rec->Count(); ++i) {
        EXPECT_EQ(rec->GetNodes(i)->Name(), QStringLiteral("destination"));
        Further << Attr(rec->GetNodes(i), "path");
    }
    EXPECT_EQ(Further, (QStringList{QStringLiteral("/out/a/photo.jpg"), QStringLiteral("/out/a/notes.txt")}));
}

// Text from an archive may hold what XML can't: it is left out, and the
// file stays one a strict reader reads.
TEST(TXMLLog, TextXMLCantHoldIsLeftOut)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.xml"));
    struct Case {
        QString Given;
        QString Written;
    };
    // Of the control characters XML 1.0 takes only tab, line feed and carriage return; U+FFFE,
    // U+FFFF and single surrogates are out as well. The ship is a valid pair of surrogates and
    // must survive, so units can't be judged one at a time. Dropping a single surrogate leaves the
    // blanks on both sides of it: "lone " and " high " join with two.
    const Case Cases[] = {
        {QStringLiteral("Bell\u0007and\u001Bescape"), QStringLiteral("Bellandescape")},
        {QStringLiteral("tab\tline\nreturn\r"), QStringLiteral("tab\tline\nreturn\r")},
        {QStringLiteral("no\uFFFEnon\uFFFFchar"), QStringLiteral("nononchar")},
        {QStringLiteral("lone ") + QChar(0xD83D) + QStringLiteral(" high ") + QChar(0xDE00) + QStringLiteral(" low"),
         QStringLiteral("lone  high  low")},
        {QStringLiteral("ship \U0001F6A2 ok"), QStringLiteral("ship \U0001F6A2 ok")},
    };
    {
        TXMLLog log;
        log.Open(path);
        for (const Case& C : Cases) {
            // Each text is written twice, on the source's own element and on a child element, so
            // both ways of storing a value are covered.
            log.AddSource(QStringLiteral("root\\Inbox\\0"), QString(), lcrOK)->SetValues(QStringLiteral("subject"), C.Given);
            log.AddInfo(QStringLiteral("attachment"))->SetValues(QStringLiteral("name"), C.Given);
        }
        log.Save();
    }
    QFile File(path);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    // The log's top-level elements side by side: read as the children of one.
    QXmlStreamReader Reader(QByteArray("<log>") + File.readAll().split('\n').mid(2).join('\n') + "</log>");
    // The reader got the text without the file's first two lines and inside one added root, since
    // a well-formed document has a single root element and a strict reader stops at a second.
    QStringList Subjects, Names;
    while (!Reader.atEnd()) {
        if (Reader.readNext() != QXmlStreamReader::StartElement) continue;
        if (Reader.name() == QLatin1String("file")) Subjects << Reader.attributes().value(QStringLiteral("subject")).toString();
        if (Reader.name() == QLatin1String("attachment")) Names << Reader.attributes().value(QStringLiteral("name")).toString();
    }
    // The loop also ends when the reader meets an error, so the lists mean nothing until this has
    // passed.
    ASSERT_FALSE(Reader.hasError()) << Reader.errorString().toStdString();
    ASSERT_EQ(Subjects.size(), qsizetype(std::size(Cases)));
    for (qsizetype i = 0; i < Subjects.size(); ++i) {
        // Attribute values read back with their line breaks and tabs as blanks.
        const QString Want = QString(Cases[i].Written).replace(QRegularExpression(QStringLiteral("[\t\n\r]")), QStringLiteral(" "));
        EXPECT_EQ(Subjects[i], Want);
        EXPECT_EQ(Names[i], Want);
    }
}

// An output that was not written after all (a combined document, a store):
// the sources recorded as written to it are not, and no record names it;
// other sources and outputs stay as they were.
TEST(TXMLLog, AnOutputNotWrittenIsNamedByNoRecord)
{
    QTemporaryDir dir;
    TXMLLog log;
    log.Open(dir.filePath(QStringLiteral("log.xml")));
    const QString Store = QStringLiteral("/out/x.pst"), Doc = QStringLiteral("/out/x.pdf");
    // Each record stands for one case: a has the store as its sole output, b had failed before, c
    // names the store as its second output, d never names it, e succeeded inside the group and f
    // was cancelled there.
    TxmlNode* a = log.AddSource(QStringLiteral("a.eml"), QStringLiteral("eml"), lcrOK);
    log.AddDestination(Store);
    TxmlNode* b = log.AddSource(QStringLiteral("b.eml"), QStringLiteral("eml"), lcrSkip);
    log.SetConvertResult(lcrSkip, QStringLiteral("damaged"));
    TxmlNode* c = log.AddSource(QStringLiteral("c.eml"), QStringLiteral("eml"), lcrOK);
    log.AddDestination(QStringLiteral("/out/c.html"));
    log.AddDestination(Store);
    TxmlNode* d = log.AddSource(QStringLiteral("d.eml"), QStringLiteral("eml"), lcrOK);
    log.AddDestination(QStringLiteral("/out/d.html"));
    log.StartCombine();
    // The document is named once for the whole group, ahead of its sources. Neither e nor f has a
    // destination of its own, so revoking the document must reach them through the group.
    log.AddDestination(Doc);
    TxmlNode* e = log.AddSource(QStringLiteral("e.eml"), QStringLiteral("eml"), lcrOK);
    TxmlNode* f = log.AddSource(QStringLiteral("f.eml"), QStringLiteral("eml"), lcrCancel);
    log.EndCombine();

    // The group has ended and no source is current, so the search has to go through the records
    // already made.
    log.RevokeOutput(Store, lcrSkip, QStringLiteral("Cannot write file \"/out/x.pst\". No space left on device"));
    log.RevokeOutput(Doc, lcrCancel, QStringLiteral("not converted: an error ended the run"));

    // Successes that went to the revoked output take over the given result and reason. Records
    // that had failed keep their own: b stays "damaged", and f gets no reason although its group's
    // document was revoked. c becomes a skip but still names c.html, which was written.
    const struct {
        TxmlNode* Node;
        const char* Result;
        const char* Reason;
        const char* Destination;
    } Cases[] = {{a, "skip", "Cannot write file \"/out/x.pst\". No space left on device", ""},
                 {b, "skip", "damaged", ""},
                 {c, "skip", "Cannot write file \"/out/x.pst\". No space left on device", "/out/c.html"},
                 {d, "success", "", "/out/d.html"},
                 {e, "cancel", "not converted: an error ended the run", ""},
                 {f, "cancel", "", ""}};
    for (const auto& C : Cases) {
        const QString Path = Attr(C.Node, "path");
        EXPECT_EQ(Attr(C.Node, "result"), QString::fromLatin1(C.Result)) << Path.toStdString();
        EXPECT_EQ(Attr(C.Node, "reason"), QString::fromUtf8(C.Reason)) << Path.toStdString();
        EXPECT_EQ(Attr(C.Node, "destination"), QString::fromLatin1(C.Destination)) << Path.toStdString();
        // A second output is kept as a child element, as the store was for c, so the attribute
        // alone would not show that it is gone.
        for (int i = 0; i < C.Node->Count(); ++i)
            EXPECT_NE(Attr(C.Node->GetNodes(i), "path"), Store) << Path.toStdString();
    }
    // Two levels up from e, past its list of sources, stands the group. Its "destination" element
    // stays, emptied of the one output it held.
    const TxmlNode* Outputs = e->Parent()->Parent()->FindNode(QStringLiteral("destination"));
    ASSERT_NE(Outputs, nullptr);
    EXPECT_EQ(Outputs->Count(), 0);
}

// A NUL in a path (an archive folder's name) or a reason is left out, as
// the writer leaves out the other characters XML can't hold, rather than
// ending the value: folders that differ after it keep paths of their own.
TEST(TXMLLog, ANulInAValueIsLeftOut)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.xml"));
    {
        TXMLLog log;
        log.Open(path);
        for (const char* Folder : {"A", "B"}) {
            // Cut off at the NUL, both paths would be "root\Fold" and the two folders could not be
            // told apart. The "\\0" at the end is a backslash and the digit 0, not another NUL.
            log.AddSource(QStringLiteral("root\\Fold") + QChar(0) + QLatin1String(Folder) + QStringLiteral("\\0"), QString(), lcrOK);
            // The result is changed to a skip because a success would drop the reason that is
            // being tested.
            log.SetConvertResult(lcrSkip, QStringLiteral("no") + QChar(0) + QStringLiteral(" reason"));
        }
        log.Save();
    }
    const std::unique_ptr<TxmlNode> Root = LoadXMLFile(path);
    const TxmlNode* files = Root->GetNode(QStringLiteral("files"));
    ASSERT_NE(files, nullptr);
    ASSERT_EQ(files->Count(), 2);
    EXPECT_EQ(Attr(files->GetNodes(0), "path"), QStringLiteral("root\\FoldA\\0"));
    EXPECT_EQ(Attr(files->GetNodes(1), "path"), QStringLiteral("root\\FoldB\\0"));
    EXPECT_EQ(Attr(files->GetNodes(1), "reason"), QStringLiteral("no reason"));
}

// An item a damaged source lost is an entry of its own ("skip", with the
// reason), recorded before the next source, or when the log is written if
// none follows: also when it was noted before the log had its file.
TEST(TXMLLog, LostItemsAreEntriesOfTheirOwn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.xml"));
    {
        TXMLLog log;
        // Open has not been called yet, so the log must hold this item until it has a file.
        log.AddLostSource(QStringLiteral("Local\\Inbox\\message_00002.xml"), QStringLiteral("cut"));
        log.Open(path);
        log.AddSource(QStringLiteral("root\\Inbox\\0"), QString(), lcrOK);
        // No source follows, so writing the log has to bring this entry out.
        log.AddLostSource(QStringLiteral("a.olm"), QStringLiteral("what followed is lost"));
        log.Save();
    }
    const std::unique_ptr<TxmlNode> Root = LoadXMLFile(path);
    const TxmlNode* files = Root->GetNode(QStringLiteral("files"));
    ASSERT_NE(files, nullptr);
    ASSERT_EQ(files->Count(), 3);
    // The rows are in the order expected in the file: the item noted first stands before the
    // source that came after it.
    const struct {
        const char* path;
        const char* result;
        const char* reason;
    } want[] = {{"Local\\Inbox\\message_00002.xml", "skip", "cut"}, {"root\\Inbox\\0", "success", ""}, {"a.olm", "skip", "what followed is lost"}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Attr(files->GetNodes(i), "path"), QString::fromLatin1(want[i].path));
        EXPECT_EQ(Attr(files->GetNodes(i), "result"), QString::fromLatin1(want[i].result));
        EXPECT_EQ(Attr(files->GetNodes(i), "reason"), QString::fromLatin1(want[i].reason));
    }
}

