/*
 * Tests the archive reader beneath the mail interfaces: opening a file builds a folder tree,
 * folders hand out items by index, and items give their fields, recipients and attachments. The
 * OLMFileTest cases run on two archives with the same expectations; the others open special
 * fixtures, altered copies of basic.olm or bare XML. Folders and items are used through raw
 * pointers, and an item lives only while references to it are held. Contact and calendar folders
 * read their items from one XML file and may announce a different count until they are loaded.
 * What could not be read is gathered in the file's damage list, which many tests compare exactly.
 */
#include "Converter/Mail/OLM/OLMMsg.h"
#include "OlmFixtures.h"

#include <gtest/gtest.h>

#include <ctime>

#include <QDir>
#include <QTimeZone>
#include <QTemporaryDir>
#include <QThread>
#include "Common/XmlPullReader.h"
#include "TestPaths.h"

namespace {

// Parent must not be null. Only direct children are searched, with an exact comparison; a missing
// one is reported without ending the test, and null is returned.
TOLMFolder* Child(TOLMFolder* Parent, const QString& Caption)
{
    for (int i = 0; i < Parent->FolderCount(); ++i)
        if (Parent->GetFolder(i)->Caption() == Caption) return Parent->GetFolder(i);
    ADD_FAILURE() << "no folder " << Caption.toStdString();
    return nullptr;
}

// Keeps the folder order, so comparisons with this list check the order of the tree as well as its
// captions.
QStringList Captions(TOLMFolder* Folder)
{
    QStringList list;
    for (int i = 0; i < Folder->FolderCount(); ++i) list << Folder->GetFolder(i)->Caption();
    return list;
}

// Reports an item of the wrong kind and returns null for it. No reference is taken: the pointer is
// good only as long as the item is.
template <class T>
T* As(TOLMItem* Item)
{
    auto* t = dynamic_cast<T*>(Item);
    EXPECT_NE(t, nullptr);
    return t;
}

// Takes over the device and reads it from the start. A missing device gives empty bytes just like
// an empty one, so a test for missing content has to look at the pointer itself.
QByteArray All(std::unique_ptr<QIODevice> D)
{
    if (!D) return {};
    D->seek(0);
    return D->readAll();
}

// Date and time of day are two numbers that add up to one TDateTime. No time zone is applied here,
// in contrast to Archived below.
TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return DateTimeUtil::EncodeDate(y, mo, d) + DateTimeUtil::EncodeTime(h, mi, s);
}

// A time the archive gives (in UTC) as the local time the model holds.
TDateTime Archived(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return DateTimeUtil::LocalOf(QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc()));
}

} // namespace

// The parameter is the fixture's file name. A fresh TOLMFile for each test keeps loaded folders
// and cached items from reaching the next one; Root is borrowed from it and must not be deleted.
class OLMFileTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        File = std::make_unique<TOLMFile>(OlmFixture(QString::fromLatin1(GetParam())));
        Root = File->Root();
    }
    std::unique_ptr<TOLMFile> File;
    TOLMRootFolder* Root = nullptr;
};

TEST_P(OLMFileTest, BuildsTheFolderTreeFromDirectoryEntries)
{
    EXPECT_EQ(Root->Caption(), QFileInfo(File->FileName()).completeBaseName());
    // Prefixes and attachment directories add no folder; repeated entries and
    // another spelling of "Inbox" add nothing either.
    EXPECT_EQ(Captions(Root), QStringList({"Inbox", "Address Book", "Calendar", "Notes", "Tasks", "Harbour Mail"}));

    // path holds the captions to walk from the root, zipPath the path the folder reports, which
    // joins its steps with backslashes although ZIP names use "/".
    struct Case { QStringList path; const char* kind; const char* zipPath; };
    // Below "Local" the directory "com.microsoft.__Messages" adds no folder, so Inbox hangs from
    // the root. Below an account the same name stays as a plain folder, and the mail folders hang
    // from it.
    const Case cases[] = {
        {{"Inbox"}, "mail", "Local\\com.microsoft.__Messages\\Inbox"},
        {{"Inbox", "Projects"}, "mail", "Local\\com.microsoft.__Messages\\Inbox\\Projects"},
        {{"Address Book"}, "contact", "Local\\Address Book"},
        {{"Calendar"}, "calendar", "Local\\Calendar"},
        {{"Notes"}, "plain", "Local\\Notes"},
        {{"Harbour Mail"}, "plain", "Accounts\\Harbour Mail"},
        {{"Harbour Mail", "com.microsoft.__Messages"}, "plain", "Accounts\\Harbour Mail\\com.microsoft.__Messages"},
        {{"Harbour Mail", "com.microsoft.__Messages", "Sent Items"}, "mail",
         "Accounts\\Harbour Mail\\com.microsoft.__Messages\\Sent Items"},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message, since the checks are the same for each row.
        SCOPED_TRACE(c.zipPath);
        TOLMFolder* f = Root;
        for (const QString& step : c.path) f = Child(f, step);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->Path(), QString::fromLatin1(c.zipPath));
        // The class decides how a folder's items are read, so the test asks for the class itself.
        // A folder that is none of the three counts as plain.
        const std::string kind = dynamic_cast<OLMMsg::TOLMMailFolder*>(f) ? "mail"
            : dynamic_cast<TOLMContactFolder*>(f)                        ? "contact"
            : dynamic_cast<TOLMCalendarFolder*>(f)                       ? "calendar"
                                                                         : "plain";
        EXPECT_EQ(kind, c.kind);
    }
    EXPECT_EQ(Child(Root, "Notes")->ItemCount(), 0);
    // A plain folder answers null for an index, where a mail folder throws EListError.
    EXPECT_EQ(Child(Root, "Notes")->GetItem(0), nullptr);
}

