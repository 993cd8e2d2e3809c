/*
 * Turns the contacts of a TvCard into vCard text and stores that text in a stream, a file or a
 * string. ContactToText builds one card line by line; the three multi-card savers and the
 * single-contact SaveToFile all go through it and differ only in the line end they add and how
 * they report failure. TCardWriter holds the card's version and supplies the pieces whose form
 * depends on it, on top of the small escaping and encoding helpers. The Assign methods copy the
 * model field by field. Writing is not free of side effects: it refreshes the contact's PhotoStr
 * whenever Photo holds a picture.
 */
#include "Converter/Mail/vCard.h"

#include "Converter/Mail/vCardBase64.h"

#include <QBuffer>
#include <QFileDevice>
#include "Common/xFileUtil.h"

#include <cmath>

// ---------------------------------------------------------------------------
// Model

void TvPicture::SetGraphic(TGraphicClass Class, const QByteArray& Data)
{
    // Class and data are kept in step: empty data forces gcNone, and gcNone drops the data, so a
    // picture never has a class without bytes or bytes without a class.
    FClass = Data.isEmpty() ? gcNone : Class;
    FData = FClass == gcNone ? QByteArray() : Data;
}

void TvPicture::Clear()
{
    FClass = gcNone;
    FData.clear();
}

// Tests run in order and the first match decides. A file starting with "II" or "MM" that lacks the
// TIFF number 42 ends as gcNone at once and is not tried against the later signatures.
TGraphicClass TvPicture::GraphicClassOf(const QByteArray& b)
{
    // The furthest read is the four bytes at offset 40 for " EMF", so with 44 bytes present no
    // index below can run past the end.
    if (b.size() < 44) return gcNone;
    const auto u = [&](int i) { return quint8(b.at(i)); };
    // The first four bytes as a little-endian number: 01 00 00 00 gives 1. The top byte is widened
    // to unsigned first, because shifting a value of 128 or more by 24 would not fit a signed int.
    const quint32 le32 = u(0) | (u(1) << 8) | (u(2) << 16) | (quint32(u(3)) << 24);
    if (b.startsWith("II")) return (u(2) | (u(3) << 8)) == 42 ? gcTIFF : gcNone;
    if (b.startsWith("BM")) return gcBitmap;
    if (b.startsWith("MM")) return u(2) == 0 && u(3) == 0x2A ? gcTIFF : gcNone;
    if (u(0) == 0xFF && u(1) == 0xD8) return gcJPEG;
    if (b.startsWith(QByteArray("\x89PNG\r\n\x1A\n", 8))) return gcPNG;
    if (le32 == 0x9AC6CDD7u) return gcMetafile;
    if (le32 == 1 && b.mid(40, 4) == " EMF") return gcMetafile;
    if (b.startsWith("GIF")) return gcGIF;
    // Looks at bytes 2 and 3 alone, the least specific test here, so it has to stay behind the
    // longer signatures.
    if ((u(2) | (u(3) << 8)) == 1) return gcIcon;
    return gcNone;
}

// Copies field by field. TvCollection's Assign and Set rely on this, so a field added to the class
// but not here would silently be lost whenever a list or contact is copied. The same holds for the
// other Assign methods below.
void TvAddress::Assign(const TvAddress& s)
{
    POBox = s.POBox;
    Number = s.Number;
    Street = s.Street;
    City = s.City;
    Region = s.Region;
    PostCode = s.PostCode;
    Country = s.Country;
    AddressType = s.AddressType;
    MailingLabel = s.MailingLabel;
    Preferred = s.Preferred;
}

void TvPhone::Assign(const TvPhone& s)
{
    PhoneNumber = s.PhoneNumber;
    PhoneType = s.PhoneType;
    FieldType = s.FieldType;
    Preferred = s.Preferred;
}

void TvEmail::Assign(const TvEmail& s)
{
    EmailAddress = s.EmailAddress;
    EmailType = s.EmailType;
    Preferred = s.Preferred;
}

void TvSocialItem::Assign(const TvSocialItem& s)
{
    URI = s.URI;
    Service = s.Service;
    User = s.User;
}

