/*
 * Exercises the readers by asking a parsed message, contact or folder for its contents and
 * discarding the answers. Most questions run in a Guard of their own, so an Exception from one
 * leaves the others still asked. Raw bytes enter through a stream and a request, whose message and
 * contact are then walked. Messages lead to attachments and these back to messages, until the
 * depth limit ends the recursion.
 */
#include "FuzzCommon.h"

#include "Converter/Mail/CleverMailMsg.h"
#include "Converter/Mail/FileMailMsg.h"
#include "Converter/Mail/ICSMailMsg.h"
#include "Converter/Mail/MeetingIntf.h"
#include "Converter/Mail/MimeMailMsg.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace Fuzz {

namespace {

// Attached messages inside attached messages: deep enough to reach every
// reader, shallow enough that a self-nesting input stays cheap.
constexpr int kMaxDepth = 4;
// Items of one folder or list asked for; a damaged count can claim millions.
constexpr int kMaxItems = 2000;

// Has no Guard of its own: an Exception here ends the walk at the nearest Guard of a caller.
void WalkRecipient(const IMailRecipientPtr& R)
{
    if (!R) return;
    R->Caption();
    R->Name();
    R->EMail();
    R->EMailType();
}

void WalkRecipients(const IMailRecipientListPtr& List)
{
    if (!List) return;
    const int N = std::min(List->Count(), kMaxItems);
    for (int i = 0; i < N; ++i) WalkRecipient(List->GetRecipient(i));
    auto E = List->GetEnumerator();
    // The enumerator is a second way through the same list. It is held to N as well, so one that
    // never reports its end still stops.
    for (int i = 0; E && i < N && E->MoveNext(); ++i) WalkRecipient(E->GetCurrent());
    if (auto* L2 = dynamic_cast<IMailRecipientList2*>(List.get())) {
        L2->Caption(0);
        L2->Caption(20);
    }
}

void WalkAttach(const IMailAttachPtr& A, int Depth)
{
    if (!A) return;
    A->FileName();
    A->ContentID();
    A->ContentType();
    A->ContentDisposition();
    A->ContentLocation();
    // Reading the content and opening it as a message are guarded apart, so damage in the first
    // doesn't keep the second from running.
    Guard([&] { Drain(A->Content().get()); });
    Guard([&] {
        if (IMailMessagePtr Inner = A->AsMailMessage()) WalkMessage(Inner, Depth + 1);
    });
}

} // namespace

void WalkMessage(const IMailMessagePtr& Msg, int Depth)
{
    // Depths 0 to 4 are walked: the outer message and four levels of attached ones.
    if (!Msg || Depth > kMaxDepth) return;
    Guard([&] { WalkRecipient(Msg->Sender()); });
    Guard([&] { Msg->SenderIP(); });
    Guard([&] { Msg->Subject(); });
    for (TMailRecipientType T : {mrtOriginator, mrtTo, mrtCC, mrtBCC, mrtUnknown})
        Guard([&] { WalkRecipients(Msg->Recipients(T)); });
    for (TMailBodyType B : {mbtText, mbtHTML, mbtRTF}) Guard([&] { Msg->Body(B); });
    if (auto M4 = std::dynamic_pointer_cast<IMailMessage4>(Msg))
        for (TMailBodyType B : {mbtText, mbtHTML, mbtRTF}) Guard([&] { M4->BodyStrings(B); });
    for (TMailDateType D : {mdClientSubmit, mdDelivery, mdCreation, mdModification}) Guard([&] { Msg->Date(D); });
    Guard([&] { Msg->Headers(); });
    Guard([&] {
        IMailAttachListPtr List = Msg->Attaches();
        if (!List) return;
        const int N = std::min(List->Count(), kMaxItems);
        // The inner Guard confines an Exception to one attachment; the outer one covers getting
        // the list and its count.
        for (int i = 0; i < N; ++i) Guard([&] { WalkAttach(List->GetAttach(i), Depth); });
    });
    if (auto C = std::dynamic_pointer_cast<IContact>(Msg)) WalkContact(*C);
    if (auto M = std::dynamic_pointer_cast<IMeeting>(Msg)) {
        Guard([&] { FormatMeetingTime(M->AppoitmentStart(), M->AppoitmentEnd()); });
        Guard([&] { M->Location(); });
    }
}

void WalkContact(IContact& Contact)
{
    // Steps through the enumeration by number, so a field is asked for only if its value lies
    // between these two.
    for (int F = cfFullName; F <= cfAvatar; ++F) Guard([&] { Contact.GetField(TContactField(F)); });
}

void WalkFolder(const IMailFolderPtr& Folder, int Depth)
{
    if (!Folder || Depth > 64) return;
    Guard([&] { Folder->Caption(); });
    Guard([&] { Folder->Kind(); });
    Guard([&] {
        IMailMessageListPtr List = Folder->Messages();
        if (!List) return;
        const int N = std::min(List->Count(), kMaxItems);
        for (int i = 0; i < N; ++i) {
            // Message depth starts again at 0 here, independent of how deep the folder is.
            Guard([&] { WalkMessage(List->GetMail(i)); });
            // The caller owns the returned block and releases it with free, which accepts null.
            // This also runs after a failed walk, since the Guard above has swallowed the
            // Exception.
            std::free(Folder->MessageData(i));
        }
    });
    Guard([&] {
        const int N = std::min(Folder->Count(), kMaxItems);
        for (int i = 0; i < N; ++i) WalkFolder(Folder->GetFolder(i), Depth + 1);
    });
}

void WalkMailStream(const QByteArray& Bytes)
{
    RegisterMailReaders();
    // Declared outside the Guard so that the stream outlives the request, which gets only a raw
    // pointer to it.
    auto Source = Stream(Bytes);
    Guard([&] {
        auto Request = TFileMailMsgRequest::Create(Source.get());
        WalkMessage(Request->Msg());
        if (IContactPtr C = Request->Contact()) WalkContact(*C);
    });
}

void RegisterMailReaders()
{
    // Targets call this for input after input; the flag keeps registration to once per process.
    static std::once_flag Once;
    std::call_once(Once, [] {
        RegisterCleverMailMsg();
        RegisterFileMailMsg();
        RegisterICSMailMsg();
        RegisterMimeMailMsg();
    });
}

} // namespace Fuzz
