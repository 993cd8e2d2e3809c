// The XML form of a contact's e-mail, phone and address lists:
// <webdavcollection><emails><email><emailaddress>...</email></emails></webdavcollection>

#include "Converter/Mail/vCard.h"

#include "Common/xToken.h"
#include "Converter/Mail/ContentLine.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <functional>

namespace {

// Gives words that TypeOf turns back into the same value. The return after the switch serves
// ftOther and also a value outside the enumeration.
QString TypeText(TvFieldType t)
{
    switch (t) {
    case ftHome: return QStringLiteral("HOME");
    case ftWork: return QStringLiteral("WORK");
    case ftOther: break;
    }
    return QStringLiteral("OTHER");
}

// Looks for the words in upper case, as TypeText writes them, anywhere in the text. Unknown or
// empty text becomes ftOther and raises nothing, unlike BoolOf.
TvFieldType TypeOf(const QString& text)
{
    if (text.contains(QLatin1String("HOME"))) return ftHome;
    if (text.contains(QLatin1String("WORK"))) return ftWork;
    return ftOther;
}

// BoolOf reads "-1" back as true because it takes any integer other than 0 for true.
QString BoolText(bool b) { return b ? QStringLiteral("-1") : QStringLiteral("0"); }

// "0" is false, any other integer true, and the words True and False.
bool BoolOf(const QString& text)
{
    const QString t = text.trimmed();
    bool ok = false;
    // Empty text is no integer and matches neither word, so an empty element such as <preferred/>
    // ends in the exception below.
    const qlonglong n = t.toLongLong(&ok);
    if (ok) return n != 0;
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
    throw EvCardXmlError(QStringLiteral("'%1' is not a valid boolean value").arg(text));
}

// The document with one list element; Entries writes the entries into it.
QString Document(const QString& list, const std::function<void(QXmlStreamWriter&)>& Entries)
{
    QString xml;
    QXmlStreamWriter w(&xml);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("webdavcollection"));
    w.writeStartElement(list);
    // Entries runs while the list element is open and must close each element it opens, because
    // the two writeEndElement calls after it close whatever is innermost at that point.
    Entries(w);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return xml;
}

// Calls Field (name, text) for every child of every entry element under
// every list element of the root. Raises EvCardXmlError on text that does
// not parse, before any entry is read.
void ReadEntries(const QString& XmlData, const QString& list, const QString& entry,
                 const std::function<void()>& NewEntry,
                 const std::function<void(const QString&, const QString&)>& Field)
{
    {
        // The reader reports an error when it reaches it, not in advance, so one full pass is made
        // first; otherwise the entries ahead of a broken tag would already have been added.
        QXmlStreamReader check(XmlData);
        while (!check.atEnd()) check.readNext();
        if (check.hasError())
            throw EvCardXmlError(QStringLiteral("XML error at line %1: %2").arg(check.lineNumber()).arg(check.errorString()));
    }
    QXmlStreamReader r(XmlData);
    // The root may have any name; the list and entry names below it are compared exactly.
    if (!r.readNextStartElement()) return; // the root
    while (r.readNextStartElement()) {
        // readNextStartElement returns false at the end tag of the current element, which is how
        // each nested loop ends with its parent. A foreign element must be skipped whole, or the
        // loop would go on inside it and take its end tag for that of the parent.
        if (r.name() != list) { r.skipCurrentElement(); continue; }
        while (r.readNextStartElement()) {
            if (r.name() != entry) { r.skipCurrentElement(); continue; }
            // Has to come before the fields: the Field functions of the callers write through a
            // pointer that NewEntry sets.
            NewEntry();
            while (r.readNextStartElement()) {
                // Copied first, since r.name() refers to the reader's current token and
                // readElementText moves on to the end tag. Text of nested elements is included,
                // where the default would be an error.
                const QString name = r.name().toString();
                Field(name, r.readElementText(QXmlStreamReader::IncludeChildElements));
            }
        }
    }
}

// The position of a name is the bit number in PhoneType, for writing and for reading, so a new
// flag needs its name at the matching place. The order is the same as in the word list of
// PhoneTypesOf.
const char* const kPhoneFlags[] = {"istext", "isvoice", "isfax", "iscell", "isvideo", "ispager", "istextphone"};

} // namespace

// Entries are written in list order. An empty collection still gives a document, with an "emails"
// element that has no children.
QString TvEmailCollection::ToXml() const
{
    return Document(QStringLiteral("emails"), [&](QXmlStreamWriter& w) {
        for (int i = 0; i < Count(); ++i) {
            const TvEmail& e = *GetEmail(i);
            w.writeStartElement(QStringLiteral("email"));
            WriteXmlTextElement(w, QStringLiteral("emailaddress"), e.EmailAddress);
            WriteXmlTextElement(w, QStringLiteral("emailtype"), TypeText(e.EmailType));
            WriteXmlTextElement(w, QStringLiteral("preferred"), BoolText(e.Preferred));
            w.writeEndElement();
        }
    });
}