TEST_P(OLMFileTest, ReadsMessageFields)
{
    TOLMFolder* inbox = Child(Root, "Inbox");
    // Files directly in the folder, in archive order, with those of the
    // capitalised spelling of the same directory; not those of subfolders.
    EXPECT_EQ(inbox->ItemCount(), 6);
    // A subfolder's message is counted there and not in its parent.
    EXPECT_EQ(Child(inbox, "Projects")->ItemCount(), 1);

    auto* m = As<TOLMMailItem>(inbox->GetItem(0));
    EXPECT_EQ(m->Subject(), QStringLiteral("Quarterly figures"));
    EXPECT_EQ(m->Date(), Archived(2021, 3, 4, 9, 15, 30));
    EXPECT_EQ(m->ModificationDate(), Archived(2021, 3, 5, 10));
    EXPECT_EQ(m->HTMLBody(), QStringLiteral("<html><body><p>Figures attached &amp; one picture.</p></body></html>"));
    // The archive item leaves the text body empty when both body elements hold HTML; the text is
    // made later, in the mail adapter.
    EXPECT_TRUE(m->TextBody().isEmpty());
    // A limit of 0 asks for the whole caption, however long it is.
    EXPECT_EQ(m->GetRecipient(ortFrom)->Caption(0), QStringLiteral("Odile Ferrand <odile@harbour.example>"));
    EXPECT_EQ(m->GetRecipient(ortTo)->Caption(0),
              QStringLiteral("Mira Kalden <mira@harbour.example>, Tobin Ashgrove <tobin@lanternworks.example>"));
    EXPECT_EQ(m->GetRecipient(ortCC)->Count(), 0);

    auto* u = As<TOLMMailItem>(inbox->GetItem(1));
    EXPECT_EQ(u->Subject(), QStringLiteral("Ünïcødé – 日本語 ✓"));
    EXPECT_EQ(u->HTMLBody(), QStringLiteral("<p>Grüße aus Lanternworks — 你好</p>"));

    auto* none = As<TOLMMailItem>(inbox->GetItem(2));
    // Absence has three forms here: people are an empty list, a date is 0 and attachments are a
    // null pointer.
    EXPECT_EQ(none->GetRecipient(ortFrom)->Count(), 0);
    EXPECT_EQ(none->Date(), 0);
    EXPECT_EQ(none->Attaches(), nullptr);

    // A file without /emails/email is an empty message.
    auto* other = As<TOLMMailItem>(inbox->GetItem(4));
    EXPECT_TRUE(other->Subject().isEmpty());
    EXPECT_EQ(other->GetRecipient(ortTo)->Count(), 0);

    EXPECT_EQ(As<TOLMMailItem>(inbox->GetItem(5))->Subject(), QStringLiteral("Capital inbox"));

    // An account's mail lies one level deeper, below the plain "com.microsoft.__Messages" folder.
    TOLMFolder* sent = Child(Child(Child(Root, "Harbour Mail"), "com.microsoft.__Messages"), "Sent Items");
    auto* s = As<TOLMMailItem>(sent->GetItem(0));
    EXPECT_EQ(s->Subject(), QStringLiteral("Sent with a data descriptor"));
    EXPECT_EQ(s->GetRecipient(ortTo)->Count(), 2);
    EXPECT_THROW(sent->GetItem(1), EListError);
}

TEST_P(OLMFileTest, ADamagedMessageFailsAlone)
{
    TOLMFolder* inbox = Child(Root, "Inbox");
    // A try block instead of EXPECT_THROW, because the text of the exception is checked too: it
    // has to name the file that failed.
    try {
        inbox->GetItem(3);
        FAIL() << "a damaged message was read";
    } catch (const EOLMItemError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("message_00004.xml"))) << e.what();
    }
    // The lock was released and the neighbours still read.
    EXPECT_EQ(As<TOLMMailItem>(inbox->GetItem(2))->Subject(), QStringLiteral("No sender, no attachments"));
    EXPECT_EQ(As<TOLMMailItem>(inbox->GetItem(4))->Subject(), QString());
    // The failure must not leave a half-read item behind, so a second request throws again.
    EXPECT_THROW(inbox->GetItem(3), EOLMItemError);
}

TEST_P(OLMFileTest, ReadsAttachmentsWholeAndByName)
{
    TOLMFolder* inbox = Child(Root, "Inbox");
    TOLMAttaches* a = As<TOLMMailItem>(inbox->GetItem(0))->Attaches();
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->Count(), 4);
    EXPECT_EQ(a->GetAttach(0)->Name, QStringLiteral("figures.txt"));
    EXPECT_EQ(a->GetAttach(0)->ContentType, QStringLiteral("text/plain"));
    EXPECT_EQ(a->GetAttach(0)->ZipName,
              QStringLiteral("Local\\com.microsoft.__Messages\\Inbox\\com.microsoft.__Attachments\\figures.txt"));
    // 33 bytes repeated 300 times make 9900; comparing them all shows a block that is lost,
    // doubled or cut.
    EXPECT_EQ(All(a->GetAttach(0)->Unpacked()), QByteArray("Quarterly figures, line by line.\n").repeated(300));
    EXPECT_TRUE(All(a->GetAttach(1)->Unpacked()).startsWith("\x89PNG"));
    // Names that differ only in letter case keep their own bytes.
    EXPECT_EQ(All(a->GetAttach(2)->Unpacked()), QByteArray("upper-case notes"));
    EXPECT_EQ(All(a->GetAttach(3)->Unpacked()), QByteArray("lower-case notes, other bytes"));

    TOLMAttaches* b = As<TOLMMailItem>(inbox->GetItem(1))->Attaches();
    ASSERT_EQ(b->Count(), 4);
    // 1048577 is 1024 * 1024 + 1: the odd last byte shows whether a reader that works in blocks
    // also takes the remainder.
    EXPECT_EQ(All(b->GetAttach(1)->Unpacked()).size(), 1048577);
    // The archive item keeps the content type as it is written; ignoring its letter case is left
    // to the adapter.
    EXPECT_EQ(b->GetAttach(2)->ContentType, QStringLiteral("MESSAGE/RFC822"));
    EXPECT_TRUE(All(b->GetAttach(2)->Unpacked()).contains("Subject: Forwarded tide table"));
    // Checked on the pointer, because All would turn a missing device into empty bytes.
    EXPECT_EQ(b->GetAttach(3)->Unpacked(), nullptr);
}