// Each collection stores this contact as its owner pointer. Since collections cannot be copied, a
// contact cannot be either, and Assign is the way to duplicate one.
TvContact::TvContact()
    : Emails(this), PhoneNumbers(this), Addresses(this), SocialProfile(this)
{
}

void TvContact::Assign(const TvContact& s)
{
    if (&s == this) return;
    ID = s.ID;
    FirstName = s.FirstName;
    LastName = s.LastName;
    MiddleName = s.MiddleName;
    NamePrefix = s.NamePrefix;
    NameSuffix = s.NameSuffix;
    FullName = s.FullName;
    NickName = s.NickName;
    Company = s.Company;
    JobTitle = s.JobTitle;
    BirthDay = s.BirthDay;
    Profession = s.Profession;
    WebsiteURL = s.WebsiteURL;
    // The collections clear themselves and create new items, so pointers to this contact's old
    // e-mails, phones or addresses are dangling afterwards.
    Emails.Assign(s.Emails);
    PhoneNumbers.Assign(s.PhoneNumbers);
    Addresses.Assign(s.Addresses);
    vCardVersion = s.vCardVersion;
    Categories = s.Categories;
    GeoLocation.Assign(s.GeoLocation);
    Note = s.Note;
    Updated = s.Updated;
    Source = s.Source;
    Photo.Assign(s.Photo);
    PhotoURL = s.PhotoURL;
    PhotoEncoding = s.PhotoEncoding;
    PhotoType = s.PhotoType;
    ProdID = s.ProdID;
    SocialProfile.Assign(s.SocialProfile);
    SortString = s.SortString;
    TimeZone = s.TimeZone;
}

void TvContact::SetPhoto(const TvPicture* Value)
{
    if (!Value) {
        Photo.Clear();
        return;
    }
    Photo.Assign(*Value);
    switch (Value->GraphicClass()) {
    case gcJPEG: PhotoType = TvImageType::itJPEG; break;
    case gcGIF: PhotoType = TvImageType::itGIF; break;
    case gcPNG: PhotoType = TvImageType::itPNG; break;
    default: break;
    }
}

// Covers finished lines only; text passed to Write is missing until a WriteLn ends its line.
QString TFileStringList::Text() const
{
    QString s;
    for (const QString& line : Lines) s += line + QLatin1String("\r\n");
    return s;
}

// ---------------------------------------------------------------------------
// Writer

namespace {

const QLatin1String LF("\n");
const QLatin1String CRLF("\r\n");

bool IsLineBreak(QChar c) { return c == u'\r' || c == u'\n'; }

// Text with every CR LF, CR or LF replaced by Replacement.
QString ReplaceLineBreaks(const QString& s, const QString& Replacement)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (!IsLineBreak(c)) { out += c; continue; }
        // A CR LF pair counts as one break, so "a", CR, LF, "b" with a blank as replacement gives
        // "a b", not two blanks.
        if (c == u'\r' && i + 1 < s.size() && s.at(i + 1) == u'\n') ++i;
        out += Replacement;
    }
    return out;
}

// A text value of a 3.0 or 4.0 card: backslash, comma, semicolon and line
// breaks escaped so that the value can neither split nor end its line.
QString EscapeText(const QString& s)
{
    // One pass over the source, so the backslashes added here are not escaped again. "a;b" becomes
    // "a\;b", and a line break becomes the two characters "\n".
    QString out;
    out.reserve(s.size() + 8);
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == u'\\' || c == u',' || c == u';') {
            out += u'\\';
            out += c;
        } else if (IsLineBreak(c)) {
            if (c == u'\r' && i + 1 < s.size() && s.at(i + 1) == u'\n') ++i;
            out += QLatin1String("\\n");
        } else {
            out += c;
        }
    }
    return out;
}

// A component of a compound 2.1 value (N, ADR, ORG): its semicolons escaped.
QString EscapeComponent21(const QString& s)
{
    // Line breaks and other characters may stay, since ValueForm passes the joined result through
    // QPValue, which encodes them.
    QString out = s;
    return out.replace(u';', QLatin1String("\\;"));
}

