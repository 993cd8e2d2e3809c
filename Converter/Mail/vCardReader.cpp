// Reading vCard text back into contacts: line by line, leniently; what is
// not recognised is ignored.

#include "Converter/Mail/vCard.h"

#include "Converter/Mail/ContentLine.h"

#include "Converter/Mail/vCardBase64.h"
#include "Platform/Mime/MimeCharset.h"

#include <QFile>

namespace {

using ContentLine::FindColon;
using ContentLine::FindUnescaped;
using ContentLine::TrimControls;

// Backslash escapes undone: \\, \, and \; give the character, \n and \N a
// line break.
QString Unescape(const QString& s, QChar LineBreak = u'\n')
{
    return ContentLine::Unescape(s, QString(LineBreak));
}

// The text split at unescaped semicolons, each piece unescaped.
QStringList SplitComponents(const QString& s)
{
    return ContentLine::SplitEscaped(s, u';', QStringLiteral("\n"));
}

// The text after the line's first ":" outside double quotes (the whole line
// when it has none).
QString AfterColon(const QString& line)
{
    const qsizetype colon = FindColon(line);
    return colon < 0 ? line : line.mid(colon + 1);
}

// The value of a line: after the first ":", up to an unescaped ";", without
// enclosing double quotes, unescaped and trimmed.
QString LineValue(const QString& line)
{
    QString text = AfterColon(line);
    // The cut has to come before unescaping: once "\;" has become ";", an escaped semicolon could
    // no longer be told from a separator.
    const qsizetype semi = FindUnescaped(text, u';');
    if (semi >= 0) text.truncate(semi);
    text = TrimControls(text);
    // The length test keeps a single quote character from counting as both the opening and the
    // closing one.
    if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"')) text = text.mid(1, text.size() - 2);
    return TrimControls(Unescape(text));
}

// The parameters of a line: between the first ";" and the first ":"; the
// text before the ":" without a ";"; empty when the ":" comes first.
QString LineParams(const QString& line)
{
    const qsizetype colon = FindColon(line);
    const qsizetype semi = line.indexOf(u';');
    if (semi < 0) return colon < 0 ? line : line.left(colon);
    // In "NOTE:a;b" the semicolon belongs to the value, so the line has no parameters;
    // "TEL;HOME;VOICE:123" gives "HOME;VOICE".
    if (colon >= 0 && colon < semi) return {};
    return colon < 0 ? line.mid(semi + 1) : line.mid(semi + 1, colon - semi - 1);
}

// The search is case-sensitive, so the caller passes text already in upper case. HOME wins when
// both words occur, and text with neither word is ftOther.
TvFieldType FieldTypeOf(const QString& upper)
{
    if (upper.contains(QLatin1String("HOME"))) return ftHome;
    if (upper.contains(QLatin1String("WORK"))) return ftWork;
    return ftOther;
}

TvPhoneTypes PhoneTypesOf(const QString& upper)
{
    // The position of a word is the number of the bit it sets, so the order must stay that of
    // TvPhoneTypes, and the list needs an entry for each bit. Several bits can be set at once:
    // "TYPE=VOICE,CELL" sets bits 1 and 3.
    static const char* const words[] = {"TEXT", "VOICE", "FAX", "CELL", "VIDEO", "PAGER", "TEXTPHONE"};
    TvPhoneTypes types;
    for (size_t i = 0; i < types.size(); ++i)
        if (upper.contains(QLatin1String(words[i]))) types.set(i);
    return types;
}

// The leading decimal digits of the text after an optional sign; 0 when none.
int LeadingInt(const QString& s)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s.at(i) == u'+' || s.at(i) == u'-')) negative = s.at(i++) == u'-';
    int v = 0;
    // isDigit also accepts digits of other scripts; the limit of 128 keeps to ASCII, where
    // subtracting '0' gives the digit's value. Field passes in four characters at most, which
    // keeps v small.
    for (; i < s.size() && s.at(i).isDigit() && s.at(i).unicode() < 128; ++i) v = v * 10 + (s.at(i).unicode() - '0');
    return negative ? -v : v;
}

// Characters From..To (counted from 1) read as a number.
int Field(const QString& s, int From, int To)
{
    // Field("20240305", 5, 6) takes "03" and gives 3. A start beyond the end of the text gives an
    // empty piece, so a missing field reads as 0.
    return LeadingInt(s.mid(From - 1, To - From + 1));
}