TEST_P(OLMFileTest, ReadsContacts)
{
    TOLMFolder* book = Child(Root, "Address Book");
    EXPECT_EQ(book->ItemCount(), 12); // announced by the file until loaded
    book->Load();
    EXPECT_EQ(book->ItemCount(), 3);

    auto* c = As<TOLMContactItem>(book->GetItem(0));
    EXPECT_EQ(c->DisplayName(), QStringLiteral("Odile Ferrand"));
    EXPECT_EQ(c->FirstName(), QStringLiteral("Odile"));
    EXPECT_EQ(c->LastName(), QStringLiteral("Ferrand"));
    EXPECT_EQ(c->Business().Person.Company, QStringLiteral("Harbour Office"));
    EXPECT_EQ(c->Business().Person.Title, QStringLiteral("Harbour Master"));
    EXPECT_EQ(c->Business().Person.Department, QStringLiteral("Tides"));
    // Country, postal code and city, in that order; the parts this contact lacks leave no empty
    // places between the commas.
    EXPECT_EQ(c->Business().Address.Address(), QStringLiteral("Nowhere, 40021, Saltmere"));
    EXPECT_EQ(c->Business().Address.Phone.Text(), QStringLiteral("+00 111 2222"));
    EXPECT_EQ(c->Business().Address.Fax.Text(), QStringLiteral("+00 111 2223"));
    EXPECT_EQ(c->Home().Phone.Text(), QStringLiteral("+00 555 0101,+00 555 0102"));
    EXPECT_EQ(c->Home().WebPage, QStringLiteral("https://odile.example/"));
    EXPECT_EQ(c->CellPhone().First(), QStringLiteral("+00 777 0001"));
    // No zone conversion for a date without a time: a shift could move the birthday to the day
    // before or after.
    EXPECT_EQ(c->Birthday(), DateTimeUtil::EncodeDate(1980, 2, 29));
    EXPECT_EQ(c->Notes(), QStringLiteral("Prefers <b>tea</b> & biscuits."));
    EXPECT_TRUE(c->Picture().startsWith("\x89PNG"));

    auto* t = As<TOLMContactItem>(book->GetItem(1));
    EXPECT_EQ(t->DisplayName(), QStringLiteral("Tobin Ashgrove"));
    // A contact without a birthday gives 0, and one without a picture gives empty bytes, not an
    // error.
    EXPECT_EQ(t->Birthday(), 0);
    EXPECT_TRUE(t->Picture().isEmpty());
    // Exports give each address as an attribute of an element of the list.
    EXPECT_EQ(t->EMail().Text(), QStringLiteral("tobin@lanternworks.example"));
    EXPECT_EQ(t->EMail().First(), QStringLiteral("tobin@lanternworks.example"));

    // The third is found by its capitalised start tag and is damaged.
    EXPECT_THROW(book->GetItem(2), EOLMItemError);
    // The damaged neighbour does not spoil the rest of the loaded folder.
    EXPECT_EQ(As<TOLMContactItem>(book->GetItem(0))->DisplayName(), QStringLiteral("Odile Ferrand"));
}

TEST_P(OLMFileTest, ReadsAppointments)
{
    TOLMFolder* cal = Child(Root, "Calendar");
    // Here the count is right before loading as well as after, unlike in the address book.
    EXPECT_EQ(cal->ItemCount(), 2);
    cal->Load();
    ASSERT_EQ(cal->ItemCount(), 2);
    auto* a = As<TOLMCalendarItem>(cal->GetItem(0));
    EXPECT_EQ(a->Summary(), QStringLiteral("Tide table review"));
    EXPECT_EQ(a->Location(), QStringLiteral("Pier 4"));
    // The archive gives UTC and the item local time, so the expected value goes through the same
    // conversion and the test holds in any zone.
    EXPECT_EQ(a->StartTime(), Archived(2021, 7, 1, 9));
    EXPECT_EQ(a->EndTime(), Archived(2021, 7, 1, 10, 30));
    EXPECT_EQ(a->ModificationDate(), Archived(2021, 6, 20, 8));
    EXPECT_EQ(a->Organizer(), QStringLiteral("odile@harbour.example"));
    EXPECT_EQ(a->Description(), QStringLiteral("<p>Bring the charts.</p>"));
    EXPECT_EQ(a->TimeZone(), QStringLiteral("Saltmere Standard Time"));
    EXPECT_EQ(a->Attendee()->Caption(0),
              QStringLiteral("Mira Kalden <mira@harbour.example>, Tobin Ashgrove <tobin@lanternworks.example>"));
    auto* b = As<TOLMCalendarItem>(cal->GetItem(1));
    EXPECT_EQ(b->Summary(), QStringLiteral("Lantern inspection"));
    // An appointment without attendees has an empty list, never a null one in this fixture, while
    // its missing end time reads 0.
    ASSERT_NE(b->Attendee(), nullptr);
    EXPECT_EQ(b->Attendee()->Count(), 0);
    EXPECT_EQ(b->EndTime(), 0);
}