// Quoted-printable, no soft line breaks, of the UTF-8 bytes of the text.
QString QuotedPrintable(const QString& s)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    for (char ch : s.toUtf8()) {
        // The cast to unsigned matters: where char is signed, a UTF-8 byte above 127 would be
        // negative, and the shift would index outside hex. "é" is C3 A9 and comes out as "=C3=A9";
        // "=" itself becomes "=3D".
        const quint8 b = quint8(ch);
        if (b < 32 || b == '=' || b > 126) {
            out += u'=';
            out += QLatin1Char(hex[b >> 4]);
            out += QLatin1Char(hex[b & 15]);
        } else {
            out += QLatin1Char(char(b));
        }
    }
    return out;
}

// The parameters and value of a quoted-printable property of a 2.1 card.
// A value of more than ASCII names its charset, so that every reader gets
// the characters back (a card without one is read in a legacy code page).
QString QPValue(const QString& s)
{
    bool Ascii = true;
    for (QChar c : s)
        if (c.unicode() > 126) { Ascii = false; break; }
    return (Ascii ? QStringLiteral(";ENCODING=QUOTED-PRINTABLE:") : QStringLiteral(";CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:"))
           + QuotedPrintable(s);
}

// A parameter value: no line breaks or double quotes, and quoted when it
// holds a character that would end the parameter.
QString ParamValue(const QString& s)
{
    // Double quotes are removed before the outer pair is added, so the value cannot close its own
    // quoting: a"b:c becomes "ab:c" with the quotes around it.
    QString v = ReplaceLineBreaks(s, QStringLiteral(" "));
    v.remove(u'"');
    if (v.contains(u';') || v.contains(u':') || v.contains(u','))
        v = u'"' + v + u'"';
    return v;
}

// The comma text of a list: items joined by ","; an item holding a blank, a
// control character, a double quote or a comma is quoted.
QString CommaText(const QStringList& list)
{
    QStringList items;
    for (const QString& item : list) {
        bool quote = false;
        for (QChar c : item)
            if (c.unicode() <= 32 || c == u'"' || c == u',') { quote = true; break; }
        if (quote) {
            QString q = item;
            // Quotes inside a quoted item are doubled, so say "hi" is written as "say ""hi""".
            items << u'"' + q.replace(QLatin1String("\""), QLatin1String("\"\"")) + u'"';
        } else {
            items << item;
        }
    }
    return items.join(u',');
}

// A list of nothing but empty strings counts as no text, so the caller leaves the whole property
// out.
bool HasText(const QStringList& list)
{
    for (const QString& s : list)
        if (!s.isEmpty()) return true;
    return false;
}

// The shortest text of up to 15 significant digits, scientific only below
// 0.00001 (or from 1E15 on), with a full stop whatever the locale.
QString FloatText(double v)
{
    if (v == 0) return QStringLiteral("0");
    const double a = std::fabs(v);
    // This format turns scientific from 0.00001 downwards and at 1E15, so both cases in which it
    // shows an exponent need a look below.
    QString s = QString::number(v, 'g', 15);
    const qsizetype e = s.indexOf(u'e');
    if (e < 0) return s;
    const int exponent = s.mid(e + 1).toInt();
    if (a >= 1e-5 && a < 1e15) {
        // 14 minus the exponent keeps 15 significant digits: 0.00001 has exponent -5, gets 19
        // decimals, and is trimmed back to "0.00001". A value just under 1E15 may round up to
        // exponent 15, where qMax keeps the decimals from going negative.
        s = QString::number(v, 'f', qMax(0, 14 - exponent));
        // Zeros are chopped only behind a decimal point; without this check 1000000000000000 would
        // shrink to 1.
        if (s.contains(u'.')) {
            while (s.endsWith(u'0')) s.chop(1);
            if (s.endsWith(u'.')) s.chop(1);
        }
        return s;
    }
    // Rebuilds the exponent without plus sign or leading zeros: "2.5e-07" becomes "2.5E-7" and
    // "1e+15" becomes "1E15".
    return s.left(e) + QStringLiteral("E") + (exponent < 0 ? QStringLiteral("-") : QString()) +
           QString::number(std::abs(exponent));
}

