// Items of an OLM archive and their XML.

#include "Converter/Mail/OLM/OLMMsg.h"

#include <QDateTime>
#include <QMutexLocker>
#include <QTimeZone>
#include "Common/XmlPullReader.h"
#include "Common/xFileUtil.h"
#include "Converter/Mail/MailBodyText.h"

namespace {

// Fields and list entries are matched without regard to case. The two wrapper elements of a
// message are compared exactly in TOLMMailItem::LoadFromXML instead.
bool Is(QStringView Name, const char* Expected)
{
    return Name.compare(QLatin1String(Expected), Qt::CaseInsensitive) == 0;
}

// The element is consumed up to its end tag, which the loading loops count on: the next
// readNextStartElement then finds the following sibling. Text inside nested elements is kept as
// part of the result.
QString Text(TXmlPullReader& Xml)
{
    return Xml.readElementText(TXmlPullReader::IncludeChildElements);
}

// Works only while the reader stands on the start tag, so callers take their attributes before
// skipCurrentElement moves on. The result is a copy that outlives that move.
QString Attr(TXmlPullReader& Xml, const char* Name)
{
    return Xml.attributes().value(QLatin1String(Name)).toString();
}

// The integer at the 1-based character positions From..From+Count-1; false when there is none.
bool Part(const QString& Text, int From, int Count, int& Value)
{
    // The last wanted character must exist: From 12 with Count 2 needs at least 13 characters. A
    // shorter text leaves Value untouched, so callers may use it only after a true result.
    if (Text.size() < From - 1 + Count) return false;
    bool ok = false;
    Value = Text.mid(From - 1, Count).toInt(&ok);
    return ok;
}

[[noreturn]] void RaiseXmlError(const TXmlPullReader& Xml, const QString& What)
{
    throw EOLMItemError(QStringLiteral("Cannot read %1: %2 (line %3, column %4)")
                            .arg(What, Xml.errorString())
                            .arg(Xml.lineNumber())
                            .arg(Xml.columnNumber()));
}

} // namespace

QDateTime OLMMoment(const QString& Text)
{
    int y, mo, d, h, mi, s;
    // The fields are taken by position, so "2013-05-07T09:30:15" gives 2013, 5, 7, 9, 30 and 15.
    // The separators are not looked at, and whatever follows character 19 is ignored. A text with
    // the date alone has no hour at character 12 and gives a null QDateTime.
    if (!Part(Text, 1, 4, y) || !Part(Text, 6, 2, mo) || !Part(Text, 9, 2, d) || !Part(Text, 12, 2, h)
        || !Part(Text, 15, 2, mi) || !Part(Text, 18, 2, s))
        return {};
    // Numbers can parse and still be no moment, such as 30 February or second 60; these give a
    // null QDateTime too.
    if (!QDate::isValid(y, mo, d) || !QTime::isValid(h, mi, s)) return {};
    // The archive writes its times in UTC.
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}

TDateTime OLMDateTime(const QString& Text)
{
    // The mail model holds local times, as every other reader gives them
    // (with the offset of that date).
    return DateTimeUtil::LocalOf(OLMMoment(Text));
}

// Takes the calendar day as written, with no change of time zone, so a birthday cannot slip to the
// day before or after. Only the first ten characters matter, and 0 stands for no usable date.
TDateTime OLMDate(const QString& Text)
{
    int y, mo, d;
    if (!Part(Text, 1, 4, y) || !Part(Text, 6, 2, mo) || !Part(Text, 9, 2, d)) return 0;
    if (!QDate::isValid(y, mo, d)) return 0;
    return DateTimeUtil::EncodeDate(y, mo, d);
}