TEST_P(OLMFileTest, ItemsLiveWhileHeldAndAreParsedAgainAfterwards)
{
    TOLMFolder* inbox = Child(Root, "Inbox");
    // GetItem takes no reference. The two AddRef calls make the count 2, the first Release leaves
    // 1 and the folder still returns the same object; the second frees it. After that item is a
    // dead pointer, and the next GetItem parses the message again.
    TOLMItem* item = inbox->GetItem(0);
    item->AddRef();
    item->AddRef();
    item->Release();
    EXPECT_EQ(inbox->GetItem(0), item);
    item->Release(); // freed; the folder forgets it
    EXPECT_EQ(As<TOLMMailItem>(inbox->GetItem(0))->Subject(), QStringLiteral("Quarterly figures"));

    // Loaded and Release belong to folders whose items come from one XML file, so the cast has to
    // succeed before they are used.
    auto* cal = dynamic_cast<TOLMXMLFolder*>(Child(Root, "Calendar"));
    ASSERT_NE(cal, nullptr);
    // Asked for without a Load before it: the folder loads itself when an item is wanted.
    TOLMItem* held = cal->GetItem(0);
    held->AddRef();
    // Release drops what the folder has loaded, but the item with a reference of its own goes on
    // answering.
    cal->Release();
    EXPECT_FALSE(cal->Loaded());
    EXPECT_EQ(As<TOLMCalendarItem>(held)->Summary(), QStringLiteral("Tide table review"));
    held->Release();
    cal->Load();
    EXPECT_EQ(As<TOLMCalendarItem>(cal->GetItem(0))->Summary(), QStringLiteral("Tide table review"));
}

TEST_P(OLMFileTest, TwoThreadsTakeAndFreeTheSameItems)
{
    // The window's list reads items on its worker while the preview takes
    // the same ones: a reference is taken under the folder's lock and the
    // last one freed under it, so neither thread meets a freed item.
    TOLMFolder* inbox = Child(Root, "Inbox");
    const int count = inbox->ItemCount();
    ASSERT_GT(count, 0);
    // The same work for both threads. It captures by reference, so the folder and count must
    // outlive the thread, while subjects is local to each call and needs no lock.
    auto Read = [&](bool urgent) {
        QStringList subjects;
        // 200 rounds make the two threads meet on the same items many times. Subjects are gathered
        // in the first round only, so each list has one entry per item.
        for (int round = 0; round < 200; ++round)
            for (int i = 0; i < count; ++i) try {
                TOLMItem* item;
                if (urgent) {
                    // The braces around the lock matter: GetItem and AddRef have to happen under
                    // one lock. Between them the item has no reference of ours, and the other
                    // thread could free it by releasing the last one.
                    TOLMFolder::TUrgentLock lock(*inbox);
                    item = inbox->GetItem(i);
                    item->AddRef();
                } else {
                    // Called before the lock is taken, so the worker stands back for the urgent
                    // thread without holding the lock it is waiting for.
                    inbox->YieldToUrgent();
                    QMutexLocker lock(&inbox->Lock());
                    item = inbox->GetItem(i);
                    item->AddRef();
                }
                // The lock is already gone here; the reference alone keeps the item alive while
                // its subject is read.
                if (round == 0) subjects << As<TOLMMailItem>(item)->Subject();
                item->Release();
            } catch (const EOLMItemError&) {
                // The fixture's damaged message fails alone, on both threads.
                if (round == 0) subjects << QStringLiteral("(damaged)");
            }
        return subjects;
    };
    QStringList worker;
    std::unique_ptr<QThread> thread(QThread::create([&] { worker = Read(false); }));
    thread->start();
    const QStringList window = Read(true);
    // The worker's list may be read only after this: until the thread has ended, it can still be
    // written to.
    thread->wait();
    // The lists must be equal in order too, with "(damaged)" at index 3 in both.
    EXPECT_EQ(worker, window);
    EXPECT_TRUE(window.contains(QStringLiteral("Quarterly figures")));
}

// Both archives meet the same expectations, so a change to the contents of basic.olm has to be
// made in zip64.olm as well.
INSTANTIATE_TEST_SUITE_P(Archives, OLMFileTest, ::testing::Values("basic.olm", "zip64.olm"));

TEST(OLMFile, ATruncatedArchiveOpensWithWhatItHolds)
{
    // basic.olm stopped halfway: its directories and first attachments are
    // whole, its messages lie past the cut.
    TOLMFile file(OlmFixture(QStringLiteral("truncated.olm")));
    EXPECT_EQ(Captions(file.Root()), QStringList({"Inbox", "Address Book", "Calendar", "Notes", "Tasks", "Harbour Mail"}));
    EXPECT_EQ(Child(file.Root(), "Inbox")->ItemCount(), 0);
    const std::vector<TOLMDamage> damage = file.Damage();
    ASSERT_EQ(damage.size(), 2u);
    // Lost marks data that cannot be had, as opposed to a mere warning.
    EXPECT_TRUE(damage[0].Lost && damage[1].Lost);
    EXPECT_TRUE(damage[1].Name.endsWith(QLatin1String("larger.bin")));
    // A file that does not exist is an error, not an empty archive with damage.
    EXPECT_THROW(TOLMFile(QStringLiteral("/nonexistent/archive.olm")), EFileNotFound);
}

TEST(OLMFile, UndamagedArchivesTellNoDamage)
{
    // Each damage is added as a failure of its own, so a broken fixture shows all its entries at
    // once and under its name.
    for (const char* name : {"basic.olm", "zip64.olm", "real.olm", "scantrap.olm"}) {
        SCOPED_TRACE(name);
        TOLMFile file(OlmFixture(QString::fromLatin1(name)));
        for (const TOLMDamage& d : file.Damage()) ADD_FAILURE() << d.Name.toStdString() << ": " << d.Text.toStdString();
    }
}