// A date of fields that form no date is skipped (0).
TDateTime BirthdayOf(const QString& value)
{
    // The hyphens shift the columns: "1985-04-12" has its month at 6-7 and its day at 9-10,
    // "19850412" at 5-6 and 7-8.
    const bool hyphens = value.contains(u'-');
    return hyphens ? DateTimeUtil::EncodeDate(Field(value, 1, 4), Field(value, 6, 7), Field(value, 9, 10))
                   : DateTimeUtil::EncodeDate(Field(value, 1, 4), Field(value, 5, 6), Field(value, 7, 8));
}

// A revision time as local time: one written with "Z" or an offset after
// its time is that moment; one without is taken as local time already.
TDateTime RevisionOf(const QString& value)
{
    int y, mo, d, h, mi, s;
    qsizetype end;
    // "2024-03-05T..." or "20240305T...": an offset may hold a "-" too.
    if (value.indexOf(u'-') == 4) {
        // In "2024-03-05T14:30:00Z" the hour stands at 12-13, the minute at 15-16 and the second
        // at 18-19, counted from 1. Index 19, counted from 0, is then the first character after
        // the seconds, here the "Z".
        y = Field(value, 1, 4); mo = Field(value, 6, 7); d = Field(value, 9, 10);
        h = Field(value, 12, 13); mi = Field(value, 15, 16); s = Field(value, 18, 19);
        end = 19;
    } else {
        y = Field(value, 1, 4); mo = Field(value, 5, 6); d = Field(value, 7, 8);
        // Without separators, "20240305T143000Z" has its hour at 10-11 and its seconds at 14-15,
        // so the suffix begins at index 15.
        h = Field(value, 10, 11); mi = Field(value, 12, 13); s = Field(value, 14, 15);
        end = 15;
    }
    const TDateTime date = DateTimeUtil::EncodeDate(y, mo, d);
    // The lower bounds are needed because LeadingInt accepts a sign, so a field can come out
    // negative. A value with just a date passes: its missing time fields read as 0, which is
    // midnight.
    if (date == 0 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) return 0;
    // Fractions of a second are passed over.
    if (end < value.size() && (value.at(end) == u'.' || value.at(end) == u','))
        for (++end; end < value.size() && value.at(end).isDigit();) ++end;
    return DateTimeUtil::LocalOf(date + DateTimeUtil::EncodeTime(h, mi, s), ContentLine::ZoneOfSuffix(value.mid(end)));
}

// A list from comma text: items separated by commas, double-quoted items
// unquoted (inner doubled quotes halved).
QStringList FromCommaText(const QString& s)
{
    // For the text a, "b,c" this gives the items a and b,c. Two commas in a row give an empty item
    // between them, while a comma at the very end adds nothing. Text between a closing quote and
    // the next comma is dropped.
    QStringList items;
    qsizetype i = 0;
    while (i < s.size()) {
        while (i < s.size() && s.at(i).unicode() <= 32) ++i;
        if (i >= s.size()) break;
        QString item;
        if (s.at(i) == u'"') {
            ++i;
            while (i < s.size()) {
                if (s.at(i) == u'"') {
                    // A doubled quote stands for one quote inside the item; a single one ends the
                    // item.
                    if (i + 1 < s.size() && s.at(i + 1) == u'"') { item += u'"'; i += 2; continue; }
                    ++i;
                    break;
                }
                item += s.at(i++);
            }
            while (i < s.size() && s.at(i) != u',') ++i;
        } else {
            const qsizetype start = i;
            while (i < s.size() && s.at(i) != u',') ++i;
            item = TrimControls(s.mid(start, i - start));
        }
        items << Unescape(item);
        if (i < s.size()) ++i; // the comma
    }
    return items;
}

bool ReadDouble(const QString& s, double& out)
{
    bool ok = false;
    out = TrimControls(s).toDouble(&ok);
    return ok;
}

// A quoted-printable line with its value decoded: in the charset it names,
// else as UTF-8 when the bytes are, else in the legacy code page.
QString DecodeQuotedPrintableLine(const QString& line)
{
    const qsizetype colon = FindColon(line);
    if (colon < 0) return line;
    const QString header = line.left(colon);
    // The header goes back in front unchanged, so that the caller can still read the property name
    // and parameters from the decoded line.
    return header + u':' + ContentLine::DecodeQuotedPrintable(header, line.mid(colon + 1));
}

