// The archive's folders and items read through the mail interfaces.
#include "Converter/Mail/FileMailMsg.h"
#include "Converter/Mail/OLM/OLMMailMsg.h"
#include "OlmFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Looks at direct children only and compares the caption exactly. ADD_FAILURE does not end the
// test, so a missing folder is reported and null is returned to the caller.
IMailFolderPtr Sub(const IMailFolderPtr& Folder, const QString& Caption)
{
    for (int i = 0; i < Folder->Count(); ++i)
        if (Folder->GetFolder(i)->Caption() == Caption) return Folder->GetFolder(i);
    ADD_FAILURE() << "no folder " << Caption.toStdString();
    return nullptr;
}

// Opens the archive anew for each test, so items read in one are not left over in the next. Root
// wraps a folder reached through File; declared after it, Root is destroyed first.
class OLMMailMsgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterFileMailMsg();
        File = std::make_unique<TOLMFile>(OlmFixture(QStringLiteral("basic.olm")));
        Root = std::make_shared<OLMMailMsg::TOLMMailFolder>(File->Root());
    }
    std::unique_ptr<TOLMFile> File;
    IMailFolderPtr Root;
};

TEST_F(OLMMailMsgTest, MessagesAnswerFromTheArchiveItem)
{
    IMailMessageListPtr Inbox = Sub(Root, QStringLiteral("Inbox"))->Messages();
    // The count includes the damaged message at index 3: its XML is parsed only when the message
    // is taken.
    ASSERT_EQ(Inbox->Count(), 6);

    IMailMessagePtr M = Inbox->GetMail(0);
    EXPECT_EQ(M->Subject(), QStringLiteral("Quarterly figures"));
    ASSERT_NE(M->Sender(), nullptr);
    EXPECT_EQ(M->Sender()->Caption(), QStringLiteral("Odile Ferrand <odile@harbour.example>"));
    EXPECT_EQ(M->Sender()->Name(), QStringLiteral("Odile Ferrand"));
    EXPECT_EQ(M->Sender()->EMail(), QStringLiteral("odile@harbour.example"));
    EXPECT_EQ(M->Sender()->EMailType(), matSMTP);
    EXPECT_EQ(M->Recipients(mrtTo)->Count(), 2);
    EXPECT_EQ(M->Recipients(mrtTo)->GetRecipient(1)->EMail(), QStringLiteral("tobin@lanternworks.example"));
    // The sender is also offered as a recipient list of one. A kind the message knows but has
    // nobody for is an empty list, while an unknown kind is null.
    EXPECT_EQ(M->Recipients(mrtOriginator)->Count(), 1);
    EXPECT_EQ(M->Recipients(mrtCC)->Count(), 0);
    EXPECT_EQ(M->Recipients(mrtUnknown), nullptr);
    // The archive holds the HTML document in both body elements: the text
    // body is made from it.
    EXPECT_EQ(M->Body(mbtText), QStringLiteral("Figures attached & one picture."));
    EXPECT_EQ(M->Body(mbtHTML), QStringLiteral("<html><body><p>Figures attached &amp; one picture.</p></body></html>"));
    EXPECT_TRUE(M->Body(mbtRTF).isEmpty());
    // Dates are held in local time, so they are compared with each other and with 0, the value of
    // a missing date, instead of with fixed numbers.
    EXPECT_GT(M->Date(mdClientSubmit), 0);
    EXPECT_GT(M->Date(mdModification), M->Date(mdClientSubmit));
    EXPECT_EQ(M->Date(mdDelivery), M->Date(mdClientSubmit));
    // The header text is compared whole, so the order of the lines and the CR LF after each one
    // count.
    EXPECT_EQ(M->Headers(), QStringLiteral("Message-ID: <6F1D2C3B-0A1B-4C2D-9E8F-112233445566@harbour.example>\r\n"
                                           "Thread-Topic: Quarterly figures\r\n"
                                           "Thread-Index: AdcQ5Qx2Yk2b3n4m5l6k7j8h9g==\r\n"));
    EXPECT_TRUE(M->SenderIP().isEmpty());

    IMailAttachListPtr A = M->Attaches();
    ASSERT_EQ(A->Count(), 4);
    EXPECT_EQ(A->GetAttach(0)->FileName(), QStringLiteral("figures.txt"));
    EXPECT_EQ(A->GetAttach(0)->ContentType(), QStringLiteral("text/plain"));
    EXPECT_EQ(A->GetAttach(0)->AsMailMessage(), nullptr);
    EXPECT_TRUE(A->GetAttach(0)->ContentID().isEmpty());
    EXPECT_EQ(A->GetAttach(1)->ContentID(), QStringLiteral("pixel.png@01D71234.ABCDEF00"));
    // Two requests must give two devices, so that one reader does not move the other's position.
    std::shared_ptr<QIODevice> C1 = A->GetAttach(3)->Content();
    std::shared_ptr<QIODevice> C2 = A->GetAttach(3)->Content();
    ASSERT_TRUE(C1 && C2);
    EXPECT_NE(C1.get(), C2.get());
    C1->seek(0);
    // These bytes also show that the attachment was not mistaken for its neighbour, whose name
    // differs only in letter case.
    EXPECT_EQ(C1->readAll(), QByteArray("lower-case notes, other bytes"));

    IMailMessagePtr Anonymous = Inbox->GetMail(2);
    EXPECT_EQ(Anonymous->Sender(), nullptr);
    // The archive item itself gives null when it has no attachments; the adapter turns that into
    // an empty list.
    EXPECT_NE(Anonymous->Attaches(), nullptr);
    EXPECT_EQ(Anonymous->Attaches()->Count(), 0);
}