// Searches the raw bytes instead of parsing, so the head may break off anywhere in the XML. A
// result of 0 covers a count of zero, a missing attribute and an unreadable number alike.
int ReadElementCount(const QByteArray& Head)
{
    QByteArray text = Head;
    // Bytes from the first zero on are cut off, so that they can neither match the key nor end up
    // among the digits.
    const int zero = int(text.indexOf('\0'));
    if (zero >= 0) text.truncate(zero);
    static const QByteArray key("elementCount=\"");
    const int at = int(text.indexOf(key));
    if (at < 0) return 0;
    const int from = at + int(key.size());
    int to = int(text.indexOf('"', from));
    // A head that ends inside the value has no closing quote; what is there up to the end is then
    // taken as the number.
    if (to < 0) to = int(text.size());
    bool ok = false;
    const QByteArray digits = text.mid(from, to - from);
    int n = digits.toInt(&ok);
    // Exports write numbers in floating-point form too ("1.2E1").
    if (!ok) {
        const double d = digits.toDouble(&ok);
        // The range is tested before the cast, because converting a double that does not fit an
        // int is undefined. The last test refuses fractions: "1.2E1" is 12.0 and gives 12, while
        // "1.25E1" is 12.5 and gives 0.
        ok = ok && d >= 0 && d < 2147483647.0 && d == double(int(d));
        n = ok ? int(d) : 0;
    }
    return ok ? n : 0;
}

// ---------------------------------------------------------------------------

void TOLMItem::AddRef()
{
    FRefCount.fetch_add(1);
}

// For an item attached to a parent, dropping the last reference and unlinking form one step under
// the parent's lock. Code holding that lock therefore cannot meet a linked item whose count has
// already reached zero through this path.
void TOLMItem::Release()
{
    if (FParent && FAttached) {
        {
            QMutexLocker lock(&FParent->Lock());
            // fetch_sub returns the count before the subtraction, so 1 means that this call gave
            // up the last reference.
            if (FRefCount.fetch_sub(1) != 1) return;
            Unlink();
        }
        // Deleting waits until the lock is released, because the destructor of TOLMMailItem takes
        // the same lock.
        delete this;
        return;
    }
    if (FRefCount.fetch_sub(1) == 1) delete this;
}

QString TOLMRecipient::Caption() const
{
    if (EMail.isEmpty()) return Name;
    if (Name.isEmpty()) return EMail;
    return Name + QStringLiteral(" <") + EMail + QLatin1Char('>');
}

POLMRecipient TOLMRecipients::GetItem(int Idx) const
{
    if (Idx < 0 || Idx >= Count()) throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Idx));
    return FItems[size_t(Idx)].get();
}

// A MaxLength of 0 or less means no limit. With "Ann", "Bob", "Carl" and a limit of 7, the text
// reaches "Ann, Bob, " and the loop stops before "Carl"; the trailing separator goes and the cut
// leaves "Ann, Bo". Stopping early spares joining a long list in full.
QString TOLMRecipients::Caption(int MaxLength) const
{
    QString text;
    for (const auto& r : FItems) {
        if (MaxLength > 0 && text.size() > MaxLength) break;
        text += r->Caption() + QStringLiteral(", ");
    }
    if (text.endsWith(QStringLiteral(", "))) text.chop(2);
    if (MaxLength > 0) text.truncate(MaxLength);
    return text;
}

void TOLMRecipients::Append(const QString& EMail, const QString& Name)
{
    // Each recipient has its own allocation, so pointers handed out by GetItem stay valid when the
    // vector grows.
    FItems.push_back(std::make_unique<TOLMRecipient>(TOLMRecipient{EMail, Name}));
}

void TOLMMailRecipients::LoadFromXML(TXmlPullReader& Node)
{
    // The reader must stand on the start tag of the list. The loop ends at the list's end tag,
    // which leaves the caller's loop ready for the next field.
    while (Node.readNextStartElement()) {
        if (Is(Node.name(), "emailAddress"))
            Append(Attr(Node, "OPFContactEmailAddressAddress"), Attr(Node, "OPFContactEmailAddressName"));
        // Needed after a match as well: reading attributes does not move the reader, and without
        // the skip the loop would step into the entry's children.
        Node.skipCurrentElement();
    }
}

void TOLMAttendeeRecipients::LoadFromXML(TXmlPullReader& Node)
{
    while (Node.readNextStartElement()) {
        if (Is(Node.name(), "appointmentAttendee"))
            Append(Attr(Node, "OPFCalendarAttendeeAddress"), Attr(Node, "OPFCalendarAttendeeName"));
        Node.skipCurrentElement();
    }
}

// ---------------------------------------------------------------------------