// Tells where a PHOTO value that runs over several lines continues: pmData adds to PhotoStr, pmURL
// to PhotoURL, pmNone to neither. Properties such as EMAIL and TEL set it back to pmNone, as their
// text would otherwise be joined to the photo.
enum TPhotoMode { pmNone, pmData, pmURL };

// The remaining text of a parameter after Key ("TYPE="), up to the next ";".
QString ParamAfter(const QString& params, const QString& key)
{
    // The search runs on an upper-case copy, so Key must be in upper case, but the value is cut
    // from params itself and keeps its case: "type=Chat;x-user=ann" with "TYPE=" gives "Chat".
    const qsizetype at = params.toUpper().indexOf(key);
    if (at < 0) return {};
    QString v = params.mid(at + key.size());
    const qsizetype semi = FindUnescaped(v, u';');
    if (semi >= 0) v.truncate(semi);
    if (v.size() >= 2 && v.startsWith(u'"') && v.endsWith(u'"')) v = v.mid(1, v.size() - 2);
    return v;
}

void ReadNames(TvContact& c, const QString& text)
{
    // The order is last name, first name, middle name. Fewer than two components leave the contact
    // as it was, and the middle name is taken from four components up: "Doe;Jane;Ann;Dr." sets all
    // three names.
    const QStringList p = SplitComponents(text);
    if (p.size() < 2) return;
    c.LastName = p.at(0);
    c.FirstName = p.at(1);
    if (p.size() >= 4) c.MiddleName = p.at(2);
}

} // namespace

void TvCard::LoadFromFile(const QString& FileName)
{
    // The list is emptied before the file is opened, so when InsertFromFile raises EFOpenError the
    // earlier contacts are already gone.
    FvContacts.Clear();
    InsertFromFile(FileName);
}

void TvCard::LoadFromStream(QIODevice& Stream)
{
    FvContacts.Clear();
    InsertFromStream(Stream);
}

// Adds to the contacts already in the list. When the file does not open, the exception comes
// before the list is touched.
void TvCard::InsertFromFile(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
    InsertFromStream(file);
}