TEST_F(OLMMailMsgTest, AttachedMessageInCapitalsIsReadOnce)
{
    // The content type is written in capitals here and must still be recognised as an attached
    // message.
    IMailMessagePtr M = Sub(Root, QStringLiteral("Inbox"))->Messages()->GetMail(1);
    IMailAttachPtr Forward = M->Attaches()->GetAttach(2);
    EXPECT_EQ(Forward->ContentType(), QStringLiteral("MESSAGE/RFC822"));
    IMailMessagePtr Inner = Forward->AsMailMessage();
    ASSERT_NE(Inner, nullptr);
    EXPECT_EQ(Inner->Subject(), QStringLiteral("Forwarded tide table"));
    // Inner is still held, so equal addresses mean the same object and not a new one at a reused
    // address.
    EXPECT_EQ(Forward->AsMailMessage().get(), Inner.get());
    // An attachment without content stays in the list and answers null.
    EXPECT_EQ(M->Attaches()->GetAttach(3)->Content(), nullptr);
}

TEST_F(OLMMailMsgTest, ContactsAnswerBothInterfaces)
{
    IMailMessageListPtr Book = Sub(Root, QStringLiteral("Address Book"))->Messages();
    // The contacts file announces 12 items; 3 shows that the list counts what was really found.
    ASSERT_EQ(Book->Count(), 3);

    IMailMessagePtr Odile = Book->GetMail(0);
    // The contact interface is reached from the message by a cast, so both are one object with
    // shared ownership.
    auto Contact = std::dynamic_pointer_cast<IContact>(Odile);
    ASSERT_NE(Contact, nullptr);
    EXPECT_EQ(Odile->Subject(), QStringLiteral("Harbour Master")); // the job title
    EXPECT_EQ(Contact->GetField(cfFullName).toString(), QStringLiteral("Odile Ferrand"));
    EXPECT_EQ(Contact->GetField(cfFileAs).toString(), QStringLiteral("Odile Ferrand"));
    EXPECT_EQ(Contact->GetField(cfCompany).toString(), QStringLiteral("Harbour Office"));
    EXPECT_EQ(Contact->GetField(cfJobTitle).toString(), QStringLiteral("Harbour Master"));
    EXPECT_EQ(Contact->GetField(cfDepartment).toString(), QStringLiteral("Tides"));
    EXPECT_EQ(Contact->GetField(cfBusinessAddress).toString(), QStringLiteral("Nowhere, 40021, Saltmere"));
    EXPECT_EQ(Contact->GetField(cfBusinessPhone).toString(), QStringLiteral("+00 111 2222"));
    EXPECT_EQ(Contact->GetField(cfBusinessFax).toString(), QStringLiteral("+00 111 2223"));
    // Several numbers of one kind come as one text joined by commas.
    EXPECT_EQ(Contact->GetField(cfHomePhone).toString(), QStringLiteral("+00 555 0101,+00 555 0102"));
    EXPECT_EQ(Contact->GetField(cfMobilePhone).toString(), QStringLiteral("+00 777 0001"));
    EXPECT_EQ(Contact->GetField(cfWebAddress).toString(), QStringLiteral("https://odile.example/"));
    EXPECT_EQ(Contact->GetField(cfFirstName).toString(), QStringLiteral("Odile"));
    EXPECT_EQ(Contact->GetField(cfLastName).toString(), QStringLiteral("Ferrand"));
    EXPECT_EQ(Contact->GetField(cfNotes).toString(), QStringLiteral("Prefers <b>tea</b> & biscuits."));
    // A birthday is a plain date and must not be shifted by the time zone, so it equals the
    // encoded date exactly.
    EXPECT_DOUBLE_EQ(Contact->GetField(cfBirthday).toDouble(), DateTimeUtil::EncodeDate(1980, 2, 29));
    EXPECT_TRUE(Contact->GetField(cfAvatar).toByteArray().startsWith("\x89PNG"));
    // Fields without a source answer a null variant, which differs from a field that is present
    // but empty, as tested below for the first name.
    for (TContactField F : {cfDisplay, cfIMAddress, cfNotesTxt, cfManager, cfNickName, cfAnniversary})
        EXPECT_TRUE(Contact->GetField(F).isNull()) << F;
    // A contact has no sender, recipients or attachments: these are null here, not empty lists,
    // and its modification date is 0.
    EXPECT_EQ(Odile->Sender(), nullptr);
    EXPECT_EQ(Odile->Recipients(mrtTo), nullptr);
    EXPECT_EQ(Odile->Attaches(), nullptr);
    EXPECT_EQ(Odile->Date(mdModification), 0);

    // No title: the display name; no birthday: Null; empty texts stay strings.
    IMailMessagePtr Tobin = Book->GetMail(1);
    auto TobinContact = std::dynamic_pointer_cast<IContact>(Tobin);
    EXPECT_EQ(Tobin->Subject(), QStringLiteral("Tobin Ashgrove"));
    EXPECT_TRUE(TobinContact->GetField(cfBirthday).isNull());
    const QVariant Empty = TobinContact->GetField(cfFirstName);
    EXPECT_FALSE(Empty.isNull());
    EXPECT_TRUE(Empty.toString().isEmpty());
}