// Replaces the whole list. Clear comes first, so empty text or XML that does not parse leaves the
// collection empty; a bad boolean raises in the middle of reading and leaves the entries added so
// far.
void TvEmailCollection::LoadFromXml(const QString& XmlData)
{
    Clear();
    if (XmlData.isEmpty()) return;
    TvEmail* e = nullptr;
    // e points to the entry being filled; the first function moves it on at each "email" element,
    // and the second stores one child into it. Children with other names are ignored.
    ReadEntries(XmlData, QStringLiteral("emails"), QStringLiteral("email"), [&] { e = Add(); },
                [&](const QString& name, const QString& text) {
                    if (name == QLatin1String("emailaddress")) e->EmailAddress = text;
                    else if (name == QLatin1String("emailtype")) e->EmailType = TypeOf(text);
                    else if (name == QLatin1String("preferred")) e->Preferred = BoolOf(text);
                });
}

QString TvPhoneCollection::ToXml() const
{
    return Document(QStringLiteral("phones"), [&](QXmlStreamWriter& w) {
        for (int i = 0; i < Count(); ++i) {
            const TvPhone& p = *GetItem(i);
            w.writeStartElement(QStringLiteral("phone"));
            WriteXmlTextElement(w, QStringLiteral("phonenumber"), p.PhoneNumber);
            WriteXmlTextElement(w, QStringLiteral("preferred"), BoolText(p.Preferred));
            WriteXmlTextElement(w, QStringLiteral("fieldtype"), TypeText(p.FieldType));
            // Each flag gets its own element, also when it is not set: a phone with just bit 3 set
            // has "iscell" at -1 and the other six at 0.
            for (size_t k = 0; k < p.PhoneType.size(); ++k)
                WriteXmlTextElement(w, QLatin1String(kPhoneFlags[k]), BoolText(p.PhoneType.test(k)));
            w.writeEndElement();
        }
    });
}

// Flags are set but not taken back, so this relies on Add giving an entry without flags. BoolOf
// runs after the name has matched, so text in an unknown element cannot raise.
void TvPhoneCollection::LoadFromXml(const QString& XmlData)
{
    Clear();
    if (XmlData.isEmpty()) return;
    TvPhone* p = nullptr;
    ReadEntries(XmlData, QStringLiteral("phones"), QStringLiteral("phone"), [&] { p = Add(); },
                [&](const QString& name, const QString& text) {
                    if (name == QLatin1String("phonenumber")) p->PhoneNumber = text;
                    else if (name == QLatin1String("preferred")) p->Preferred = BoolOf(text);
                    else if (name == QLatin1String("fieldtype")) p->FieldType = TypeOf(text);
                    else
                        for (size_t k = 0; k < p->PhoneType.size(); ++k)
                            if (name == QLatin1String(kPhoneFlags[k]) && BoolOf(text)) p->PhoneType.set(k);
                });
}

QString TvAddressCollection::ToXml() const
{
    return Document(QStringLiteral("addresses"), [&](QXmlStreamWriter& w) {
        for (int i = 0; i < Count(); ++i) {
            const TvAddress& a = *GetItem(i);
            QString label;
            // Each line gets its own CR LF, the last one too: the lines "A" and "B" become
            // "A\r\nB\r\n". LoadFromXml cuts the text into lines again with SplitLines.
            for (const QString& line : a.MailingLabel) label += line + QLatin1String("\r\n");
            w.writeStartElement(QStringLiteral("address"));
            WriteXmlTextElement(w, QStringLiteral("street"), a.Street);
            WriteXmlTextElement(w, QStringLiteral("country"), a.Country);
            WriteXmlTextElement(w, QStringLiteral("number"), a.Number);
            WriteXmlTextElement(w, QStringLiteral("postcode"), a.PostCode);
            WriteXmlTextElement(w, QStringLiteral("city"), a.City);
            WriteXmlTextElement(w, QStringLiteral("region"), a.Region);
            WriteXmlTextElement(w, QStringLiteral("addresstype"), TypeText(a.AddressType));
            WriteXmlTextElement(w, QStringLiteral("mailinglabel"), label);
            WriteXmlTextElement(w, QStringLiteral("preferred"), BoolText(a.Preferred));
            // Written too, so that the form keeps every field.
            WriteXmlTextElement(w, QStringLiteral("pobox"), a.POBox);
            w.writeEndElement();
        }
    });
}

// Children are matched by name, so their order does not matter. A missing one leaves the field as
// Add made it, and a repeated one overwrites the earlier value, except in the way MailingLabel is
// split into lines first.
void TvAddressCollection::LoadFromXml(const QString& XmlData)
{
    Clear();
    if (XmlData.isEmpty()) return;
    TvAddress* a = nullptr;
    ReadEntries(XmlData, QStringLiteral("addresses"), QStringLiteral("address"), [&] { a = Add(); },
                [&](const QString& name, const QString& text) {
                    if (name == QLatin1String("street")) a->Street = text;
                    else if (name == QLatin1String("country")) a->Country = text;
                    else if (name == QLatin1String("number")) a->Number = text;
                    else if (name == QLatin1String("postcode")) a->PostCode = text;
                    else if (name == QLatin1String("city")) a->City = text;
                    else if (name == QLatin1String("region")) a->Region = text;
                    else if (name == QLatin1String("pobox")) a->POBox = text;
                    else if (name == QLatin1String("addresstype")) a->AddressType = TypeOf(text);
                    else if (name == QLatin1String("preferred")) a->Preferred = BoolOf(text);
                    else if (name == QLatin1String("mailinglabel")) {
                        a->MailingLabel = ContentLine::SplitLines(text);
                    }
                });
}