QString BirthdayText(TDateTime d)
{
    return DateTimeUtil::ToQDateTime(d).date().toString(QStringLiteral("yyyyMMdd"));
}

// The conversion comes before the split into date and time, so the day can change: 00:30 on 5
// March 2024 at two hours east of UTC gives 2024-03-04T22:30:00Z.
QString RevisionText(TDateTime d)
{
    // The "Z" says UTC: the local time is written as that moment in UTC.
    const QDateTime dt = DateTimeUtil::ToQDateTime(d).toUTC();
    return QString::number(dt.date().year()) + dt.date().toString(QStringLiteral("-MM-dd")) +
           dt.time().toString(QStringLiteral("'T'HH:mm:ss")) + u'Z';
}

QString ImageWord(TvImageType t)
{
    switch (t) {
    case TvImageType::itGIF: return QStringLiteral("GIF");
    case TvImageType::itPNG: return QStringLiteral("PNG");
    case TvImageType::itJPEG: break;
    }
    return QStringLiteral("JPEG");
}

// Builds the version-dependent parts of a property line. ContactToText replaces vvNone by vv30
// before creating one, so the tests for vv21 here split 2.1 from 3.0 and 4.0 alone.
class TCardWriter {
public:
    explicit TCardWriter(TvCardVersion v) : V(v) {}

    // ":" and the value, or the quoted-printable form in a 2.1 card. The
    // components are escaped one by one and joined by ";".
    QString ValueForm(const QStringList& components) const
    {
        QStringList escaped;
        for (const QString& c : components)
            escaped << (V == vv21 ? EscapeComponent21(c) : EscapeText(c));
        // Joining after escaping leaves the separators bare, so a reader can tell them from
        // semicolons in the data. Empty components keep their place: Doe and Jane as the first two
        // of five give "Doe;Jane;;;". Quoted-printable does not touch semicolons, so this
        // structure survives in a 2.1 card.
        const QString x = escaped.join(u';');
        if (V == vv21) {
            if (!x.isEmpty()) return QPValue(x);
            return QStringLiteral(":");
        }
        return u':' + x;
    }
    // For a value that is a single text. In 2.1 its semicolons are not escaped, so a value that
    // must not split at them has to go through the list form above.
    QString ValueForm(const QString& x) const
    {
        if (V == vv21) {
            if (!x.isEmpty()) return QPValue(x);
            return QStringLiteral(":");
        }
        return u':' + EscapeText(x);
    }
    // A value written as it is, but never across a line end.
    QString Plain(const QString& x) const
    {
        return V == vv21 ? ReplaceLineBreaks(x, QStringLiteral(" ")) : EscapeText(x);
    }
    QString Pref(bool preferred) const
    {
        if (!preferred) return {};
        return V == vv21 ? QStringLiteral(";PREF") : QStringLiteral(";TYPE=PREF");
    }
    QString FieldType(TvFieldType t) const
    {
        const QString separator = V == vv21 ? QStringLiteral(";") : QStringLiteral(";TYPE=");
        switch (t) {
        case ftHome: return separator + QStringLiteral("HOME");
        case ftWork: return separator + QStringLiteral("WORK");
        case ftOther: break;
        }
        // No type word says "other": such an entry carries no type.
        return {};
    }
    QString PhoneTypes(const TvPhoneTypes& types) const
    {
        // Indexed by bit number, so the words must follow the order of TvPhoneType, with one word
        // for each of its seven bits.
        static const char* const words[] = {"TEXT", "VOICE", "FAX", "CELL", "VIDEO", "PAGER", "TEXTPHONE"};
        QStringList list;
        for (size_t i = 0; i < types.size(); ++i)
            if (types.test(i)) list << QLatin1String(words[i]);
        if (list.isEmpty()) return {};
        // 2.1 knows parameters only as words of their own: "VOICE,CELL"
        // would be one word no reader knows.
        if (V == vv21) return u';' + list.join(u';');
        // Voice and cell together give ";TYPE=VOICE,CELL" here and ";VOICE;CELL" in a 2.1 card.
        return QStringLiteral(";TYPE=") + list.join(u',');
    }

    TvCardVersion V;
};