std::unique_ptr<QIODevice> TOLMAttach::Unpacked() const
{
    // The attachment keeps only its archive path and is looked up anew on each call. Null means
    // that it has no item or parent, that the archive has no such name, or that the name is a
    // directory; damaged data raises EZipError from the zip item.
    if (!Item || !Item->Parent()) return nullptr;
    TOLMZipFile* zip = Item->Parent()->Owner()->Zip();
    const int idx = zip->FindFile(ZipName);
    if (idx < 0) return nullptr;
    return zip->GetItem(idx)->Unpacked(0);
}

TOLMAttaches::TOLMAttaches(TOLMItem* AParent, TXmlPullReader& ANode)
    : FParent(AParent)
{
    while (ANode.readNextStartElement()) {
        if (Is(ANode.name(), "messageAttachment")) {
            auto a = std::make_unique<TOLMAttach>();
            // The path gets the same conversion as TOLMZipItem::FileName, so that FindFile can
            // match the two: "a/b.txt" becomes "a\b.txt".
            a->ZipName = ArchivePathOfZipName(Attr(ANode, "OPFAttachmentURL"));
            a->Name = Attr(ANode, "OPFAttachmentName");
            a->ContentType = Attr(ANode, "OPFAttachmentContentType");
            a->ContentID = Attr(ANode, "OPFAttachmentContentID");
            a->ContentLocation = Attr(ANode, "OPFAttachmentContentLocation");
            a->Item = AParent;
            FItems.push_back(std::move(a));
        }
        ANode.skipCurrentElement();
    }
}

POLMAttach TOLMAttaches::GetAttach(int Idx) const
{
    if (Idx < 0 || Idx >= Count()) throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Idx));
    return FItems[size_t(Idx)].get();
}

// ---------------------------------------------------------------------------

TOLMMailItem::TOLMMailItem(TOLMFolder* AParent, POLMMailItemRequest AReq)
    : TOLMItem(AParent), FReq(AReq)
{
    // All the lists exist from the start, since LoadFromXML uses them without a check; a message
    // without some address element keeps that list empty. FAttaches, in contrast, is created when
    // its element is met.
    for (auto& list : FRecipients) list = std::make_unique<TOLMMailRecipients>();
}

TOLMMailItem::~TOLMMailItem()
{
    if (!FReq) return;
    // The request outlives this item, so its pointer back is cleared under the parent's lock. An
    // item with a request must therefore have a parent.
    QMutexLocker lock(&FParent->Lock());
    FReq->Item = nullptr;
}

void TOLMMailItem::Load()
{
    std::unique_ptr<QIODevice> stream = FReq->Zip->Unpacked(0);
    if (!stream) return;
    stream->seek(0);
    // The reader is much faster over the whole text than over a device.
    TXmlPullReader xml(ReadRest(*stream));
    // The reader knows only line and column, so the message's path in the archive is put in front
    // here. Fields filled before the error keep their values.
    try {
        LoadFromXML(xml);
    } catch (const EOLMItemError& e) {
        throw EOLMItemError(QStringLiteral("Message \"%1\": %2").arg(FReq->Zip->FileName(), e.Message()));
    }
}