TEST_F(OLMMailMsgTest, AppointmentsAreMeetings)
{
    IMailMessageListPtr Cal = Sub(Root, QStringLiteral("Calendar"))->Messages();
    ASSERT_EQ(Cal->Count(), 2);
    IMailMessagePtr A = Cal->GetMail(0);
    auto Meeting = std::dynamic_pointer_cast<IMeeting>(A);
    ASSERT_NE(Meeting, nullptr);
    EXPECT_EQ(A->Subject(), QStringLiteral("Tide table review"));
    EXPECT_EQ(Meeting->Location(), QStringLiteral("Pier 4"));
    EXPECT_GT(Meeting->AppoitmentEnd(), Meeting->AppoitmentStart());
    EXPECT_EQ(A->Body(mbtHTML), QStringLiteral("<p>Bring the charts.</p>"));
    // Unlike for a mail message, no text body is made from the HTML of an appointment.
    EXPECT_TRUE(A->Body(mbtText).isEmpty());
    EXPECT_GT(A->Date(mdModification), 0);
    // An appointment answers a modification date but no submit date, which therefore reads 0.
    EXPECT_EQ(A->Date(mdClientSubmit), 0);

    IMailRecipientPtr Organizer = A->Sender();
    ASSERT_NE(Organizer, nullptr);
    // The organizer is kept after the first call: Organizer still holds it, so the same pointer
    // must come back.
    EXPECT_EQ(A->Sender().get(), Organizer.get());
    EXPECT_EQ(Organizer->Caption(), QStringLiteral("odile@harbour.example"));
    EXPECT_EQ(Organizer->EMail(), QStringLiteral("odile@harbour.example"));
    // The organizer is given as an address alone, so the caption falls back to the address and the
    // name stays empty.
    EXPECT_TRUE(Organizer->Name().isEmpty());
    // Attendees are offered as the To list; CC is null here, where a mail message gives an empty
    // list.
    EXPECT_NE(A->Recipients(mrtTo), nullptr);
    EXPECT_EQ(A->Recipients(mrtCC), nullptr);
    EXPECT_EQ(A->Attaches(), nullptr);
}