// Appends the stream's contacts to the list. Each line runs through the whole chain of property
// tests, not just up to the first match. Three variables carry state from line to line: c is the
// contact between BEGIN:VCARD and END:VCARD, and null outside, where lines are ignored; address is
// the ADR entry waiting for its LABEL line; photo says whether a line continues a picture.
void TvCard::InsertFromStream(QIODevice& Stream)
{
    const QStringList lines = MimeCharset::DecodeLines(Stream.readAll());
    // Marks where the new contacts begin, so that the closing loop leaves the photos of earlier
    // ones alone.
    const int before = FvContacts.Count();
    TvContact* c = nullptr;
    TvAddress* address = nullptr;
    TPhotoMode photo = pmNone;

    for (QString line : lines) {
        // Decoding comes first because upper, compact and the parameters used by the tests below
        // are all taken from the decoded line.
        if (LineParams(line).contains(QLatin1String("QUOTED-PRINTABLE"), Qt::CaseInsensitive)) {
            line = DecodeQuotedPrintableLine(line);
        } else {
            line = ContentLine::DecodeSimpleQP(line);
        }
        const QString upper = line.toUpper();
        const auto starts = [&](const char* name) { return upper.startsWith(QLatin1String(name)); };
        // Blanks are taken out for the BEGIN and END tests alone, so that "BEGIN: VCARD" opens a
        // contact too.
        QString compact = upper;
        compact.remove(u' ');

        if (compact.startsWith(QLatin1String("BEGIN:VCARD"))) c = FvContacts.Add();
        if (compact.startsWith(QLatin1String("END:VCARD"))) {
            c = nullptr;
            photo = pmNone;
        }
        if (c) {
            const QString params = LineParams(line);
            const QString uparams = params.toUpper();
            if (starts("VERSION")) {
                // GEO, ADR and LABEL are read according to this version, so it has to be known
                // before those lines come. A VERSION line naming neither 3.0 nor 4.0 counts as
                // 2.1.
                c->vCardVersion = line.contains(QLatin1String("3.0")) ? vv30
                                : line.contains(QLatin1String("4.0")) ? vv40 : vv21;
                photo = pmNone;
            }
            if (starts("UID:")) {
                QString id = line.mid(4);
                // Cuts through the last colon: "urn:uuid:1234" leaves "1234".
                for (qsizetype colon; (colon = id.indexOf(u':')) >= 0;) id.remove(0, colon + 1);
                c->ID = id;
                photo = pmNone;
            }
            if (starts("PRODID:")) c->ProdID = line.mid(7);
            if (starts("N;")) {
                // For "N;CHARSET=UTF-8:Doe;Jane" the parameters up to the colon go and "Doe;Jane"
                // is left for ReadNames.
                QString rest = line.mid(2);
                const qsizetype colon = rest.indexOf(u':');
                if (colon >= 0) rest.remove(0, colon + 1);
                ReadNames(*c, rest);
            }
            if (starts("N:")) ReadNames(*c, line.mid(2));
            // Handles the properties that hold a single text. The test is for a prefix, so a name
            // passed without ":" also matches a line with parameters, such as
            // "TITLE;LANGUAGE=en:".
            const auto text = [&](const char* name, QString& field) {
                if (!starts(name)) return;
                field = LineValue(line);
                photo = pmNone;
            };
            text("FN:", c->FullName);
            text("NICKNAME", c->NickName);
            text("ORG", c->Company);
            text("TITLE", c->JobTitle);
            text("ROLE", c->Profession);
            text("SOURCE", c->Source);
            text("SORT-STRING", c->SortString);
            text("TZ", c->TimeZone);
            if (starts("BDAY")) {
                c->BirthDay = BirthdayOf(LineValue(line));
                photo = pmNone;
            }
            if (starts("CATEGORIES")) {
                // LineValue would not do here: it cuts at a semicolon, and from "a,b","c" it would
                // strip the first and last quote, which FromCommaText needs to keep the comma
                // inside its item.
                c->Categories = FromCommaText(TrimControls(AfterColon(line)));
                photo = pmNone;
            }
            if (starts("GEO")) {
                // The value keeps its ";": it separates the two numbers.
                QString value = TrimControls(AfterColon(line));
                // Version 4.0 writes "geo:48.2,16.3", the others "48.2;16.3".
                const QChar sep = c->vCardVersion == vv40 ? u',' : u';';
                if (c->vCardVersion == vv40 && value.startsWith(QLatin1String("geo:"), Qt::CaseInsensitive))
                    value.remove(0, 4);
                const qsizetype at = value.indexOf(sep);
                double lat, lon;
                // Both numbers must parse before either is stored, so a broken value leaves the
                // location untouched. The section call stops at the next separator:
                // "48.2,16.3,180" gives 48.2 and 16.3.
                if (at >= 0 && ReadDouble(value.left(at), lat) &&
                    ReadDouble(value.mid(at + 1).section(sep, 0, 0), lon)) {
                    c->GeoLocation.Latitude = lat;
                    c->GeoLocation.Longitude = lon;
                }
                photo = pmNone;
            }
            if (starts("NOTE")) {
                // Follows the steps of LineValue, except that enclosing quotes stay and an escaped
                // line break becomes a carriage return before the text is split into lines.
                QString value = AfterColon(line);
                const qsizetype semi = FindUnescaped(value, u';');
                if (semi >= 0) value.truncate(semi);
                value = Unescape(TrimControls(value), u'\r');
                c->Note = ContentLine::SplitLines(value);
                photo = pmNone;
            }
            if (starts("REV")) {
                c->Updated = RevisionOf(LineValue(line));
                photo = pmNone;
            }
            if (starts("EMAIL")) {
                TvEmail* e = c->Emails.Add();
                // The word alone decides, so both "TYPE=PREF" and "PREF=1" mark the entry as
                // preferred.
                e->Preferred = uparams.contains(QLatin1String("PREF"));
                e->EmailType = FieldTypeOf(uparams);
                e->EmailAddress = LineValue(line);
                photo = pmNone;
            }
            if (starts("TEL")) {
                TvPhone* p = c->PhoneNumbers.Add();
                p->PhoneNumber = LineValue(line);
                p->Preferred = uparams.contains(QLatin1String("PREF"));
                p->PhoneType = PhoneTypesOf(uparams);
                p->FieldType = FieldTypeOf(uparams);
                photo = pmNone;
            }
            // The second test finds an address behind a group name, such as
            // "item1.ADR;TYPE=HOME:".
            if (starts("ADR") || upper.contains(QLatin1String(".ADR;"))) {
                address = c->Addresses.Add();
                address->Preferred = uparams.contains(QLatin1String("PREF"));
                address->AddressType = FieldTypeOf(uparams);
                // Version 4.0 carries the label as a parameter of ADR; the other versions have a
                // LABEL line of their own, handled further down.
                const qsizetype label = uparams.indexOf(QLatin1String("LABEL"));
                if (c->vCardVersion == vv40 && label >= 0) {
                    // Six characters are skipped for "LABEL=". The position was found in the
                    // upper-case copy, but the text is cut from params to keep its case.
                    QString l = params.mid(label + 6);
                    l.remove(u'"');
                    l.replace(QLatin1String("\\n"), QLatin1String("\r"));
                    address->MailingLabel = ContentLine::SplitLines(l);
                }
                const QStringList parts = SplitComponents(AfterColon(line));
                // Parts are assigned by position, so the order of this table is that of the value:
                // ";;5 High St;Leeds;;LS1;UK" fills Street, City, PostCode and Country and leaves
                // the other three empty. Missing parts leave their fields alone, and parts after
                // the seventh are ignored.
                QString* fields[] = {&address->POBox, &address->Number, &address->Street, &address->City,
                                     &address->Region, &address->PostCode, &address->Country};
                for (int i = 0; i < 7 && i < parts.size(); ++i) *fields[i] = parts.at(i);
                photo = pmNone;
            }
            if (starts("X-SOCIALPROFILE")) {
                TvSocialItem* s = c->SocialProfile.Add();
                if (uparams.contains(QLatin1String("TYPE="))) s->Service = ParamAfter(params, QStringLiteral("TYPE="));
                if (uparams.contains(QLatin1String("X-USER="))) s->User = ParamAfter(params, QStringLiteral("X-USER="));
                s->URI = AfterColon(line);
                photo = pmNone;
            }
            if (starts("LABEL") && address && c->vCardVersion != vv40) {
                const QString value = TrimControls(AfterColon(line));
                // An empty LABEL still gives the address one (empty) label line.
                address->MailingLabel = value.isEmpty() ? QStringList{value} : ContentLine::SplitLines(value);
                // An address takes one LABEL line; a further one finds no address and is ignored
                // until another ADR line comes.
                address = nullptr;
                photo = pmNone;
            }
            text("URL", c->WebsiteURL);
            if (starts("PHOTO")) {
                if (uparams.contains(QLatin1String("JPEG"))) c->PhotoType = TvImageType::itJPEG;
                else if (uparams.contains(QLatin1String("GIF"))) c->PhotoType = TvImageType::itGIF;
                else if (uparams.contains(QLatin1String("PNG"))) c->PhotoType = TvImageType::itPNG;
                // The text searched for is the end of "VALUE=URI:" and eight characters long, so
                // uri + 8 is the place right after the colon.
                const qsizetype uri = upper.indexOf(QLatin1String("LUE=URI:"));
                if (uri >= 0) {
                    c->PhotoEncoding = feExternalURL;
                    c->PhotoURL = line.mid(uri + 8);
                    photo = pmURL;
                } else {
                    c->PhotoEncoding = feInternalBase64;
                    // Just the mode is set here; the same line then reaches the pmData test below,
                    // which takes the first piece of data from it.
                    c->PhotoStr.clear();
                    photo = pmData;
                }
            }
            // The PHOTO line itself has a colon, so the address just stored from it is not added a
            // second time.
            if (photo == pmURL && !line.contains(u':')) c->PhotoURL += line.trimmed();
            if (photo == pmData) {
                const qsizetype colon = line.indexOf(u':');
                // On the PHOTO line the data starts after the colon; a line without a colon is
                // added whole. Trimming matters because DecodeBase64Str stops at the first blank.
                c->PhotoStr += (colon < 0 ? line : line.mid(colon + 1)).trimmed();
            }
        }
    }

    // Pictures are decoded after the last line, when the text in PhotoStr is complete.
    for (int i = before; i < FvContacts.Count(); ++i) {
        TvContact& contact = *FvContacts.GetvContact(i);
        contact.Photo.Clear();
        if (contact.PhotoStr.isEmpty()) continue;
        const QByteArray bytes = DecodeBase64Str(MimeCharset::EncodeLegacy(contact.PhotoStr));
        if (bytes.isEmpty()) continue;
        // The bytes decide the kind of picture, not the PhotoType taken from the parameters. When
        // no class is found, Photo stays cleared and PhotoStr keeps its text.
        const TGraphicClass cls = TvPicture::GraphicClassOf(bytes);
        if (cls != gcNone) contact.Photo.SetGraphic(cls, bytes);
    }
}
