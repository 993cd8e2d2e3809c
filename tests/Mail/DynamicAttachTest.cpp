/*
 * Checks the list that takes attachments as ready objects or as named streams and serves both
 * through one interface. A stub attachment, a counting name generator and a stub message let the
 * tests see what the list passes on and how often it calls out. One test installs a global reader
 * for attached messages and removes it again at its end.
 */
#include "Converter/Mail/DynamicAttach.h"

#include "Common/Exceptions.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

// The name and the type vary; the fixed cid-1 lets a test see a call pass through the list's
// wrapper.
class TNamed : public IMailAttach {
public:
    explicit TNamed(QString N, QString T = QStringLiteral("text/plain")) : FN(std::move(N)), FT(std::move(T)) {}
    QString FileName() override { return FN; }
    std::shared_ptr<QIODevice> Content() override { return nullptr; }
    QString ContentID() override { return QStringLiteral("cid-1"); }
    QString ContentType() override { return FT; }
    QString ContentDisposition() override { return {}; }
    QString ContentLocation() override { return {}; }
    IMailMessagePtr AsMailMessage() override { return nullptr; }

private:
    QString FN, FT;
};

class TCountingGenerator : public IEmptyNameGenerator {
public:
    QString GenerateAttachName(const IMailAttachPtr& Attach) override
    {
        // The call number in the text shows whether a name was generated anew. Without a type the
        // name ends in the blank before %2.
        return QStringLiteral("Gen %1 %2").arg(++Calls).arg(Attach ? Attach->ContentType() : QString());
    }
    int Calls = 0;
};

class TStubMessage : public IMailMessage {
public:
    IMailRecipientPtr Sender() override { return nullptr; }
    QString SenderIP() override { return {}; }
    QString Subject() override { return QStringLiteral("stub"); }
    IMailRecipientListPtr Recipients(TMailRecipientType) override { return nullptr; }
    QString Body(TMailBodyType) override { return {}; }
    TDateTime Date(TMailDateType) override { return 0; }
    QString Headers() override { return {}; }
    IMailAttachListPtr Attaches() override { return nullptr; }
};

QStringList Names(IDynamicAttachList& List)
{
    QStringList names;
    for (int i = 0; i < List.Count(); ++i) names << List.GetAttach(i)->FileName();
    return names;
}

std::shared_ptr<QIODevice> Bytes(const QByteArray& B)
{
    // setData has to come before open, because QBuffer ignores it while the buffer is open.
    auto buffer = std::make_shared<QBuffer>();
    buffer->setData(B);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

} // namespace

TEST(DynamicAttach, UniqueFileNames)
{
    // Names are compared without regard to case and the number goes before the extension, so
    // a.txt, A.TXT, a.txt become a.txt, A (1).TXT, a (2).txt. An empty name becomes Attach and its
    // place counted from 1, hence 2, 4 and 5 in the last row.
    struct Case { QStringList in; QStringList out; };
    const Case cases[] = {
        {{"a.txt", "A.TXT", "a.txt"}, {"a.txt", "A (1).TXT", "a (2).txt"}},
        {{"a (1).txt", "a.txt", "a.txt"}, {"a (1).txt", "a.txt", "a (1).txt"}},
        {{"readme", "readme"}, {"readme", "readme (1)"}},
        {{"dir/x.pdf", "dir/x.pdf"}, {"dir/x.pdf", "dir/x (1).pdf"}},
        {{"x.txt", "", "y", "", ""}, {"x.txt", "Attach 2", "y", "Attach 4", "Attach 5"}},
    };
    for (const Case& c : cases) {
        auto list = std::make_shared<TDynamicAttachList>();
        for (const QString& n : c.in) list->Add(std::make_shared<TNamed>(n));
        list->UniqueFileNames();
        EXPECT_EQ(Names(*list), c.out) << c.in.join(QLatin1Char('|')).toStdString();
    }
}

TEST(DynamicAttach, EmptyNamesComeFromTheGenerator)
{
    auto gen = std::make_shared<TCountingGenerator>();
    IDynamicAttachListPtr list = std::make_shared<TDynamicAttachList>(gen);
    list->Add(std::make_shared<TNamed>(QString(), QStringLiteral("image/png")));
    list->Add(QString(), Bytes("x"));
    list->Add(std::make_shared<TNamed>(QStringLiteral("kept.txt")));
    EXPECT_EQ(Names(*list), QStringList({"Gen 1 image/png", "Gen 2 ", "kept.txt"}));
    list->Delete(0);
    EXPECT_EQ(Names(*list), QStringList({"Gen 2 ", "kept.txt"}));
    // The names were read twice and an entry was deleted in between, yet two calls suffice: a
    // generated name is kept and does not depend on the position.
    EXPECT_EQ(gen->Calls, 2);
}

TEST(DynamicAttach, WrapsASourceOrAStream)
{
    IDynamicAttachListPtr list = std::make_shared<TDynamicAttachList>();
    auto src = std::make_shared<TNamed>(QStringLiteral("a.txt"));
    list->Add(src);
    list->Add(QStringLiteral("b.bin"), Bytes("payload"));

    auto first = std::dynamic_pointer_cast<IDynamicAttach>(list->GetAttach(0));
    ASSERT_NE(first, nullptr);
    // GetAttach returns the list's wrapper, so the added object is reached through Source.
    EXPECT_EQ(first->Source(), src);
    EXPECT_EQ(list->GetAttach(0)->ContentID(), QStringLiteral("cid-1"));

    IMailAttachPtr second = list->GetAttach(1);
    // A stream has no attachment object behind it, so the attachment is its own source and a
    // caller does not get null.
    EXPECT_EQ(std::dynamic_pointer_cast<IDynamicAttach>(second)->Source(), second);
    EXPECT_TRUE(second->ContentType().isEmpty());
    // The stream stays the attachment's own: every call gives the same one.
    EXPECT_EQ(second->Content(), second->Content());
    EXPECT_EQ(second->Content()->readAll(), QByteArray("payload"));

    EXPECT_THROW(list->GetAttach(2), EListError);
    EXPECT_THROW(list->Delete(-1), EListError);
}

TEST(DynamicAttach, StreamsNamedAsMessagesAreReadOnce)
{
    int reads = 0;
    SetMailFromStreamReader([&reads](QIODevice* Stream) -> IMailMessagePtr {
        ++reads;
        return Stream ? std::make_shared<TStubMessage>() : nullptr;
    });
    IDynamicAttachListPtr list = std::make_shared<TDynamicAttachList>();
    list->Add(QStringLiteral("note.txt"), Bytes("text"));
    list->Add(QStringLiteral("fwd.EML"), Bytes("Subject: x\r\n\r\nbody"));
    // The extension decides, in either case: note.txt does not reach the reader, fwd.EML does. The
    // message made from it is kept, so the second request returns the same object and reads stays
    // at 1.
    EXPECT_EQ(list->GetAttach(0)->AsMailMessage(), nullptr);
    IMailMessagePtr m = list->GetAttach(1)->AsMailMessage();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(list->GetAttach(1)->AsMailMessage(), m);
    EXPECT_EQ(reads, 1);
    // The reader refers to the local variable reads, which ends with this test.
    SetMailFromStreamReader(nullptr);
}