TEST_F(OLMMailMsgTest, FoldersAndEntryBlocks)
{
    EXPECT_EQ(Root->Kind(), mfkOther);
    IMailFolderPtr Notes = Sub(Root, QStringLiteral("Notes"));
    // A plain folder still gives a list, with nothing in it.
    EXPECT_EQ(Notes->Messages()->Count(), 0);
    EXPECT_EQ(CreateOLMMailMessage(File->Root(), 0), nullptr); // a plain folder has no items

    IMailFolderPtr Inbox = Sub(Root, QStringLiteral("Inbox"));
    // The block names an item by its folder pointer and index. The caller owns it and gives it
    // back with std::free, so it has to stay plain data from the C heap, without a destructor to
    // run.
    auto* Block = static_cast<TOLMMessageData*>(Inbox->MessageData(4));
    EXPECT_EQ(Block->Folder, std::static_pointer_cast<OLMMailMsg::TOLMMailFolder>(Inbox)->Folder());
    EXPECT_EQ(Block->Index, 4);
    std::free(Block);

    // An index past the end and a message that cannot be parsed raise different exceptions, so a
    // caller can tell them apart.
    EXPECT_THROW(Inbox->Messages()->GetMail(99), EListError);
    EXPECT_THROW(Inbox->Messages()->GetMail(3), EOLMItemError); // damaged XML
}

TEST_F(OLMMailMsgTest, AnItemLivesAsLongAsItsAdapter)
{
    TOLMFolder* Inbox = std::static_pointer_cast<OLMMailMsg::TOLMMailFolder>(Sub(Root, QStringLiteral("Inbox")))->Folder();
    IMailMessagePtr M = CreateOLMMailMessage(Inbox, 0);
    // GetItem adds no reference of its own: the count of 1 checked below belongs to the adapter M.
    // Again makes it 2, its reset brings it back to 1, and M.reset() drops the last one, after
    // which Item must not be used.
    TOLMItem* Item = Inbox->GetItem(0);
    EXPECT_EQ(Item->RefCount(), 1);
    IMailMessagePtr Again = CreateOLMMailMessage(Inbox, 0);
    EXPECT_EQ(Item->RefCount(), 2);
    Again.reset();
    EXPECT_EQ(Item->RefCount(), 1);
    M.reset();
    // Freed with its last holder, parsed again when asked for.
    EXPECT_EQ(CreateOLMMailMessage(Inbox, 0)->Subject(), QStringLiteral("Quarterly figures"));
}

} // namespace