void TOLMMailItem::LoadFromXML(TXmlPullReader& Parser)
{
    // Find /emails/email; a file without it is an empty message.
    if (!Parser.readNextStartElement()) {
        // No start element can mean the end of the text or broken XML; hasError tells the two
        // apart, and only broken XML is raised.
        if (Parser.hasError()) RaiseXmlError(Parser, QStringLiteral("the message XML"));
        return;
    }
    if (Parser.name() != QLatin1String("emails")) return;
    bool found = false;
    while (Parser.readNextStartElement()) {
        // The reader stays inside the first matching element, so the fields of that one message
        // are read and later siblings are not.
        if (Parser.name() == QLatin1String("email")) { found = true; break; }
        Parser.skipCurrentElement();
    }
    if (!found) {
        if (Parser.hasError()) RaiseXmlError(Parser, QStringLiteral("the message XML"));
        return;
    }

    while (Parser.readNextStartElement()) {
        // The name is a view into the reader. It is compared before a branch reads on, and must
        // not be used after that.
        const QStringView name = Parser.name();
        if (Is(name, "OPFMessageCopyHTMLBody"))
            FHTMLBody = Text(Parser);
        else if (Is(name, "OPFMessageCopySentTime"))
            FDate = OLMMoment(Text(Parser));
        else if (Is(name, "OPFMessageCopyToAddresses"))
            FRecipients[ortTo]->LoadFromXML(Parser);
        else if (Is(name, "OPFMessageCopyFromAddresses"))
            FRecipients[ortFrom]->LoadFromXML(Parser);
        // Copy and blind-copy recipients and the plain-text body belong to
        // the message as much as its "To" list and HTML body.
        else if (Is(name, "OPFMessageCopyCCAddresses"))
            FRecipients[ortCC]->LoadFromXML(Parser);
        else if (Is(name, "OPFMessageCopyBCCAddresses"))
            FRecipients[ortBCC]->LoadFromXML(Parser);
        else if (Is(name, "OPFMessageCopyBody"))
            FTextBody = Text(Parser);
        else if (Is(name, "OPFMessageCopySubject"))
            FSubject = Text(Parser);
        else if (Is(name, "OPFMessageCopyModDate"))
            FModificationDate = OLMMoment(Text(Parser));
        else if (Is(name, "OPFMessageCopyAttachmentList"))
            FAttaches = std::make_unique<TOLMAttaches>(this, Parser);
        else if (Is(name, "OPFMessageCopyMessageID"))
            FMessageID = Text(Parser).trimmed();
        else if (Is(name, "OPFMessageCopyThreadTopic"))
            FThreadTopic = Text(Parser);
        else if (Is(name, "OPFMessageCopyThreadIndex"))
            FThreadIndex = Text(Parser).trimmed();
        else if (Is(name, "OPFMessageCopyReceivedTime"))
            FReceivedDate = OLMMoment(Text(Parser));
        else
            Parser.skipCurrentElement();
    }
    // Broken XML ends the loop just as the end tag does, so the error has to be asked for
    // afterwards.
    if (Parser.hasError()) RaiseXmlError(Parser, QStringLiteral("the message XML"));
    // The body elements may come in either order, so they are sorted out only once both have been
    // read.
    SortBodies();
}

void TOLMMailItem::SortBodies()
{
    // Exports write an HTML message's document into both body elements, and
    // a plain message's text into both: a text body that is markup is the
    // HTML body, an HTML body that is no markup is the text body.
    if (IsHtmlMarkup(FTextBody)) {
        // With the same document in both, or in the text body alone, it ends up as the HTML body.
        // When the HTML body holds something else it is kept, and the markup in the text body is
        // dropped.
        if (FHTMLBody.isEmpty() || FHTMLBody == FTextBody) FHTMLBody = std::move(FTextBody);
        FTextBody.clear();
    }
    if (!FHTMLBody.isEmpty() && !IsHtmlMarkup(FHTMLBody)) {
        // For a plain "Hello" in both elements the text body already has it, and only the HTML
        // copy is cleared.
        if (FTextBody.isEmpty()) FTextBody = FHTMLBody;
        FHTMLBody.clear();
    }
}

// ---------------------------------------------------------------------------

TOLMXMLItem::~TOLMXMLItem()
{
    if (FRequest) FRequest->Item = nullptr;
}

void TOLMXMLItem::Load(QIODevice* Stream)
{
    if (!Stream || !FRequest || !Stream->seek(FRequest->Pos))
        throw EOLMItemError(QStringLiteral("Cannot reach the item at offset %1").arg(FRequest ? FRequest->Pos : -1));
    // Parsing starts at the item's own start tag in the middle of the file, so the item acts as
    // the root. LoadFromXML stops at its end tag, leaving the items that follow unread.
    TXmlPullReader xml(Stream);
    LoadFromXML(xml);
    if (xml.hasError())
        RaiseXmlError(xml, QStringLiteral("the item at offset %1 of \"%2\"").arg(FRequest->Pos).arg(FParent->Path()));
}

// EMails and Types grow together, so one index serves both. The first address becomes the default,
// and each later one added with bDefault takes its place.
void TOLMContactEMails::Add(const QString& EMail, bool bDefault, int Type)
{
    EMails.append(EMail);
    Types.append(Type);
    if (bDefault || EMails.size() == 1) Default = int(EMails.size()) - 1;
}

