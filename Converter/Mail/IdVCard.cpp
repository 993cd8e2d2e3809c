/*
 * Reads one vCard from text lines into the fields of TIdVCard. ReadFromStrings first copies the
 * card's lines to RawForm, then walks them with a content line reader, undoes quoted-printable,
 * splits name, parameters and value, and hands the value to the branch for its property. The
 * helpers above it turn ISO 8601 text into day counts, where 0 stands for no date, and parameter
 * words into attribute bits. The reader moves forward only, so each property must take its
 * continuation lines before the next one is read.
 */
#include "Converter/Mail/IdVCard.h"

#include "Converter/Mail/ContentLine.h"
#include "Converter/Mail/vCard.h"

#include "Platform/Mime/MimeCharset.h"

#include <QRegularExpression>

namespace {

bool EqualsCaseless(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// Backslash escapes of 3.0 and 4.0 text undone; \n gives CR LF.
QString Unescape(const QString& s)
{
    return ContentLine::Unescape(s, QStringLiteral("\r\n"));
}

// Splits only where sep is not escaped, so a semicolon written as "\;" stays inside its piece.
QStringList SplitUnescaped(const QString& s, QChar sep)
{
    return ContentLine::SplitEscaped(s, sep, QStringLiteral("\r\n"));
}

// Parameters of the 3.0 form TYPE=a,b count as the bare words a and b.
QStringList TypeWords(const QStringList& params)
{
    // "TYPE=HOME" becomes "HOME". Other parameters pass unchanged and simply match no word in the
    // tables below.
    QStringList words;
    for (const QString& p : params)
        words << (p.startsWith(QLatin1String("TYPE="), Qt::CaseInsensitive) ? p.mid(5) : p);
    return words;
}

int LeadingInt(const QString& s, bool& ok)
{
    // The whole trimmed text has to be a number: "12" gives 12, while "12a" gives 0 and clears ok.
    const QString t = s.trimmed();
    return t.toInt(&ok);
}

// ---- ISO 8601 forms

struct TDateFields { int Year = 0, Month = 0, Day = 0; };

bool MatchDate(const QString& s, TDateFields& d)
{
    // The position of a pattern selects the case in the switch below, so the two must be changed
    // together. Missing parts become 1, and a missing year becomes 0: "2024-05" gives 2024, 5, 1
    // and "--0415" gives 0, 4, 15.
    static const QRegularExpression forms[] = {
        QRegularExpression(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$")),
        QRegularExpression(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$")),
        QRegularExpression(QStringLiteral("^(\\d{4})-(\\d{2})$")),
        QRegularExpression(QStringLiteral("^(\\d{4})$")),
        QRegularExpression(QStringLiteral("^--(\\d{2})-(\\d{2})$")),
        QRegularExpression(QStringLiteral("^--(\\d{2})(\\d{2})$")),
        QRegularExpression(QStringLiteral("^---(\\d{2})$")),
        QRegularExpression(QStringLiteral("^--(\\d{2})$")),
    };
    for (int i = 0; i < 8; ++i) {
        const QRegularExpressionMatch m = forms[i].match(s);
        if (!m.hasMatch()) continue;
        const auto n = [&](int g) { return m.captured(g).toInt(); };
        switch (i) {
        case 0: case 1: d = {n(1), n(2), n(3)}; break;
        case 2: d = {n(1), n(2), 1}; break;
        case 3: d = {n(1), 1, 1}; break;
        case 4: case 5: d = {0, n(1), n(2)}; break;
        case 6: d = {0, 1, n(1)}; break;
        case 7: d = {0, n(1), 1}; break;
        }
        return true;
    }
    return false;
}

bool MatchTime(const QString& s, TIdISO8601TimeComps& t)
{
    // Each form: its pattern and the units it gives (h, m, s).
    struct TForm { const char* Pattern; bool H, M, S; };
    // A leading "-" stands for each larger unit left out: "-3015" is minute 30, second 15, and
    // "--15" is second 15. The flags must agree with the number of groups in the pattern, since
    // the captures are counted off by them.
    static const TForm forms[] = {
        {"(\\d{2}):(\\d{2}):(\\d{2})", true, true, true}, {"(\\d{2})(\\d{2})(\\d{2})", true, true, true},
        {"(\\d{2}):(\\d{2})", true, true, false},           {"(\\d{2})(\\d{2})", true, true, false},
        {"(\\d{2})", true, false, false},                    {"-(\\d{2}):(\\d{2})", false, true, true},
        {"-(\\d{2})(\\d{2})", false, true, true},           {"--(\\d{2})", false, false, true},
        {"-(\\d{2})", false, true, false},
    };
    // Adds two groups after the units, the fraction and the zone. Both may be absent, and then
    // they are captured as empty text.
    static const QString tail = QStringLiteral("(?:[.,](\\d{1,9}))?(Z|[+-]\\d{2}(?::?\\d{2})?)?$");
    for (const TForm& f : forms) {
        const QRegularExpression re(u'^' + QLatin1String(f.Pattern) + tail);
        const QRegularExpressionMatch m = re.match(s);
        if (!m.hasMatch()) continue;
        int g = 1;
        t = {};
        if (f.H) t.Hour = quint16(m.captured(g++).toInt());
        if (f.M) t.Min = quint16(m.captured(g++).toInt());
        if (f.S) t.Sec = quint16(m.captured(g++).toInt());
        const QString fraction = m.captured(g++);
        // The fraction belongs to the smallest unit written: "12.5" is 12:30, "12:30.5" is
        // 12:30:30 and "12:30:15.25" has 250 milliseconds. Further digits are cut off, not
        // rounded.
        if (!fraction.isEmpty()) {
            const double part = (QLatin1String("0.") + fraction).toDouble();
            if (f.S) t.MSec = quint16(int(part * 1000));
            else if (f.M) t.Sec = quint16(int(part * 60));
            else t.Min = quint16(int(part * 60));
        }
        // By now g points at the zone group. The zone is kept as text and does not change the
        // hour.
        t.UTCOffset = m.captured(g);
        return true;
    }
    return false;
}

// Date and time fields as a day count; 0 when they form no date or time.
TDateTime Encode(const TDateFields* d, const TIdISO8601TimeComps* t)
{
    TDateTime result = 0;
    // A null pointer means that the part was not given, so a time alone is encoded as a fraction
    // of a day.
    if (d && (d->Year || d->Month || d->Day)) {
        // A date without a year (or an impossible one) is no date.
        if (d->Year == 0) return 0;
        result = DateTimeUtil::EncodeDate(d->Year, d->Month, d->Day);
        // 0 is the failure value but also the day count of 30 December 1899, so that one date is
        // let through.
        if (result == 0 && !(d->Year == 1899 && d->Month == 12 && d->Day == 30)) return 0;
    }
    if (t && (t->Hour || t->Min || t->Sec || t->MSec)) {
        // One field out of range voids the whole value, date included: "2024-05-01T25:00" gives 0.
        // Midnight does not enter this block and leaves the bare date.
        if (t->Hour > 23 || t->Min > 59 || t->Sec > 59 || t->MSec > 999) return 0;
        result += DateTimeUtil::EncodeTime(t->Hour, t->Min, t->Sec, t->MSec);
    }
    return result;
}

// A date and a time after "T"; Offset, when given, receives the zone
// written after the time ("Z", "+01:00"; empty when none).
TDateTime Timestamp(const QString& s, QString* Offset)
{
    const qsizetype tpos = s.indexOf(u'T');
    // Needs something before the "T"; without a "T", or with one in front, there is no full
    // timestamp.
    if (tpos <= 0) return 0;
    TDateFields d;
    TIdISO8601TimeComps t;
    if (!MatchDate(s.left(tpos), d) || !MatchTime(s.mid(tpos + 1), t)) return 0;
    // Set only once both halves match, so the caller's text stays as it was for anything else.
    if (Offset) *Offset = t.UTCOffset;
    return Encode(&d, &t);
}

TDateTime DateAndOrTime(const QString& s, QString* Offset)
{
    const qsizetype tpos = s.indexOf(u'T');
    TDateFields d;
    TIdISO8601TimeComps t;
    // "20240501" is a date, "T1030" a time and "20240501T1030" both. Only the last form can report
    // a zone.
    if (tpos < 0) return MatchDate(s, d) ? Encode(&d, nullptr) : 0;
    if (tpos == 0) return MatchTime(s.mid(1), t) ? Encode(nullptr, &t) : 0;
    return Timestamp(s, Offset);
}

TDateTime DateValue(const QString& Header, const QString& Value, QString* Offset)
{
    // The header is searched for substrings, so the order of the tests matters: "DATE-AND-OR-TIME"
    // and "DATE-TIME" both contain "DATE" and "TIMESTAMP" contains "TIME". Testing the short names
    // first would send full timestamps to the wrong parser. With no value type the form of the
    // value decides.
    const QString h = Header.toUpper();
    const QString v = Value.trimmed();
    if (h.contains(QLatin1String("TIMESTAMP"))) return Timestamp(v, Offset);
    if (h.contains(QLatin1String("DATE-AND-OR-TIME"))) return DateAndOrTime(v, Offset);
    if (h.contains(QLatin1String("DATE-TIME"))) return Timestamp(v, Offset);
    if (h.contains(QLatin1String("DATE"))) {
        TDateFields d;
        return MatchDate(v, d) ? Encode(&d, nullptr) : 0;
    }
    if (h.contains(QLatin1String("TIME"))) {
        TIdISO8601TimeComps t;
        return MatchTime(v, t) ? Encode(nullptr, &t) : 0;
    }
    return DateAndOrTime(v, Offset);
}

// The kinds of phone, address and e-mail parameters, in attribute order.
const char* const kPhoneWords[] = {"HOME", "MSG", "WORK", "PREF", "VOICE", "FAX", "CELL",
                                   "VIDEO", "BBS", "MODEM", "CAR", "ISDN", "PCS", "PAGER"};
// The index of a word is used as the attribute's bit number, so the order must follow the enum,
// and the loop bound in AddressAttributes the length.
const char* const kAddressWords[] = {"HOME", "DOM", "INTL", "POSTAL", "PARCEL", "WORK", "PREF"};
// Here the index is cast to TIdVCardEMailType, so a word put in the middle would shift the types
// after it.
const char* const kEmailWords[] = {"AOL", "APPLELINK", "ATTMAIL", "CIS", "EWORLD", "INTERNET",
                                   "IBMMAIL", "MCIMAIL", "POWERSHARE", "PRODIGY", "TLX", "X400"};

TIdCardAddressAttributes AddressAttributes(const QStringList& params)
{
    TIdCardAddressAttributes a;
    // These four apply only when there are no parameters at all; an address with parameters gets
    // just the words found in the table.
    if (params.isEmpty()) {
        a.set(tatInternational).set(tatPostal).set(tatParcel).set(tatWork);
        return a;
    }
    for (const QString& p : TypeWords(params))
        for (int i = 0; i < 7; ++i)
            if (EqualsCaseless(p, kAddressWords[i])) a.set(size_t(i));
    return a;
}

} // namespace

double IdVCardDecimal(const QString& Text)
{
    // Commas are dropped as thousands separators and two decimals are kept: "1,234.567" gives
    // 1234.56. A whole part that is not a number counts as 0, so ".5" gives 0.5.
    QString s = Text;
    s.remove(u',');
    const qsizetype dot = s.indexOf(u'.');
    const QString whole = (dot < 0 ? s : s.left(dot)).trimmed();
    bool ok;
    int integer = LeadingInt(whole, ok);
    if (!ok) integer = 0;
    int hundredths = 0;
    if (dot >= 0) {
        // Padding on the right makes "5" into 50 hundredths rather than 5.
        const QString frac = s.mid(dot + 1, 2).leftJustified(2, u'0');
        hundredths = frac.toInt(&ok);
        if (!ok) hundredths = 0;
    }
    // The sign comes from the text because the integer loses it: "-0.5" has the whole part 0 and
    // must still give -0.5.
    return whole.startsWith(u'-') ? integer - hundredths / 100.0 : integer + hundredths / 100.0;
}

TDateTime IdVCardDateValue(const QString& Header, const QString& Value)
{
    // The zone is ignored and the clock time stays as written.
    return DateValue(Header, Value, nullptr);
}

TDateTime IdVCardMomentValue(const QString& Header, const QString& Value)
{
    QString Offset;
    const TDateTime Wall = DateValue(Header, Value, &Offset);
    // A value without a zone is returned as written; otherwise the zone is applied through
    // LocalOf.
    return Offset.isEmpty() ? Wall : DateTimeUtil::LocalOf(Wall, ContentLine::ZoneOfSuffix(Offset));
}

TIdVCard::TIdVCard()
    : EMailAddresses(this), Addresses(this), MailingLabels(this), Telephones(this)
{
}

void TIdVCard::ReadFromStrings(const QStringList& s)
{
    RawForm.clear();
    // Counts nested cards so that the END of an inner one does not finish the outer. Lines before
    // the first BEGIN are skipped and blank ones dropped; when the closing END is absent,
    // everything up to the end of the input is taken.
    int depth = 0;
    for (const QString& line : s) {
        const QString t = line.trimmed();
        const bool begin = t.compare(QLatin1String("BEGIN:VCARD"), Qt::CaseInsensitive) == 0;
        if (depth == 0 && RawForm.isEmpty() && !begin) continue;
        if (line.isEmpty()) continue;
        RawForm << line;
        if (begin) ++depth;
        else if (t.compare(QLatin1String("END:VCARD"), Qt::CaseInsensitive) == 0 && --depth < 1) break;
    }

    TContentLineReader lines(RawForm);
    while (!lines.AtEnd()) {
        QString line = lines.Next();
        const qsizetype firstColon = line.indexOf(u':');
        QString header = firstColon < 0 ? QString() : line.left(firstColon);

        // Done before the line is parsed, because a soft break continues the value in a way that
        // ordinary folding does not cover. The line is then rebuilt as plain text:
        // "NOTE;ENCODING=QUOTED-PRINTABLE:a=20b" becomes "NOTE:a b".
        if (header.toUpper().contains(QLatin1String("QUOTED-PRINTABLE"))) {
            const QString value = lines.TakeSoftBreaks(line.mid(firstColon + 1));
            // Gets the header while it still has its parameters, since the loop below removes the
            // encoding and CHARSET.
            const QString decoded = ContentLine::DecodeQuotedPrintable(header, value);
            QStringList kept;
            for (const QString& piece : header.split(u';')) {
                if (piece.contains(QLatin1String("QUOTED-PRINTABLE"), Qt::CaseInsensitive) ||
                    piece.startsWith(QLatin1String("CHARSET"), Qt::CaseInsensitive))
                    continue;
                kept << piece;
            }
            header = kept.join(u';');
            line = header + u':' + decoded;
        }

        // The parameters split at commas too: TYPE=WORK,VOICE gives TYPE=WORK
        // and VOICE. Value types of dates are looked for in the header.
        const TContentLine parsed = TContentLine::Parse(line);
        const QString& name = parsed.Name;
        QString value = parsed.Value;
        const QStringList params = QString(parsed.Params).replace(u',', u';').split(u';', Qt::SkipEmptyParts);
        // Taken again because the line may have been rebuilt above; the date branches look for
        // their value type in it.
        const qsizetype colon = line.indexOf(u':');
        header = colon < 0 ? QString() : line.left(colon);

        const auto is = [&](const char* n) { return EqualsCaseless(name, n); };
        const bool embedded = is("PHOTO") || is("LOGO") || is("SOUND") || is("KEY");
        if (is("AGENT")) continue;
        // Done even for a property that no branch handles, so that its continuation lines are not
        // read as properties themselves. Embedded objects are left out because they may need their
        // lines kept separate.
        if (!embedded) value += lines.TakeFolded();

        if (is("FN")) {
            FullName.FormattedName = Unescape(value);
        } else if (is("N")) {
            // The parts are surname, first name, other names, prefix and suffix, and missing ones
            // read as empty. "Doe;Jane;Ann Mary" gives the other names Ann and Mary, since blanks
            // separate them as commas do.
            const QStringList p = SplitUnescaped(value, u';');
            const auto piece = [&](int i) { return i < p.size() ? p.at(i) : QString(); };
            FullName.SurName = piece(0);
            FullName.FirstName = piece(1);
            QString other = piece(2);
            for (const QString& n : other.replace(u' ', u',').split(u',', Qt::SkipEmptyParts)) FullName.OtherNames << n;
            FullName.Prefix = piece(3);
            FullName.Suffix = piece(4);
        } else if (is("NICKNAME")) {
            for (const QString& n : SplitUnescaped(value, u','))
                if (!n.isEmpty()) FullName.NickNames << n;
        } else if (embedded) {
            // The last choice needs no test: embedded is true for just these four names.
            TIdVCardEmbeddedObject& obj = is("PHOTO") ? Photo : is("LOGO") ? Logo : is("SOUND") ? Sound : Key;
            bool url = false;
            for (const QString& p : params) {
                if (p == QLatin1String("ENCODING=BASE64") || p == QLatin1String("BASE64")) {
                    obj.Base64Encoded = true;
                } else if (p == QLatin1String("VALUE=URI") || p == QLatin1String("VALUE=URL") ||
                           p == QLatin1String("URI") || p == QLatin1String("URL")) {
                } else {
                    obj.ObjectType = p;
                }
                if (EqualsCaseless(p, "VALUE=URI") || EqualsCaseless(p, "VALUE=URL") || EqualsCaseless(p, "URI") ||
                    EqualsCaseless(p, "URL"))
                    url = true;
            }
            // A folded address is joined into one text, whereas embedded data is stored line by
            // line and not decoded here.
            if (url) {
                obj.ObjectURL = value + lines.TakeFolded();
            } else {
                if (!value.isEmpty()) obj.EmbeddedData << value;
                for (const QString& data : lines.TakeFoldedLines())
                    if (!data.isEmpty()) obj.EmbeddedData << data;
            }
        } else if (is("BDAY")) {
            // No zone shift for a birthday: moving it to local time could put it on the day before
            // or after.
            BirthDay = IdVCardDateValue(header, value);
        } else if (is("ADR")) {
            TIdCardAddressItem* a = Addresses.Add();
            a->AddressAttributes = AddressAttributes(params);
            const QStringList p = SplitUnescaped(value, u';');
            // The order is that of the parts in an ADR value. Parts beyond the seventh are
            // ignored, and a shorter value leaves the remaining fields alone.
            QString* fields[] = {&a->POBox, &a->ExtendedAddress, &a->StreetAddress, &a->Locality,
                                 &a->Region, &a->PostalCode, &a->Nation};
            for (int i = 0; i < 7 && i < p.size(); ++i) *fields[i] = p.at(i);
        } else if (is("LABEL")) {
            TIdVCardMailingLabelItem* l = MailingLabels.Add();
            l->AddressAttributes = AddressAttributes(params);
            l->MailingLabel << Unescape(value);
        } else if (is("TEL")) {
            TIdCardPhoneNumber* p = Telephones.Add();
            if (params.isEmpty()) {
                p->PhoneAttributes.set(tpaVoice);
            } else {
                // "TEL;TYPE=WORK,PREF" sets bits 2 and 3, neither of which is a kind, so voice is
                // added below. "TEL;HOME;FAX" sets bits 0 and 5 and stays without voice.
                for (const QString& w : TypeWords(params))
                    for (int i = 0; i < 14; ++i)
                        if (EqualsCaseless(w, kPhoneWords[i])) p->PhoneAttributes.set(size_t(i));
                // A phone of no stated kind is a voice phone.
                static const int kinds[] = {tpaVoiceMessaging, tpaVoice, tpaFax, tpaCellular, tpaVideo, tpaBBS,
                                            tpaModem, tpaCar, tpaISDN, tpaPCS, tpaPager};
                bool anyKind = false;
                for (int k : kinds) anyKind = anyKind || p->PhoneAttributes.test(size_t(k));
                if (!anyKind) p->PhoneAttributes.set(tpaVoice);
            }
            p->Number = Unescape(value);
        } else if (is("EMAIL")) {
            TIdVCardEMailItem* e = EMailAddresses.Add();
            e->Address = Unescape(value);
            // The first word found in the table settles the type and later ones are passed over,
            // while PREF is looked for in each word: "EMAIL;INTERNET;PREF" gives index 5 and a
            // preferred address.
            bool typed = false;
            for (const QString& w : TypeWords(params)) {
                if (EqualsCaseless(w, "PREF")) e->Preferred = true;
                for (int i = 0; i < 12 && !typed; ++i)
                    if (w == QLatin1String(kEmailWords[i])) {
                        e->EMailType = TIdVCardEMailType(i);
                        typed = true;
                    }
            }
        } else if (is("MAILER")) {
            EMailProgram = Unescape(value);
        } else if (is("TZ")) {
            Geography.TimeZoneStr = Unescape(value);
        } else if (is("GEO")) {
            // Latitude comes first. Two decimals survive, so "37.386;-122.082" gives 37.38 and
            // -122.08; an absent longitude gives 0.
            Geography.Latitude = IdVCardDecimal(value.section(u';', 0, 0));
            Geography.Longitude = IdVCardDecimal(value.section(u';', 1, 1));
        } else if (is("TITLE")) {
            BusinessInfo.Title = Unescape(value);
        } else if (is("ROLE")) {
            BusinessInfo.Role = Unescape(value);
        } else if (is("ORG")) {
            const QStringList p = SplitUnescaped(value, u';');
            // value(0) gives empty text if there are no parts. "Firm;Sales;;East" gives the
            // organization Firm and the divisions Sales and East.
            BusinessInfo.Organization = p.value(0);
            for (int i = 1; i < p.size(); ++i)
                if (!p.at(i).isEmpty()) BusinessInfo.Divisions << p.at(i);
        } else if (is("CATEGORIES")) {
            for (const QString& c : SplitUnescaped(value, u','))
                if (!c.isEmpty()) Categories << c;
        } else if (is("NOTE")) {
            Comments << Unescape(value);
        } else if (is("PRODID")) {
            ProductID = Unescape(value);
        } else if (is("REV")) {
            // Unlike BDAY, a revision is a point in time, so a zone written after it is taken into
            // account.
            LastRevised = IdVCardMomentValue(header, value);
        } else if (is("SORT-STRING")) {
            FullName.SortName = Unescape(value);
        } else if (is("URL")) {
            if (!value.isEmpty()) URLs << Unescape(value);
        } else if (is("UID")) {
            UniqueID = Unescape(value);
        } else if (is("VERSION")) {
            // "2.1" is read as 2 and 10 hundredths, giving 2.1.
            VCardVersion = IdVCardDecimal(value);
        } else if (is("CLASS")) {
            Classification = Unescape(value);
        }
    }
}