// Every line, the last one too, ends in CR LF, which the quoted-printable step turns into
// "=0D=0A": the lines A and B become "A=0D=0AB=0D=0A".
QString LabelLines(const QStringList& lines)
{
    QString text;
    for (const QString& l : lines) text += l + CRLF;
    return text;
}

} // namespace

TvCard::TvCard(TObject* AOwner) : FvContacts(this), FOwner(AOwner) {}

QString TvCard::ContactToText(TvContact& c) const
{
    // A card without a version is written like a 3.0 card.
    const TvCardVersion v = c.vCardVersion == vvNone ? vv30 : c.vCardVersion;
    const TCardWriter w(v);
    QString t;
    t += QLatin1String("BEGIN:VCARD") + LF;
    // Tests the contact's own version, not v: a vvNone contact is formatted as 3.0 but gets no
    // VERSION line.
    if (c.vCardVersion == vv21) t += QLatin1String("VERSION:2.1") + LF;
    else if (c.vCardVersion == vv30) t += QLatin1String("VERSION:3.0") + LF;
    else if (c.vCardVersion == vv40) t += QLatin1String("VERSION:4.0") + LF;

    t += u'N';
    // A 4.0 card carries the sort text as a parameter of N; the older versions get a property of
    // their own further down.
    if (v == vv40 && !c.SortString.isEmpty()) t += QLatin1String(";SORT-STRING=") + ParamValue(c.SortString);
    t += w.ValueForm(QStringList{c.LastName, c.FirstName, c.MiddleName, c.NamePrefix, c.NameSuffix}) + LF;

    // A FullName of blanks counts as missing and is replaced by first and last name. The trimming
    // serves the test only; a FullName that is used is written untrimmed.
    const QString fullName = c.FullName.trimmed().isEmpty() ? c.FirstName + u' ' + c.LastName : c.FullName;
    t += QLatin1String("FN") + w.ValueForm(fullName) + LF;

    // Leaves out the property when the value is empty. The name may bring parameters along, as
    // "URL;WORK" does, since ValueForm appends its own parameters or the colon after it.
    const auto optional = [&](const char* name, const QString& value) {
        if (!value.isEmpty()) t += QLatin1String(name) + w.ValueForm(value) + LF;
    };
    optional("UID", c.ID);
    optional("NICKNAME", c.NickName);
    // Passed as a list of one so that a semicolon in the company name is escaped in 2.1 too; "A;B"
    // would otherwise read as two components.
    if (!c.Company.isEmpty()) t += QLatin1String("ORG") + w.ValueForm(QStringList{c.Company}) + LF;
    optional("TITLE", c.JobTitle);
    optional("ROLE", c.Profession);
    optional("URL;WORK", c.WebsiteURL);
    optional("SOURCE", c.Source);
    if (!c.TimeZone.isEmpty()) t += QLatin1String("TZ:") + w.Plain(c.TimeZone) + LF;
    if (c.BirthDay != 0) t += QLatin1String("BDAY:") + BirthdayText(c.BirthDay) + LF;
    // A contact without a revision time gets the current one, so saving it twice can give
    // different text. Updated itself is not changed.
    t += QLatin1String("REV:") + RevisionText(c.Updated != 0 ? c.Updated : DateTimeUtil::Now()) + LF;
    // This is the ProdID of the TvCard, not the one the contact holds.
    if (!ProdID.isEmpty()) t += QLatin1String("PRODID:") + w.Plain(ProdID) + LF;

    if (HasText(c.Categories)) {
        if (v == vv21) {
            t += QLatin1String("CATEGORIES") + QPValue(CommaText(c.Categories)) + LF;
        } else {
            QStringList items;
            // CommaText quotes a line break but leaves it in the item, so breaks have to be
            // replaced before the call to keep the property on one line.
            for (const QString& item : c.Categories) items << ReplaceLineBreaks(item, QStringLiteral("\\n"));
            t += QLatin1String("CATEGORIES:") + CommaText(items) + LF;
        }
    }

    if (HasText(c.Note)) {
        if (v == vv21) {
            t += QLatin1String("NOTE") + QPValue(LabelLines(c.Note)) + LF;
        } else {
            t += QLatin1String("NOTE:");
            // Each line ends in an escaped break, the last included: the lines a and b give
            // "a\nb\n" on one physical line.
            for (const QString& line : c.Note) t += EscapeText(line) + QLatin1String("\\n");
            t += LF;
        }
    }

    if (c.GeoLocation.Latitude != 0 && c.GeoLocation.Longitude != 0) {
        // Latitude 52.5 and longitude 13.4 give "GEO:geo:52.5,13.4" in a 4.0 card and
        // "GEO:52.5;13.4" in the others.
        t += QLatin1String("GEO:");
        if (v == vv40) t += QLatin1String("geo:");
        t += FloatText(c.GeoLocation.Latitude) + (v == vv40 ? u',' : u';') + FloatText(c.GeoLocation.Longitude) + LF;
    }

    if (v != vv40) {
        // The fallback is the stored FullName, not the name put together for FN, so with both
        // texts empty no sort line is written.
        const QString sort = c.SortString.isEmpty() ? c.FullName : c.SortString;
        if (!sort.isEmpty()) t += QLatin1String("SORT-STRING") + w.ValueForm(sort) + LF;
    }

    for (int i = 0; i < c.Addresses.Count(); ++i) {
        const TvAddress& a = *c.Addresses.GetItem(i);
        t += QLatin1String("ADR") + w.Pref(a.Preferred) + w.FieldType(a.AddressType);
        const bool hasLabel = HasText(a.MailingLabel);
        if (v == vv40 && hasLabel) {
            t += QLatin1String(";LABEL=\"");
            for (const QString& line : a.MailingLabel) {
                // The label stands between double quotes, so a double quote in it would end it
                // early and is written as a single quote; line breaks become "\n" for the same
                // line to hold.
                QString l = ReplaceLineBreaks(line, QStringLiteral("\\n"));
                t += l.replace(u'"', u'\'') + QLatin1String("\\n");
            }
            t += u'"';
        }
        // The components are told apart by position alone, so their order must stay and empty ones
        // must not be dropped.
        t += w.ValueForm(QStringList{a.POBox, a.Number, a.Street, a.City, a.Region, a.PostCode, a.Country}) + LF;
        // Before 4.0 the label is a line of its own straight after its ADR, with the label's line
        // ends inside the encoded value.
        if (v != vv40 && hasLabel)
            t += QLatin1String("LABEL") + (v == vv21 ? QPValue(LabelLines(a.MailingLabel))
                                                   : QStringLiteral(";ENCODING=QUOTED-PRINTABLE:") + QuotedPrintable(LabelLines(a.MailingLabel)))
                 + LF;
    }

    // A preferred work cell phone gives "TEL;TYPE=CELL;TYPE=WORK;TYPE=PREF:" in a 3.0 card and
    // "TEL;CELL;WORK;PREF:" in a 2.1 card.
    for (int i = 0; i < c.PhoneNumbers.Count(); ++i) {
        const TvPhone& p = *c.PhoneNumbers.GetItem(i);
        // Work or home, as addresses and e-mail addresses say it.
        t += QLatin1String("TEL") + w.PhoneTypes(p.PhoneType) + w.FieldType(p.FieldType) + w.Pref(p.Preferred) + u':' +
             w.Plain(p.PhoneNumber) + LF;
    }

    for (int i = 0; i < c.Emails.Count(); ++i) {
        const TvEmail& e = *c.Emails.GetEmail(i);
        t += (v == vv21 ? QLatin1String("EMAIL;INTERNET") : QLatin1String("EMAIL;TYPE=INTERNET")) + w.Pref(e.Preferred) +
             w.FieldType(e.EmailType) + u':' + w.Plain(e.EmailAddress) + LF;
    }

    for (int i = 0; i < c.SocialProfile.Count(); ++i) {
        // Written alike in all versions. The URI is not escaped, since backslashes before its
        // commas or semicolons would alter it; only line breaks are taken out.
        const TvSocialItem& s = *c.SocialProfile.GetItem(i);
        t += QLatin1String("X-SOCIALPROFILE;type=") + ParamValue(s.Service) + QLatin1String(";x-user=") +
             ParamValue(s.User) + u':' + ReplaceLineBreaks(s.URI, QString()) + LF;
    }

    // This is why the contact is not const. Latin-1 maps each byte to the one character of the
    // same value, so the binary data passes through QString without loss. Without a picture,
    // PhotoStr stays as it is and is written if it holds text.
    if (!c.Photo.IsEmpty()) c.PhotoStr = EncodeBase64Str(QString::fromLatin1(c.Photo.Data()));
    if (!c.PhotoStr.isEmpty()) {
        // Photo text read from elsewhere may hold line breaks; they go.
        const QString photo = ReplaceLineBreaks(c.PhotoStr, QString());
        const QString word = ImageWord(c.PhotoType);
        if (c.PhotoEncoding == feInternalBase64) {
            if (v == vv30) t += QLatin1String("PHOTO;ENCODING=b;TYPE=") + word + u':';
            else t += QLatin1String("PHOTO;ENCODING=BASE64;TYPE=") + word + u':';
            t += CRLF;
            // Folded lines: the leading blank marks a continuation, and with 74 characters of data
            // each line is at most 75 long. A text of 100 characters gives pieces of 74 and 26.
            for (qsizetype i = 0; i < photo.size(); i += 74) t += u' ' + photo.mid(i, 74) + CRLF;
        } else {
            if (v == vv21) t += QLatin1String("PHOTO;") + word;
            else if (v == vv30) t += QLatin1String("PHOTO;TYPE=") + word;
            else t += QLatin1String("PHOTO;MEDIATYPE=image/") + word.toLower();
            t += u':' + photo + LF;
        }
    }

    // No line end here, because the callers add their own: CR LF for streams and files, LF for
    // SaveToString.
    t += QLatin1String("END:VCARD");
    return t;
}