QString TOLMContactAddress::Address() const
{
    QStringList parts;
    // Empty parts leave no stray separator: a country "France" and a city "Paris" alone give
    // "France, Paris".
    for (const QString* p : {&Country, &Zip, &State, &City, &Street})
        if (!p->isEmpty()) parts.append(*p);
    return parts.join(QStringLiteral(", "));
}

namespace {
// An address list of a contact: exports give each address as the attribute
// of a child element; a list that holds its address as plain text is read too.
void ReadEMails(TXmlPullReader& Xml, TOLMContactEMails& EMails)
{
    QString Loose;
    // Counts the elements open below the list. The list's own start tag was read by the caller, so
    // its end tag is the one met at depth 0.
    int Depth = 0;
    // Input that breaks off ends the loop without adding the loose text; TOLMXMLItem::Load reports
    // the error.
    while (!Xml.atEnd()) {
        switch (Xml.readNext()) {
        case TXmlPullReader::StartElement: {
            ++Depth;
            const TXmlPullReader::Attributes& Attributes = Xml.attributes();
            const QString A = Attributes.value(QLatin1String("OPFContactEmailAddressAddress")).toString().trimmed();
            // The kind is a number, written as exports write numbers ("1E0").
            bool Known = false;
            const double Type = Attributes.value(QLatin1String("OPFContactEmailAddressType")).toDouble(&Known);
            // "1E0" is stored as 1; a missing, unreadable or out-of-range kind becomes -1. The
            // range test also keeps the cast to int defined.
            if (!A.isEmpty()) EMails.Add(A, false, Known && Type >= 0 && Type < 16 ? int(Type) : -1);
            break;
        }
        case TXmlPullReader::EndElement:
            // The depth is compared before it is lowered: a child's end tag takes it from 1 to 0
            // and reading goes on, while the list's end tag finds 0 and finishes.
            if (Depth-- == 0) {
                if (!Loose.trimmed().isEmpty()) EMails.Add(Loose.trimmed(), false);
                return;
            }
            break;
        case TXmlPullReader::Characters:
            // The text can arrive in several pieces, so it is collected and trimmed at the end.
            // Text inside child elements is left out.
            if (Depth == 0) Loose += Xml.text();
            break;
        default: break;
        }
    }
}
} // namespace

QByteArray TOLMContactItem::Picture() const
{
    // The picture is held as Base64 text and decoded on each call, so loading a contact does not
    // pay for it. Line breaks in the text are skipped by the decoder.
    return FPictureData.isEmpty() ? QByteArray() : QByteArray::fromBase64(FPictureData);
}