TEST(OLMFile, MessagesWhoseFolderEntryIsDamagedStillHaveTheirFolder)
{
    // The directory entry of "Sent Items" reads "Sdnt Items"; its message's
    // own path still names "Sent Items".
    QTemporaryDir dir;
    // Position 48 counts from 0 within the entry's name: "Accounts/" takes 9 characters, "Harbour
    // Mail/" 13 and "com.microsoft.__Messages/" 25, so "Sent Items" starts at 47 and 48 is its
    // "e".
    TOLMFile file(WriteOlmCopy(dir, QStringLiteral("folder.olm"),
                               WithDirectoryNameChanged(OlmFixtureBytes(QStringLiteral("basic.olm")),
                                                        "Accounts/Harbour Mail/com.microsoft.__Messages/Sent Items/", 48, 'd')));
    TOLMFolder* messages = Child(Child(file.Root(), "Harbour Mail"), "com.microsoft.__Messages");
    ASSERT_NE(messages, nullptr);
    // The damaged name still makes a folder, and the one taken from the message's path follows it.
    EXPECT_EQ(Captions(messages), QStringList({"Sdnt Items", "Sent Items"}));
    TOLMFolder* sent = Child(messages, "Sent Items");
    ASSERT_NE(sent, nullptr);
    // A folder made only from a message's path must be a mail folder as well, or its message could
    // not be read.
    EXPECT_NE(dynamic_cast<OLMMsg::TOLMMailFolder*>(sent), nullptr);
    ASSERT_EQ(sent->ItemCount(), 1);
    EXPECT_EQ(As<TOLMMailItem>(sent->GetItem(0))->Subject(), QStringLiteral("Sent with a data descriptor"));
    EXPECT_EQ(Child(messages, "Sdnt Items")->ItemCount(), 0);
    // The entry whose name differs from its local header is told.
    const std::vector<TOLMDamage> damage = file.Damage();
    ASSERT_EQ(damage.size(), 1u);
    EXPECT_EQ(damage[0].Name, QStringLiteral("Accounts\\Harbour Mail\\com.microsoft.__Messages\\Sdnt Items"));
}

TEST(OLMFile, AnItemBelowMessagesInNoFolderIsTold)
{
    // "Inbox/message_00005.xml" becomes "Inbox.message_00005.xml": a file
    // lying in "com.microsoft.__Messages" itself, which is no mail folder.
    QTemporaryDir dir;
    // "Local/" takes 6 characters and "com.microsoft.__Messages/" 25, so "Inbox" fills positions
    // 31 to 35, and 36 is the slash behind it.
    TOLMFile file(WriteOlmCopy(dir, QStringLiteral("stray.olm"),
                               WithDirectoryNameChanged(OlmFixtureBytes(QStringLiteral("basic.olm")),
                                                        "Local/com.microsoft.__Messages/Inbox/message_00005.xml", 36, '.')));
    // One of the six messages no longer lies in Inbox; the other five are still there.
    EXPECT_EQ(Child(file.Root(), "Inbox")->ItemCount(), 5);
    const QString stray = QStringLiteral("Local\\com.microsoft.__Messages\\Inbox.message_00005.xml");
    QStringList told;
    for (const TOLMDamage& d : file.Damage()) {
        EXPECT_TRUE(d.Lost);
        // Only texts about the stray entry are gathered, in the order they were told, so told[1]
        // is the second one.
        if (d.Name == stray) told << d.Text;
    }
    ASSERT_EQ(told.size(), 2) << "the name that differs, and the item in no folder";
    EXPECT_TRUE(told[1].contains(QLatin1String("no mail folder")));
}

TEST(OLMFile, ADamagedContactsFileLosesOnlyItsFolder)
{
    QByteArray bytes = OlmFixtureBytes(QStringLiteral("basic.olm"));
    // A byte in the middle of Contacts.xml's compressed data.
    const qsizetype header = bytes.indexOf("Local/Address Book/Contacts.xml") - 30;
    // 31 is the length of the entry's name and 300 a distance into the data behind it. The XOR
    // changes the byte whatever its value and leaves the size alone, so only the contents are
    // wrong.
    bytes[header + 30 + 31 + 300] = char(bytes[header + 30 + 31 + 300] ^ 0x55);
    QTemporaryDir dir;
    TOLMFile file(WriteOlmCopy(dir, QStringLiteral("contacts.olm"), bytes));
    TOLMFolder* book = Child(file.Root(), "Address Book");
    ASSERT_NE(book, nullptr);
    // Loading a damaged file must not throw: the folder ends up empty and the reason goes into the
    // damage list.
    book->Load();
    EXPECT_EQ(book->ItemCount(), 0);
    EXPECT_EQ(Child(file.Root(), "Calendar")->ItemCount(), 2);
    const std::vector<TOLMDamage> damage = file.Damage();
    ASSERT_EQ(damage.size(), 1u);
    EXPECT_EQ(damage[0].Name, QStringLiteral("Local\\Address Book\\Contacts.xml"));
    EXPECT_TRUE(damage[0].Text.contains(QLatin1String("CRC")));
}

