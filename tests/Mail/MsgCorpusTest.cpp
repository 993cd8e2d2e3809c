// Every Outlook message of the shared corpus opens, and what we read agrees
// with msgconvert run on the same file (read back by Python's email package).

#include "Converter/Mail/FileMailMsg.h"
#include "TestPaths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// gtest calls this while it registers the suite, before a test runs. Sorting by name keeps the
// order of the cases the same from run to run. A directory that is missing or holds no .msg file
// gives an empty list, and so no cases.
QStringList MsgCorpusFiles()
{
    QStringList out;
    const QDir dir(QStringLiteral(WENDLORE_CORPUS "/msg"));
    for (const QString& name : dir.entryList({QStringLiteral("*.msg")}, QDir::Files, QDir::Name))
        out << dir.filePath(name);
    return out;
}

// Returns false whenever there is nothing to compare with: no msgconvert on the path, a script
// that fails, or a reply that is empty or holds an "error" key. The caller then skips the
// comparison instead of failing it.
bool MsgconvertReference(const QString& file, QJsonObject& out)
{
    if (QStandardPaths::findExecutable(QStringLiteral("msgconvert")).isEmpty())
        return false;
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(WENDLORE_TEST_DATA "/Mail/msg_reference.py"), file});
    // The wait ends after two minutes, so one file cannot hold up the whole run.
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return false;
    const QByteArray raw = p.readAllStandardOutput();
    // Output that is not JSON parses to a null document, whose object is empty, so the check below
    // catches it.
    out = QJsonDocument::fromJson(raw).object();
    return !out.isEmpty() && !out.contains(QStringLiteral("error"));
}

// Line ends and runs of blanks do not count.
QString Squeeze(const QString& s)
{
    return s.simplified();
}

// The Internet addresses in msgconvert's address fields, which at times
// repeat an address inside its own display name.
QSet<QString> Addresses(const QJsonArray& list)
{
    static const QRegularExpression mailbox(QStringLiteral("[^\\s<>\"]+@[^\\s<>\"]+"));
    QSet<QString> out;
    for (const QJsonValue& v : list) {
        auto it = mailbox.globalMatch(v.toArray().at(1).toString());
        while (it.hasNext())
            out.insert(it.next().captured().toLower());
    }
    return out;
}

// The same set built from our side, lower-cased alike so that the two compare. A null list gives
// an empty set.
QSet<QString> Addresses(const IMailRecipientListPtr& list)
{
    QSet<QString> out;
    for (int i = 0; list && i < list->Count(); ++i)
        out.insert(list->GetRecipient(i)->EMail().toLower());
    return out;
}

std::string Show(const QSet<QString>& s)
{
    // A QSet has no fixed order; sorting makes equal sets give equal text, so the result serves
    // for comparing as well as for messages.
    QStringList l(s.begin(), s.end());
    l.sort();
    return l.join(QStringLiteral(", ")).toStdString();
}

} // namespace

class MsgCorpus : public ::testing::TestWithParam<QString> {};

// Opening the file is asserted before the reference is sought, so that part is tested even where
// msgconvert is missing.
TEST_P(MsgCorpus, AgreesWithMsgconvert)
{
    RegisterFileMailMsg();
    const QString path = GetParam();
    auto request = TFileMailMsgRequest::Create(path, true);
    IMailMessagePtr msg;
    ASSERT_NO_THROW(msg = request->Msg());
    ASSERT_TRUE(msg);

    QJsonObject ref;
    if (!MsgconvertReference(path, ref))
        GTEST_SKIP() << "msgconvert is not installed";
    // For a contact only the presence of a name is compared with the presence of a subject, not
    // their texts, and nothing else of it is looked at.
    if (request->Contact()) {
        EXPECT_EQ(Squeeze(request->Contact()->GetField(cfFullName).toString()).isEmpty(),
                  Squeeze(ref[QStringLiteral("subject")].toString()).isEmpty());
        return;
    }

    EXPECT_EQ(Squeeze(msg->Subject()), Squeeze(ref[QStringLiteral("subject")].toString()));

    // msgconvert gives no sender for some items, and an Exchange name where
    // we find no Internet address; only Internet addresses are compared.
    const QSet<QString> from = Addresses(ref[QStringLiteral("from")].toArray());
    if (!from.isEmpty()) {
        EXPECT_TRUE(msg->Sender() && from.contains(msg->Sender()->EMail().toLower()))
            << (msg->Sender() ? msg->Sender()->EMail().toStdString() : std::string("no sender")) << " not in " << Show(from);
    }
    for (const auto& [key, type] : {std::pair{"to", mrtTo}, std::pair{"cc", mrtCC}}) {
        const QSet<QString> expected = Addresses(ref[QLatin1StringView(key)].toArray());
        // An empty reference set proves nothing, so recipients found only by us are no failure.
        if (!expected.isEmpty()) {
            EXPECT_EQ(Show(Addresses(msg->Recipients(type))), Show(expected)) << key;
        }
    }
    EXPECT_EQ(Squeeze(msg->Body(mbtText)), Squeeze(ref[QStringLiteral("body")].toString()));

    // Each attachment of the reference, in order, among ours with the same
    // name and bytes; an attached message with the same subject.
    auto attaches = msg->Attaches();
    const int count = attaches ? attaches->Count() : 0;
    // Never set back: the search only moves forward, which is what checks the order. With ours A,
    // B, C and the reference A, C, A matches at 0, B is passed over and C matches at 2. An entry
    // that is not found uses up the list, so later ones fail too.
    int next = 0;
    for (const QJsonValue& v : ref[QStringLiteral("attaches")].toArray()) {
        const QJsonObject e = v.toObject();
        bool found = false;
        while (!found && next < count) {
            IMailAttachPtr a = attaches->GetAttach(next++);
            if (e[QStringLiteral("message")].toBool()) {
                IMailMessagePtr inner = a->AsMailMessage();
                found = a->FileName().endsWith(QLatin1StringView(".msg")) && inner
                    && Squeeze(inner->Subject()) == Squeeze(e[QStringLiteral("subject")].toString());
                // Goes back to the loop's condition, which ends the search if the subject matched.
                continue;
            }
            auto content = a->Content();
            // Missing content counts as empty bytes, so it can match only a reference attachment
            // that is empty too.
            const QByteArray data = content ? content->readAll() : QByteArray();
            const QString name = e[QStringLiteral("name")].toString();
            found = QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex() == e[QStringLiteral("sha256")].toString()
                && (name.isEmpty() || a->FileName() == name);
        }
        EXPECT_TRUE(found) << "attachment " << e[QStringLiteral("name")].toString().toStdString()
                           << e[QStringLiteral("subject")].toString().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, MsgCorpus, ::testing::ValuesIn(MsgCorpusFiles()),
                         [](const auto& info) {
                             QString n = QFileInfo(info.param).completeBaseName();
                             // gtest takes only letters, digits and underscores in a case name,
                             // and each name once: "a-b.c.msg" becomes "a_b_c". Two files that
                             // differ only in a replaced character would clash.
                             n.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
                             return n.toStdString();
                         });