void TOLMContactItem::LoadFromXML(TXmlPullReader& Parser)
{
    // Another root element leaves the contact empty without an error; broken XML is noticed by
    // TOLMXMLItem::Load after the return.
    if (!Parser.readNextStartElement() || !Is(Parser.name(), "contact")) return;
    // A repeated plain field keeps its last value, whereas phones, faxes and mail addresses add up
    // in the order of the XML.
    while (Parser.readNextStartElement()) {
        const QStringView n = Parser.name();
        if (Is(n, "OPFContactCopyDisplayName")) FDisplayName = Text(Parser);
        else if (Is(n, "OPFContactCopyFirstName")) FFirstName = Text(Parser);
        else if (Is(n, "OPFContactCopyLastName")) FLastName = Text(Parser);
        else if (Is(n, "OPFContactCopyNotes")) FNotes = Text(Parser);
        else if (Is(n, "OPFContactCopyCellPhone")) FCellPhone.Add(Text(Parser));
        else if (Is(n, "OPFContactCopyHomeCity")) FHome.City = Text(Parser);
        else if (Is(n, "OPFContactCopyHomeCountry")) FHome.Country = Text(Parser);
        else if (Is(n, "OPFContactCopyHomeState")) FHome.State = Text(Parser);
        else if (Is(n, "OPFContactCopyHomeStreetAddress")) FHome.Street = Text(Parser);
        else if (Is(n, "OPFContactCopyHomeZip")) FHome.Zip = Text(Parser);
        else if (Is(n, "OPFContactCopyHomeWebPage")) FHome.WebPage = Text(Parser);
        else if (Is(n, "OPFContactCopyHomePhone") || Is(n, "OPFContactCopyHomePhone2")) FHome.Phone.Add(Text(Parser));
        else if (Is(n, "OPFContactCopyBusinessCompany")) FBusiness.Person.Company = Text(Parser);
        else if (Is(n, "OPFContactCopyBusinessTitle")) FBusiness.Person.Title = Text(Parser);
        else if (Is(n, "OPFContactCopyBusinessDepartment")) FBusiness.Person.Department = Text(Parser);
        else if (Is(n, "OPFContactCopyBusinessOffice")) FBusiness.Person.Office = Text(Parser);
        else if (Is(n, "OPFContactCopyBusinessCity")) FBusiness.Address.City = Text(Parser);
        else if (Is(n, "OPFContactCopyBusinessCountry")) FBusiness.Address.Country = Text(Parser);
        else if (Is(n, "OPFContactCopyBusinessState")) FBusiness.Address.State = Text(Parser);
        else if (Is(n, "OPFContactCopyBusinessStreetAddress")) FBusiness.Address.Street = Text(Parser);
        else if (Is(n, "OPFContactCopyBusinessZip")) FBusiness.Address.Zip = Text(Parser);
        else if (Is(n, "OPFContactCopyBusinessPhone") || Is(n, "OPFContactCopyBusinessPhone2"))
            FBusiness.Address.Phone.Add(Text(Parser));
        else if (Is(n, "OPFContactCopyBusinessFax")) FBusiness.Address.Fax.Add(Text(Parser));
        else if (Is(n, "OPFContactCopyBirthday")) FBirthday = OLMDate(Text(Parser));
        else if (Is(n, "OPFContactAddPicture")) FPictureData = Text(Parser).toLatin1();
        else if (Is(n, "OPFContactCopyEmailAddressList") || Is(n, "OPFContactCopyEmailAddressList1")
                 || Is(n, "OPFContactCopyEmailAddressList2"))
            ReadEMails(Parser, FEMail);
        else Parser.skipCurrentElement(); // the IM address list among them is not read
    }
}

TOLMCalendarItem::TOLMCalendarItem(TOLMFolder* AParent, POLMItemRequest ARequest)
    : TOLMXMLItem(AParent, ARequest), FAttendee(std::make_unique<TOLMAttendeeRecipients>())
{
}

void TOLMCalendarItem::LoadFromXML(TXmlPullReader& Parser)
{
    if (!Parser.readNextStartElement() || !Is(Parser.name(), "appointment")) return;
    // Start, end and modification times stay UTC moments, while the dismiss time is turned into
    // local time. A start, end or modification time that cannot be read becomes a null moment and
    // does not stop the loading.
    while (Parser.readNextStartElement()) {
        const QStringView n = Parser.name();
        if (Is(n, "OPFCalendarEventCopyAttendeeList")) FAttendee->LoadFromXML(Parser);
        else if (Is(n, "OPFCalendarEventCopyDescription")) FDescription = Text(Parser);
        else if (Is(n, "OPFCalendarEventCopyDismissTime")) FDismissTime = OLMDateTime(Text(Parser));
        else if (Is(n, "OPFCalendarEventCopyEndTime")) FEndTime = OLMMoment(Text(Parser));
        else if (Is(n, "OPFCalendarEventCopyLocation")) FLocation = Text(Parser);
        else if (Is(n, "OPFCalendarEventCopyModDate")) FModificationDate = OLMMoment(Text(Parser));
        else if (Is(n, "OPFCalendarEventCopyOrganizer")) FOrganizer = Text(Parser);
        else if (Is(n, "OPFCalendarEventCopyStartTime")) FStartTime = OLMMoment(Text(Parser));
        else if (Is(n, "OPFCalendarEventCopySummary")) FSummary = Text(Parser);
        else if (Is(n, "OPFCalendarEventCopyTimeZone")) FTimeZone = Text(Parser);
        else if (Is(n, "OPFCalendarEventGetTimeZoneICSData")) FTimeZoneICSData = Text(Parser);
        else Parser.skipCurrentElement();
    }
}