// An item is found by its element's name, whatever ends it: a start tag
// without attributes, or with them on the next line. A folder holding fewer
// items than its XML announces says so, as a warning naming the folder.
TEST(OLMFile, ItemsWhoseStartTagHoldsNoAttributeAreFound)
{
    TOLMFile file(OlmFixture(QStringLiteral("baretags.olm")));
    TOLMFolder* book = Child(file.Root(), "Address Book");
    ASSERT_NE(book, nullptr);
    // The number announced in the XML; loading below finds only three.
    EXPECT_EQ(book->ItemCount(), 4);
    book->Load();
    ASSERT_EQ(book->ItemCount(), 3);
    QStringList names;
    for (int i = 0; i < 3; ++i) names << As<TOLMContactItem>(book->GetItem(i))->DisplayName();
    EXPECT_EQ(names, QStringList({"Bare Tag", "Broken Line", "Plain Shape"}));
    TOLMFolder* calendar = Child(file.Root(), "Calendar");
    ASSERT_NE(calendar, nullptr);
    calendar->Load();
    ASSERT_EQ(calendar->ItemCount(), 1);
    EXPECT_EQ(As<TOLMCalendarItem>(calendar->GetItem(0))->Summary(), QStringLiteral("Bare appointment"));

    const std::vector<TOLMDamage> damage = file.Damage();
    ASSERT_EQ(damage.size(), 1u);
    EXPECT_EQ(damage[0].Name, QStringLiteral("Local\\Address Book"));
    EXPECT_EQ(damage[0].Text, QStringLiteral("The folder announces 4 items, 3 of them were found"));
    // Nothing readable was lost, so this entry is a warning.
    EXPECT_FALSE(damage[0].Lost);
    // Told once, however often the folder is read.
    static_cast<TOLMXMLFolder*>(book)->Release();
    book->Load();
    EXPECT_EQ(file.Damage().size(), 1u);
}

// Some writers give a character beyond U+FFFF as two references, one for
// each UTF-16 half: such a pair is that character, a half without its pair
// U+FFFD, in the subject, the names and the body alike. Message n of
// charrefs.olm holds form n (tools/olmgen, CHAR_REFERENCES).
TEST(OLMFile, ReferencesToTheHalvesOfACharacterAreThatCharacter)
{
    // U+1F600 is the pair D83D DE00 in UTF-16: 0x3D * 0x400 + 0x200 + 0x10000. 55357 and 56832 are
    // the same two halves in decimal.
    const QString Smile = QString::fromUcs4(U"\U0001F600");
    const QString Lost(QChar(0xFFFD));
    // Row i belongs to message i, so the order has to follow the fixture. Form only labels
    // failures; Read is the expected text. In the row with D83D twice, the first half has no
    // partner and becomes U+FFFD, while the second pairs with DE00.
    const struct {
        const char* Form;
        QString Read;
    } Cases[] = {
        {"&#xD83D;&#xDE00;", Smile},
        {"&#55357;&#56832;", Smile},
        {"&#xd83d;&#xde00;", Smile},
        {"&#xD83D;&#56832;", Smile},
        {"&#x1F600;", Smile},
        {"&#xD800;", Lost},
        {"&#xDE00;", Lost},
        {"&#xD83D;&#x41;", Lost + QStringLiteral("A")},
        {"&#xD83D;x&#xDE00;", Lost + QStringLiteral("x") + Lost},
        {"&#xD83D;&#xD83D;&#xDE00;", Lost + Smile},
        {"&#xDE00;&#xD83D;", Lost + Lost},
        {"&#xD83D;&amp;", Lost + QStringLiteral("&")},
        {"&#xD83D;", Lost},
        {"&#x1;", QString(QChar(1))},
        {"&#xFFFE;", QString(QChar(0xFFFE))},
    };
    TOLMFile file(OlmFixture(QStringLiteral("charrefs.olm")));
    TOLMFolder* inbox = Child(file.Root(), "Inbox");
    ASSERT_NE(inbox, nullptr);
    // Asserted before the loop, which uses the message index to look into Cases.
    ASSERT_EQ(inbox->ItemCount(), int(std::size(Cases)));
    for (int i = 0; i < inbox->ItemCount(); ++i) {
        SCOPED_TRACE(Cases[i].Form);
        TOLMItem* Item = nullptr;
        // A message that does not parse is reported under its form, and the loop goes on with the
        // next.
        try {
            Item = inbox->GetItem(i);
        } catch (const Exception& E) {
            ADD_FAILURE() << E.Message().toStdString();
            continue;
        }
        auto* m = As<TOLMMailItem>(Item);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->Subject(), QStringLiteral("Ref %1: ").arg(i + 1) + Cases[i].Read);
        ASSERT_EQ(m->GetRecipient(ortFrom)->Count(), 1);
        EXPECT_EQ(m->GetRecipient(ortFrom)->GetItem(0)->Name, QStringLiteral("Odile ") + Cases[i].Read);
        EXPECT_EQ(m->TextBody(), QStringLiteral("Body ") + Cases[i].Read + QStringLiteral(" end."));
    }
    // Contacts and calendar items are read by the same rule.
    TOLMFolder* book = Child(file.Root(), "Address Book");
    ASSERT_NE(book, nullptr);
    book->Load();
    ASSERT_EQ(book->ItemCount(), 1);
    EXPECT_EQ(As<TOLMContactItem>(book->GetItem(0))->DisplayName(), QStringLiteral("Pair ") + Smile);
    TOLMFolder* calendar = Child(file.Root(), "Calendar");
    ASSERT_NE(calendar, nullptr);
    calendar->Load();
    ASSERT_EQ(calendar->ItemCount(), 1);
    EXPECT_EQ(As<TOLMCalendarItem>(calendar->GetItem(0))->Summary(), QStringLiteral("Pair ") + Smile);
    // Odd references are replaced silently; they do not count as damage.
    EXPECT_TRUE(file.Damage().empty());
}