void TvCard::SaveToStream(QIODevice& Stream)
{
    // Only files and buffers are emptied and rewound; another kind of device is written from where
    // it stands.
    if (auto* file = qobject_cast<QFileDevice*>(&Stream)) {
        if (file->size() != 0 && !file->resize(0))
            throw EInOutError(QStringLiteral("Cannot empty the stream: ") + file->errorString());
        file->seek(0);
    } else if (auto* buffer = qobject_cast<QBuffer*>(&Stream)) {
        buffer->buffer().clear();
        // Clearing the bytes does not reset the position, so it is set to 0 for the text to begin
        // at the first byte.
        buffer->seek(0);
    }
    TFileStringList list;
    for (int i = 0; i < FvContacts.Count(); ++i) list.WriteLn(ContactToText(*FvContacts.GetvContact(i)));
    const QByteArray bytes = list.Text().toUtf8();
    // The whole text goes out in one call, so a short count shows a partial write as well as an
    // error, which returns -1.
    if (Stream.write(bytes) != bytes.size())
        throw EInOutError(QStringLiteral("Write error: ") + Stream.errorString());
}

void TvCard::SaveToFile(const QString& FileName)
{
    TOutputFile file(FileName);
    if (!file.Open())
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, file.errorString()));
    // An exception from here leaves the function before Commit, so an incomplete text is not
    // committed.
    SaveToStream(file);
    if (!file.Commit())
        throw EOutputWriteError(QStringLiteral("Cannot write file \"%1\". %2").arg(FileName, file.errorString()));
}

bool TvCard::SaveToFile(const QString& FileName, TvContact& vContact, QString* Error) const
{
    TOutputFile file(FileName);
    // The system code page is UTF-8.
    const QByteArray bytes = (ContactToText(vContact) + CRLF).toUtf8();
    // The order matters: Commit is reached only once every byte was accepted, and any failing step
    // falls through to the error text.
    if (file.Open() && file.write(bytes) == bytes.size() && file.Commit()) return true;
    if (Error) *Error = file.errorString();
    return false;
}

QString TvCard::SaveToString()
{
    QString s;
    // The LF follows each card, but the folded lines of an embedded photo keep their CR LF, so the
    // string can hold both kinds of line end.
    for (int i = 0; i < FvContacts.Count(); ++i) s += ContactToText(*FvContacts.GetvContact(i)) + LF;
    return s;
}