TEST(OLMMsg, ReadsDatesAtFixedPlaces)
{
    struct Case { const char* text; TDateTime expected; };
    // Digits are read at fixed places: the separators may differ, and a fraction or an offset
    // behind the seconds is ignored, so "+02:00" shifts nothing. A text that is too short, or a
    // day or hour that does not exist, gives 0.
    const Case cases[] = {
        {"2021-03-04T09:15:30", At(2021, 3, 4, 9, 15, 30)},
        {"2021-03-04T09:15:30.250+02:00", At(2021, 3, 4, 9, 15, 30)},
        {"2021/03/04 09:15:30", At(2021, 3, 4, 9, 15, 30)},
        {"2021-02-30T00:00:00", 0},
        {"2021-03-04T25:00:00", 0},
        {"2021-03-04", 0},
        {"", 0},
        {"not a date at all!!", 0},
    };
    const QByteArray OldZone = qgetenv("TZ");
    // Asked separately, because an unset variable and an empty one both read as empty bytes, and
    // they are put back in different ways.
    const bool HadZone = qEnvironmentVariableIsSet("TZ");
    // In UTC local time equals the archive's time, so the table can use plain values. The variable
    // counts for the whole process, and tzset makes the C library read it again after each change.
    qputenv("TZ", "UTC");
    tzset();
    for (const Case& c : cases) EXPECT_EQ(OLMDateTime(QString::fromLatin1(c.text)), c.expected) << c.text;
    // The archive's times are UTC: elsewhere they are the local time of that
    // moment, with the offset in force on its date.
    for (const char* Zone : {"Asia/Tokyo", "Europe/Berlin"}) {
        // Berlin's offset depends on the date: 08:12 UTC in May is 10:12 there, and 23:30 UTC in
        // January is 00:30 on the next day. Tokyo is nine hours ahead in both.
        qputenv("TZ", Zone);
        tzset();
        for (const char* Text : {"2022-05-02T08:12:00", "2022-01-15T23:30:00"}) {
            const QString T = QString::fromLatin1(Text);
            const QDateTime Moment(QDate::fromString(T.left(10), Qt::ISODate), QTime::fromString(T.mid(11), Qt::ISODate),
                                   QTimeZone::utc());
            // QDateTime compares moments, so a local time and a UTC time are equal when they mean
            // the same instant.
            EXPECT_EQ(DateTimeUtil::ToQDateTime(OLMDateTime(T)), Moment) << Zone << " " << Text;
        }
    }
    // Put back so that tests run later in this process see the zone they started with.
    if (HadZone) qputenv("TZ", OldZone); else qunsetenv("TZ");
    tzset();
    EXPECT_EQ(OLMDate(QStringLiteral("1980-02-29")), DateTimeUtil::EncodeDate(1980, 2, 29));
    // 1981 was no leap year, so the day does not exist and the result is 0.
    EXPECT_EQ(OLMDate(QStringLiteral("1981-02-29")), 0);
}

TEST(OLMMsg, ReadsTheAnnouncedElementCount)
{
    EXPECT_EQ(ReadElementCount("<?xml?><contacts elementCount=\"12\">"), 12);
    // The closing quote may be missing, as when only the beginning of a file was read; the digits
    // seen so far count.
    EXPECT_EQ(ReadElementCount("<contacts elementCount=\"7"), 7);
    // The attribute's name is matched with its letter case, unlike the recipient elements below.
    EXPECT_EQ(ReadElementCount("<contacts elementcount=\"7\">"), 0);
    // The length is given because the literal holds a NUL, at which it would otherwise end. The
    // search stops there too, so the count behind it is not found.
    EXPECT_EQ(ReadElementCount(QByteArray("<a>\0elementCount=\"7\"", 20)), 0);
    EXPECT_EQ(ReadElementCount("<contacts elementCount=\"x\">"), 0);
}

TEST(OLMMsg, LongTextsReadAlikeEachTime)
{
    // Bodies are held twice in an item; a long text read again must read
    // the same, and one that differs must not be taken for it.
    const QString Piece = QStringLiteral("<p>Grüße & \"tide\" 🚢 €</p>\r\n");
    QByteArray Raw;
    QString Expected;
    // Grows both forms together until the decoded text is at least 3000 characters long. Raw mixes
    // UTF-8 bytes with named, decimal and hexadecimal references, so decoding changes the length.
    while (Expected.size() < 3000) {
        Raw += "&lt;p&gt;Gr\xC3\xBC&#xDF;e &amp; &quot;tide&quot; &#128674; &#8364;&lt;/p&gt;\r\n";
        Expected += Piece;
    }
    QByteArray Other = Raw;
    // Counted from the end: "\r\n" is 2 bytes and "&gt;" 4, so the letter before them is the
    // seventh from the end. In the decoded text ">" is one character, which makes it the fourth.
    Other[Other.size() - 7] = 'P'; // the "p" of the last "&lt;/p&gt;"
    // a and b are alike, while c differs from them in one letter close to the end, where a
    // comparison by length or beginning alone would miss it. d has the same text in an attribute
    // too, possible because its quotes are written as references.
    const QByteArray Doc = "<email><a>" + Raw + "</a><b>" + Raw + "</b><c>" + Other + "</c><d x=\"" + Raw
                           + "\">" + Raw + "<![CDATA[&amp;]]></d></email>";
    TXmlPullReader xml(Doc);
    // Steps into <email>; the loop below then visits its children one by one.
    ASSERT_TRUE(xml.readNextStartElement());
    QStringList Texts;
    while (xml.readNextStartElement()) Texts << xml.readElementText();
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    ASSERT_EQ(Texts.size(), 4);
    EXPECT_EQ(Texts[0], Expected);
    EXPECT_EQ(Texts[1], Expected);
    EXPECT_EQ(Texts[2], QString(Expected).replace(Expected.size() - 4, 1, QLatin1Char('P')));
    // References inside CDATA are not decoded, so "&amp;" stays five characters behind the decoded
    // text.
    EXPECT_EQ(Texts[3], Expected + QStringLiteral("&amp;"));
}

TEST(OLMMsg, RecipientCaptions)
{
    // The second address stands in an element written in capitals, which still counts, while
    // <other/> is passed over.
    TXmlPullReader xml(QByteArray(
        "<list><emailAddress OPFContactEmailAddressAddress=\"a@x.example\" OPFContactEmailAddressName=\"Ann\"/>"
        "<other/><EMAILADDRESS OPFContactEmailAddressAddress=\"b@x.example\"/></list>"));
    // LoadFromXML expects the reader to stand on the list's own start tag.
    xml.readNextStartElement();
    TOLMMailRecipients list;
    list.LoadFromXML(xml);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetItem(0)->Caption(), QStringLiteral("Ann <a@x.example>"));
    // Without a name the caption is the bare address, with no angle brackets.
    EXPECT_EQ(list.GetItem(1)->Caption(), QStringLiteral("b@x.example"));
    EXPECT_EQ(list.Caption(0), QStringLiteral("Ann <a@x.example>, b@x.example"));
    // A limit cuts the joined text after that many characters, even inside an address: "Ann <" is
    // 5.
    EXPECT_EQ(list.Caption(5), QStringLiteral("Ann <"));
    EXPECT_EQ((TOLMRecipient{QString(), QStringLiteral("Only Name")}.Caption()), QStringLiteral("Only Name"));
}

TEST(OLMMsg, ContactRecords)
{
    TOLMContactEMails mails;
    EXPECT_TRUE(mails.First().isEmpty());
    mails.Add(QStringLiteral("a@x.example"), false);
    mails.Add(QStringLiteral("b@x.example"), false);
    EXPECT_EQ(mails.First(), QStringLiteral("a@x.example"));
    // The flag marks the preferred address: First returns it although it was added last, while
    // Text keeps the order of adding.
    mails.Add(QStringLiteral("c@x.example"), true);
    EXPECT_EQ(mails.First(), QStringLiteral("c@x.example"));
    EXPECT_EQ(mails.Text(), QStringLiteral("a@x.example,b@x.example,c@x.example"));

    // An address as one text: country first, street last, the empty parts left out.
    TOLMContactAddress address;
    address.Street = QStringLiteral("1 Quay Road");
    address.Country = QStringLiteral("Nowhere");
    EXPECT_EQ(address.Address(), QStringLiteral("Nowhere, 1 Quay Road"));
    address.City = QStringLiteral("Saltmere");
    address.State = QStringLiteral("Coast");
    address.Zip = QStringLiteral("40021");
    // The order is country, postal code, state, city, street; filling in the missing parts puts
    // them between the two that were there.
    EXPECT_EQ(address.Address(), QStringLiteral("Nowhere, 40021, Coast, Saltmere, 1 Quay Road"));
}

TEST(OLMFile, ABackslashInAFolderNameIsPartOfTheName)
{
    // ZIP names separate folders with "/" only: "Back\slash" is one folder,
    // whose message and attachment are found where the archive puts them.
    TOLMFile file(OlmFixture(QStringLiteral("hostile.olm")));
    // ".." is kept as an ordinary caption and does not lead up to a parent.
    EXPECT_EQ(Captions(file.Root()), QStringList({"Inbox", "Address Book", "Back\\slash", ".."}));
    TOLMFolder* folder = Child(file.Root(), QStringLiteral("Back\\slash"));
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(Captions(folder), QStringList());
    ASSERT_EQ(folder->ItemCount(), 1);
    auto* m = As<TOLMMailItem>(folder->GetItem(0));
    EXPECT_EQ(m->Subject(), QStringLiteral("In folder 1"));
    // The pointer is tested before the count, so a message without attachments fails here instead
    // of being dereferenced.
    ASSERT_TRUE(m->Attaches() && m->Attaches()->Count() == 1);
    EXPECT_EQ(All(m->Attaches()->GetAttach(0)->Unpacked()), QByteArray("an attachment in a folder of that name\n"));
    EXPECT_TRUE(file.Damage().empty());
}

TEST(OLMFile, TheDemoArchiveReads)
{
    // The sample lies outside the test data; cleanPath resolves the ".." steps in the path.
    TOLMFile file(QDir::cleanPath(QStringLiteral(WENDLORE_TEST_DATA "/../../samples/demo.olm")));
    // Empty folders of the export are folders too; the account's tree follows.
    EXPECT_EQ(Captions(file.Root()), QStringList({"Inbox", "Sent Items", "Harbour Mail", "Deleted Items", "Drafts",
                                                  "Tasks", "Notes", "Calendar", "Address Book"}));
    // The folders are taken by position from here on: 0 is Inbox, 7 Calendar and 8 Address Book in
    // the list above.
    TOLMFolder* inbox = file.Root()->GetFolder(0);
    ASSERT_EQ(inbox->ItemCount(), 11);
    int Pictures = 0;
    for (int i = 0; i < inbox->ItemCount(); ++i) {
        auto* m = As<TOLMMailItem>(inbox->GetItem(i));
        EXPECT_FALSE(m->Subject().isEmpty());
        EXPECT_FALSE(m->MessageID().isEmpty());
        // Either an HTML body or a text body, never markup as text.
        EXPECT_NE(m->HTMLBody().isEmpty(), m->TextBody().isEmpty()) << m->Subject().toStdString();
        if (m->Attaches())
            for (int a = 0; a < m->Attaches()->Count(); ++a) {
                const POLMAttach A = m->Attaches()->GetAttach(a);
                EXPECT_FALSE(All(A->Unpacked()).isEmpty());
                // Only pictures shown in the body have a content ID, and the HTML must refer to
                // each one as "cid:" followed by that ID.
                if (!A->ContentID.isEmpty()) {
                    ++Pictures;
                    EXPECT_TRUE(m->HTMLBody().contains(QStringLiteral("cid:") + A->ContentID));
                }
            }
    }
    // The total makes sure the check above really ran, since attachments without an ID would pass
    // it by unnoticed.
    EXPECT_EQ(Pictures, 13);
    TOLMFolder* book = file.Root()->GetFolder(8);
    book->Load();
    EXPECT_EQ(book->ItemCount(), 6);
    TOLMFolder* cal = file.Root()->GetFolder(7);
    cal->Load();
    EXPECT_EQ(cal->ItemCount(), 2);
}
