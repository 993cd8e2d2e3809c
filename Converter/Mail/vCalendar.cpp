/*
 * Reads calendar text into a list of events and writes such a list back as text. Reading goes line
 * by line with a few state flags: a VTIMEZONE block fills the calendar's one zone record, and an
 * event takes a copy of that record when it begins, so a zone must stand before the events that
 * use it. Event times become local time on reading and are written without a zone mark. Saving
 * builds the whole text in memory before it touches the device. A time zone also has an XML form
 * of its own, whose writer and reader must agree on the element names.
 */
#include "Converter/Mail/vCalendar.h"

#include "Common/xFileUtil.h"
#include "Common/xToken.h"
#include "Converter/Mail/ContentLine.h"

#include <QBuffer>
#include <QFile>
#include <QFileDevice>
#include <QStringDecoder>
#include <QTimeZone>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// Indexed by the event status when saving, and by the loop that looks up a STATUS line when
// loading, so the order must be that of TvEventStatus. The words are in capitals because the value
// is put in capitals before it is compared.
const char* const kStatusWords[] = {"ACCEPTED", "NEEDS ACTION", "SENT", "TENTATIVE",
                                    "CONFIRMED", "DECLINED", "COMPLETED", "DELEGATED"};
// Indexed by the classification when saving, so the order must follow that enumeration. Loading
// compares with words of its own and does not use this table.
const char* const kClassWords[] = {"PUBLIC", "PRIVATE", "CONFIDENTIAL"};
// A word's place here is its bit number in an event's Categories. The loops that load and save
// categories count to 12, so a word added here needs both of them changed too.
const char* const kCategoryWords[] = {"APPOINTMENT", "BUSINESS", "EDUCATION", "HOLIDAY",
                                      "MEETING", "MISCELLANEOUS", "PERSONAL", "PHONE CALL",
                                      "SICK DAY", "SPECIAL OCCASION", "TRAVEL", "VACATION"};

// The leading decimal digits of a text; none count as 0.
int LeadingNumber(QStringView s)
{
    qint64 v = 0;
    for (QChar c : s) {
        if (c < u'0' || c > u'9') break;
        v = v * 10 + (c.unicode() - u'0');
        if (v > 1000000000) break;
    }
    return static_cast<int>(v);
}

// The value of a content line: what follows the first ":" outside quoted
// parameter values, trimmed. Double quotes in the value itself are text
// ("Review of "Q3""). A quote left open takes the first ":" as the end of
// the parameters.
QString LineValue(const QString& line)
{
    qsizetype colon = ContentLine::FindColon(line);
    if (colon < 0) colon = line.indexOf(u':');
    // A line without a colon has an empty value: a number read from it is 0, but a date read from
    // it raises EvCalendarConvertError.
    if (colon < 0) return QString();
    return ContentLine::TrimControls(line.mid(colon + 1));
}

// Takes out spaces and tabs, so that a marker written "BEGIN: VEVENT" still compares equal to
// "BEGIN:VEVENT". Only the block markers are matched this way; property names are looked for in
// the line as it stands.
QString WithoutBlanks(const QString& s)
{
    QString r;
    r.reserve(s.size());
    for (QChar c : s)
        if (c != u' ' && c != u'\t') r.append(c);
    return r;
}

// Makes a file or a memory buffer empty, so that nothing of a longer old content is left behind
// the new text. A device of another kind is left as it is and gets the text at its current
// position.
void EmptyDevice(QIODevice& stream)
{
    if (auto* file = qobject_cast<QFileDevice*>(&stream)) {
        file->resize(0);
        file->seek(0);
    } else if (auto* buffer = qobject_cast<QBuffer*>(&stream)) {
        // Clearing the bytes does not move the device's position, so it has to be set back to the
        // start before the next write.
        buffer->buffer().clear();
        buffer->seek(0);
    }
}

// The property that the last line of an event belonged to, which decides where a continued line
// goes. Summary and Description take it as more text; after None or Other it is dropped.
enum class TLastProp { None, Summary, Description, Other };

// The zone a TZID names: a zone of the time zone database (also at the end
// of a path, "/mozilla.org/20050126_1/America/New_York"), a Windows zone
// name ("W. Europe Standard Time"), or the file's own VTIMEZONE of that
// name when it keeps one offset all year. Invalid when none fits.
QTimeZone ZoneNamed(const QString& Id, const TvTimeZone& FileZone)
{
    const QString Name = Id.trimmed();
    if (Name.isEmpty()) return {};
    // The whole name, then its last three parts, two, one: a zone's name
    // has no more ("America/Argentina/Salta").
    QStringList Tails;
    // Works from the end of the name: for "/mozilla.org/20050126_1/America/New_York" it finds
    // "New_York", then "America/New_York", then "20050126_1/America/New_York". Prepending puts the
    // longest first. The test on From matters when the name begins with a slash: From is then -1,
    // which lastIndexOf would take as a search from the end again.
    for (qsizetype From = Name.size() - 1; Tails.size() < 3 && From >= 0;) {
        const qsizetype Slash = Name.lastIndexOf(u'/', From);
        if (Slash < 0) break;
        Tails.prepend(Name.mid(Slash + 1));
        From = Slash - 1;
    }
    // The whole name is tried before its parts, so a plain "America/New_York" is found at once and
    // not by its tail.
    Tails.prepend(Name);
    for (const QString& Tail : std::as_const(Tails))
        if (!Tail.isEmpty() && QTimeZone::isTimeZoneIdAvailable(Tail.toUtf8())) return QTimeZone(Tail.toUtf8());
    // The lookup gives an empty id for a name that is not a Windows zone, and the search goes on
    // to the file's own zone.
    if (const QByteArray Iana = QTimeZone::windowsIdToDefaultIanaId(Name.toUtf8()); !Iana.isEmpty())
        return QTimeZone(Iana);
    // A start time other than 0 shows that the block was read. The file's zone serves only when
    // one offset is enough: a standard block alone, a daylight block alone, or both with the same
    // offset. With two different offsets a fixed zone would be wrong for part of the year, so none
    // is returned.
    if (FileZone.ID.trimmed() == Name) {
        const bool Standard = FileZone.Standard.DTStart != 0, Daylight = FileZone.Daylight.DTStart != 0;
        // Offsets are kept in minutes and QTimeZone takes seconds: "+0530" is kept as 330 and
        // gives 19800.
        if (Standard && (!Daylight || FileZone.Daylight.OffsetTo == FileZone.Standard.OffsetTo))
            return QTimeZone(FileZone.Standard.OffsetTo * 60);
        if (Daylight && !Standard) return QTimeZone(FileZone.Daylight.OffsetTo * 60);
    }
    return {};
}

// The time of a DTSTART or DTEND line as local time: a time in UTC ("Z")
// or in a zone its TZID names is that moment; a date, a time of no zone and
// a TZID that names no zone we know are taken as they stand.
TDateTime EventTime(const QString& Line, const TvTimeZone& FileZone)
{
    const QString Value = LineValue(Line);
    // Read before the zone is looked at, so a malformed date raises its error whatever zone the
    // line names.
    const TDateTime Wall = vCalendarText::TextToDateTime(Value);
    // A value without "T" is a date; moving it between zones could turn it into the day before or
    // after.
    if (!Value.contains(u'T')) return Wall;
    // Tested before the TZID, so a time that ends in "Z" is taken as UTC even if its line names a
    // zone as well.
    if (Value.endsWith(u'Z', Qt::CaseInsensitive)) return DateTimeUtil::LocalOf(Wall, QTimeZone::utc());
    const TContentLine Parts = TContentLine::Parse(Line);
    return DateTimeUtil::LocalOf(Wall, ZoneNamed(ContentLine::ParamValue(Parts.Params, QStringLiteral("TZID")), FileZone));
}

} // namespace

namespace vCalendarText {

// Writes the form 20050126T093000, with no "Z" and no zone. EventTime takes such a time as it
// stands, so local times that are saved and loaded again are not shifted.
QString DateTimeToText(TDateTime value)
{
    const QDateTime dt = DateTimeUtil::ToQDateTime(value, Qt::UTC);
    const QDate d = dt.date();
    const QTime t = dt.time();
    return QStringLiteral("%1%2%3T%4%5%6")
        .arg(d.year())
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'));
}

// Reads the fields by their fixed places: in "20050126T093000" the year is at 0, the month at 4,
// the day at 6, the hour at 9, the minute at 11 and the second at 13. The character at 8 is not
// looked at. The form with dashes is refused: in "2005-01-26" the month field is "-0", which
// counts as 0.
TDateTime TextToDateTime(const QString& text)
{
    const QStringView s(text);
    auto field = [&](qsizetype from, qsizetype len) {
        // A field that starts past the end of the text counts as 0, so "20050126" is midnight of
        // that day. An empty text gives month 0 and is refused below.
        return from < s.size() ? LeadingNumber(s.mid(from, len)) : 0;
    };
    const int year = field(0, 4), month = field(4, 2), day = field(6, 2);
    const int hour = field(9, 2), minute = field(11, 2), second = field(13, 2);
    const QDate date(year, month, day);
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        throw EvCalendarConvertError(QStringLiteral("'%1' is not a valid date and time").arg(text));
    return DateTimeUtil::EncodeDate(year, month, day) + DateTimeUtil::EncodeTime(hour, minute, second);
}

// Turns a UTC offset such as "-0530" into minutes: 5 * 60 + 30 = 330, then -330 for the sign. A
// text without a sign is positive, and missing minutes count as 0, so "+01" gives 60.
int TextToOffset(const QString& text)
{
    QStringView s(text);
    bool negative = false;
    if (!s.isEmpty() && (s.at(0) == u'-' || s.at(0) == u'+')) {
        negative = s.at(0) == u'-';
        s = s.mid(1);
    }
    const int minutes = LeadingNumber(s.left(2)) * 60 + LeadingNumber(s.mid(2, 2));
    return negative ? -minutes : minutes;
}

} // namespace vCalendarText

using namespace vCalendarText;

void TvTimeZoneOffset::Assign(const TvTimeZoneOffset& Source)
{
    OffsetFrom = Source.OffsetFrom;
    DTStart = Source.DTStart;
    OffsetTo = Source.OffsetTo;
    Name = Source.Name;
}

void TvTimeZone::Assign(const TvTimeZone& Source)
{
    ID = Source.ID;
    URL = Source.URL;
    Standard.Assign(Source.Standard);
    Daylight.Assign(Source.Daylight);
}

// Writes the zone as one "timezone" element inside a root element. Names that begin with "dl"
// belong to the daylight block, those with "s" to the standard one. Offsets are plain minutes
// ("330"), not the "+0530" of a calendar file, because LoadFromXml reads them as integers.
QString TvTimeZone::ToXml() const
{
    QString xml;
    QXmlStreamWriter w(&xml);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("vcardcollection"));
    w.writeStartElement(QStringLiteral("timezone"));
    WriteXmlTextElement(w, QStringLiteral("id"), ID);
    WriteXmlTextElement(w, QStringLiteral("dloffsetfrom"), QString::number(Daylight.OffsetFrom));
    WriteXmlTextElement(w, QStringLiteral("dldtstart"), DateTimeToText(Daylight.DTStart));
    WriteXmlTextElement(w, QStringLiteral("dloffsetto"), QString::number(Daylight.OffsetTo));
    WriteXmlTextElement(w, QStringLiteral("dlname"), Daylight.Name);
    WriteXmlTextElement(w, QStringLiteral("url"), URL);
    WriteXmlTextElement(w, QStringLiteral("soffsetfrom"), QString::number(Standard.OffsetFrom));
    WriteXmlTextElement(w, QStringLiteral("sdtstart"), DateTimeToText(Standard.DTStart));
    WriteXmlTextElement(w, QStringLiteral("soffsetto"), QString::number(Standard.OffsetTo));
    WriteXmlTextElement(w, QStringLiteral("sname"), Standard.Name);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return xml;
}

// Sets the fields that the XML names and leaves the others as they were, so load into a new object
// when old values must not stay. With several "timezone" elements the later values win. A bad
// number or date raises an error, and the fields read before it keep their new values.
void TvTimeZone::LoadFromXml(const QString& XMLData)
{
    // Unlike LeadingNumber, this refuses text with anything but a number in it, an empty element
    // included.
    auto toInt = [](const QString& text) {
        bool ok = false;
        const int v = text.trimmed().toInt(&ok);
        if (!ok) throw EvCalendarConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
        return v;
    };
    QXmlStreamReader r(XMLData);
    if (!r.readNextStartElement()) return; // the root element
    while (r.readNextStartElement()) {
        if (r.name() != QLatin1String("timezone")) {
            // Without this the next readNextStartElement would go down into the unknown element
            // and take its children for those of the root.
            r.skipCurrentElement();
            continue;
        }
        while (r.readNextStartElement()) {
            const QString name = r.name().toString();
            // Reads up to the end tag of the element, so the loop goes on with its next sibling.
            // Text of nested elements is joined in and does not raise an error.
            const QString text = r.readElementText(QXmlStreamReader::IncludeChildElements);
            if (name == QLatin1String("id")) ID = text;
            else if (name == QLatin1String("url")) URL = text;
            else if (name == QLatin1String("dloffsetfrom")) Daylight.OffsetFrom = toInt(text);
            else if (name == QLatin1String("dldtstart")) Daylight.DTStart = TextToDateTime(text);
            else if (name == QLatin1String("dloffsetto")) Daylight.OffsetTo = toInt(text);
            else if (name == QLatin1String("dlname")) Daylight.Name = text;
            else if (name == QLatin1String("soffsetfrom")) Standard.OffsetFrom = toInt(text);
            else if (name == QLatin1String("sdtstart")) Standard.DTStart = TextToDateTime(text);
            else if (name == QLatin1String("soffsetto")) Standard.OffsetTo = toInt(text);
            else if (name == QLatin1String("sname")) Standard.Name = text;
        }
    }
}

// Copies the event's data and its zone. The owner passed to the constructor is not among them, so
// a copy stays with its own collection's owner.
void TvEvent::Assign(const TvEvent& Source)
{
    if (&Source == this) return;
    DTEnd = Source.DTEnd;
    DTStart = Source.DTStart;
    Priority = Source.Priority;
    Status = Source.Status;
    Summary = Source.Summary;
    Transp = Source.Transp;
    Description = Source.Description;
    URL = Source.URL;
    UID = Source.UID;
    Location = Source.Location;
    Classification = Source.Classification;
    Categories = Source.Categories;
    Resources = Source.Resources;
    AlarmMessage = Source.AlarmMessage;
    AlarmTime = Source.AlarmTime;
    Recurrency = Source.Recurrency;
    vTimeZone.Assign(Source.vTimeZone);
}

// The collection owns the new event. Events are held by pointer, so the one returned stays where
// it is while others are added; it is gone once the list is cleared.
TvEvent* TvEventCollection::Add()
{
    FItems.push_back(std::make_unique<TvEvent>(FOwner));
    return FItems.back().get();
}

// An Index equal to Count() adds at the end; anything outside 0 to Count() raises EListError.
TvEvent* TvEventCollection::Insert(int Index)
{
    if (Index < 0 || Index > Count()) throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    auto it = FItems.insert(FItems.begin() + Index, std::make_unique<TvEvent>(FOwner));
    return it->get();
}

// Here an Index equal to Count() is already out of range, unlike in Insert. The event returned
// still belongs to the collection.
TvEvent* TvEventCollection::GetvEvent(int Index) const
{
    if (Index < 0 || Index >= Count()) throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return FItems[static_cast<size_t>(Index)].get();
}

// Copies Value into the event that is there and does not replace it, so pointers to that event
// stay valid.
void TvEventCollection::SetvEvent(int Index, const TvEvent& Value)
{
    GetvEvent(Index)->Assign(Value);
}

void TvEventCollection::Assign(const TvEventCollection& Source)
{
    // Needed, as the Clear below would empty the source as well if both were the same list.
    if (&Source == this) return;
    Clear();
    for (const auto& e : Source.FItems) Add()->Assign(*e);
}

TvCalendar::TvCalendar() = default;

void TvCalendar::LoadFromFile(const QString& FileName)
{
    // The list is emptied before the file is opened, so a file that can't be opened leaves a
    // calendar without events.
    vEvents.Clear();
    InsertFromFile(FileName);
}

void TvCalendar::LoadFromStream(QIODevice& Stream)
{
    vEvents.Clear();
    InsertFromStream(Stream);
}

// Adds the file's events to those already in the list; LoadFromFile is the one that starts with an
// empty list.
void TvCalendar::InsertFromFile(const QString& FileName)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, f.errorString()));
    InsertFromStream(f);
}

// Adds the events found in the stream. The flags tell which block a line is in: inTZ with inStd or
// inDay for a zone, ev for an event, null outside one. A date that can't be read raises an error
// out of the loop, and the events added up to then, the unfinished one too, stay in the list.
void TvCalendar::InsertFromStream(QIODevice& Stream)
{
    QByteArray bytes = Stream.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    // Stateless makes a character cut off at the end of the data count as an error, instead of
    // being kept for a next call that does not come.
    QStringDecoder dec(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = dec.decode(bytes);
    if (dec.hasError()) return; // not UTF-8: no lines, no events

    TvEvent* ev = nullptr;
    bool inTZ = false, inStd = false, inDay = false, endedEq = false;
    TLastProp last = TLastProp::None;

    for (const QString& raw : ContentLine::SplitLines(text)) {
        // A line goes on with the one before it when it is folded, or when that one was summary or
        // description text ending in "=". In the second case it need not begin with a blank, so
        // the flag has to be carried over from the previous turn of the loop.
        const bool continuation = ContentLine::IsFolded(raw) || endedEq;
        endedEq = false;
        const QString line = ContentLine::DecodeSimpleQP(raw);
        const QString compact = WithoutBlanks(line);

        if (compact.startsWith(QLatin1String("BEGIN:VTIMEZONE"))) { inTZ = true; continue; }
        // Clears the inner flags too, so a STANDARD or DAYLIGHT block that was not closed does not
        // reach into the next zone.
        if (compact.startsWith(QLatin1String("END:VTIMEZONE"))) { inTZ = inStd = inDay = false; continue; }
        // Lines of a zone end in this branch. A DTSTART here tells when an offset begins and must
        // not be taken for the start of an event.
        if (inTZ) {
            if (compact.startsWith(QLatin1String("BEGIN:STANDARD"))) inStd = true;
            else if (compact.startsWith(QLatin1String("END:STANDARD"))) inStd = false;
            else if (compact.startsWith(QLatin1String("BEGIN:DAYLIGHT"))) inDay = true;
            else if (compact.startsWith(QLatin1String("END:DAYLIGHT"))) inDay = false;
            else if (line.startsWith(QLatin1String("TZID"))) vTimeZone.ID = LineValue(line);
            else if (line.startsWith(QLatin1String("TZURL"))) vTimeZone.URL = LineValue(line);
            else if (line.startsWith(QLatin1String("DTSTART"))) {
                const TDateTime v = TextToDateTime(LineValue(line));
                // Outside a STANDARD or DAYLIGHT block the value is dropped. When a zone has
                // several blocks of one kind, the values of the last one stay.
                if (inStd) vTimeZone.Standard.DTStart = v;
                if (inDay) vTimeZone.Daylight.DTStart = v;
            } else if (line.startsWith(QLatin1String("TZOFFSETFROM"))) {
                const int v = TextToOffset(LineValue(line));
                if (inStd) vTimeZone.Standard.OffsetFrom = v;
                if (inDay) vTimeZone.Daylight.OffsetFrom = v;
            } else if (line.startsWith(QLatin1String("TZOFFSETTO"))) {
                const int v = TextToOffset(LineValue(line));
                if (inStd) vTimeZone.Standard.OffsetTo = v;
                if (inDay) vTimeZone.Daylight.OffsetTo = v;
            } else if (line.startsWith(QLatin1String("TZNAME"))) {
                const QString v = LineValue(line);
                if (inStd) vTimeZone.Standard.Name = v;
                if (inDay) vTimeZone.Daylight.Name = v;
            }
            continue;
        }
        if (compact.startsWith(QLatin1String("BEGIN:VEVENT"))) {
            ev = vEvents.Add();
            // The event gets a copy, so a zone read later does not change it. Its DTSTART and
            // DTEND are worked out with this copy.
            ev->vTimeZone.Assign(vTimeZone);
            last = TLastProp::None;
            continue;
        }
        if (compact.startsWith(QLatin1String("END:VEVENT"))) {
            ev = nullptr;
            last = TLastProp::None;
            continue;
        }
        // Lines outside an event, such as VERSION or PRODID, are passed over.
        if (!ev) continue;

        // Takes off the "=" of a quoted-printable soft line break and notes in endedEq that the
        // next line belongs to the same text.
        auto endsWithEq = [&](QString& s) {
            if (s.endsWith(u'=')) {
                endedEq = true;
                s.chop(1);
            }
        };

        // Properties are known by how the line begins, so one with parameters
        // ("DTSTART;TZID=Europe/Paris:...") matches as well. The match is case-sensitive.
        if (line.startsWith(QLatin1String("DTSTART"))) {
            ev->DTStart = EventTime(line, ev->vTimeZone);
            last = TLastProp::Other;
        } else if (line.startsWith(QLatin1String("DTEND"))) {
            ev->DTEnd = EventTime(line, ev->vTimeZone);
            last = TLastProp::Other;
        } else if (line.startsWith(QLatin1String("STATUS"))) {
            const QString v = LineValue(line).toUpper();
            // The value for a word that the table lacks; the loop therefore has no need to compare
            // with this one.
            ev->Status = esNeedsAction;
            for (int i = 0; i < 8; ++i)
                if (i != esNeedsAction && v == QLatin1String(kStatusWords[i])) ev->Status = TvEventStatus(i);
            last = TLastProp::Other;
        } else if (line.startsWith(QLatin1String("PRIORITY"))) {
            ev->Priority = LeadingNumber(LineValue(line));
            last = TLastProp::Other;
        } else if (line.startsWith(QLatin1String("SUMMARY")) || (continuation && last == TLastProp::Summary)) {
            QString l = line;
            endsWithEq(l);
            // A line with the property's name starts the summary anew, while a continued line adds
            // to it.
            if (line.startsWith(QLatin1String("SUMMARY")))
                ev->Summary = LineValue(l);
            else
                ev->Summary += u' ' + ContentLine::TrimControls(l);
            last = TLastProp::Summary;
        } else if (line.startsWith(QLatin1String("TRANSP"))) {
            const int v = LeadingNumber(LineValue(line));
            ev->Transp = v == 0 ? etFree : v == 1 ? etNotFree : etOther;
            last = TLastProp::Other;
        } else if (line.startsWith(QLatin1String("DESCRIPTION")) || (continuation && last == TLastProp::Description)) {
            QString l = line;
            endsWithEq(l);
            if (line.startsWith(QLatin1String("DESCRIPTION")))
                ev->Description.append(LineValue(l));
            else if (ev->Description.isEmpty())
                ev->Description.append(ContentLine::TrimControls(l));
            else
                ev->Description[0] += ContentLine::TrimControls(l);
            last = TLastProp::Description;
        } else if (line.startsWith(QLatin1String("URL"))) {
            ev->URL = LineValue(line);
            last = TLastProp::Other;
        } else if (line.startsWith(QLatin1String("UID"))) {
            ev->UID = LineValue(line);
            last = TLastProp::Other;
        } else if (line.startsWith(QLatin1String("LOCATION"))) {
            ev->Location = LineValue(line);
            last = TLastProp::Other;
        } else if (line.startsWith(QLatin1String("CLASS"))) {
            const QString v = LineValue(line).toUpper();
            // A word that is neither of the two, or no word at all, counts as public.
            ev->Classification = v == QLatin1String("CONFIDENTIAL") ? ecConfidential
                                 : v == QLatin1String("PRIVATE")    ? ecPrivate
                                                                    : ecPublic;
            last = TLastProp::Other;
        } else if (line.startsWith(QLatin1String("CATEGORIES"))) {
            const QString v = LineValue(line).toUpper();
            // A second CATEGORIES line replaces the first one's set and does not add to it.
            ev->Categories.reset();
            // Looks for the words anywhere in the value, so it does not matter what separates
            // them: "MEETING,TRAVEL" and "MEETING;TRAVEL" both set bits 4 and 10.
            for (int i = 0; i < 12; ++i)
                if (v.contains(QLatin1String(kCategoryWords[i]))) ev->Categories.set(static_cast<size_t>(i));
            last = TLastProp::Other;
        } else if (line.startsWith(QLatin1String("RESOURCES"))) {
            const QStringList pieces = LineValue(line).split(u';');
            // Drops an empty piece only at the end: "Room;Beamer;" gives two resources, while
            // "Room;;Beamer" gives three, the middle one empty. Further RESOURCES lines add to the
            // list.
            for (int i = 0; i < pieces.size(); ++i)
                if (i + 1 < pieces.size() || !pieces.at(i).isEmpty()) ev->Resources.append(pieces.at(i));
            last = TLastProp::Other;
        } else if (line.startsWith(QLatin1String("RRULE"))) {
            // The rule is kept as text and not taken apart; SaveToStream writes it back as it is.
            ev->Recurrency = LineValue(line);
            last = TLastProp::Other;
        } else if (!continuation) {
            // A property we do not keep ends the one before it, so its folded
            // lines are not taken for more summary or description text.
            last = TLastProp::None;
        }
    }
}

// Commit comes only after SaveToStream has returned, so an error while writing leaves this method
// before the file is committed. A file that can't be opened and one that can't be finished raise
// different exceptions.
void TvCalendar::SaveToFile(const QString& FileName) const
{
    TOutputFile f(FileName);
    if (!f.Open()) throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, f.errorString()));
    SaveToStream(f);
    if (!f.Commit()) throw EOutputWriteError(QStringLiteral("Cannot write file \"%1\". %2").arg(FileName, f.errorString()));
}

// Writes the calendar in place of what the device held. Empty optional fields get no line, but the
// times, priority, status, class, summary and transparency are written for each event.
void TvCalendar::SaveToStream(QIODevice& Stream) const
{
    QStringList lines;
    lines << QStringLiteral("BEGIN:VCALENDAR");
    if (!ProdID.isEmpty()) lines << QStringLiteral("PRODID:") + ProdID;
    if (!TimeZone.isEmpty()) lines << QStringLiteral("TZ:") + TimeZone;
    lines << (vCalendarVersion == vv1 ? QStringLiteral("VERSION:1.0") : QStringLiteral("VERSION:2.0"));
    for (int i = 0; i < vEvents.Count(); ++i) {
        const TvEvent& e = *vEvents.GetvEvent(i);
        lines << QStringLiteral("BEGIN:VEVENT");
        lines << QStringLiteral("DTSTART:") + DateTimeToText(e.DTStart);
        lines << QStringLiteral("DTEND:") + DateTimeToText(e.DTEnd);
        lines << QStringLiteral("PRIORITY:") + QString::number(e.Priority);
        lines << QStringLiteral("STATUS:") + QLatin1String(kStatusWords[e.Status]);
        lines << QStringLiteral("CLASS:") + QLatin1String(kClassWords[e.Classification]);
        lines << QStringLiteral("SUMMARY:") + ContentLine::EncodeSimpleQP(e.Summary);
        lines << QStringLiteral("TRANSP:") + QString::number(static_cast<int>(e.Transp));
        if (!e.UID.isEmpty()) lines << QStringLiteral("UID:") + e.UID;
        if (!e.URL.isEmpty()) lines << QStringLiteral("URL:") + e.URL;
        if (!e.Location.isEmpty()) lines << QStringLiteral("LOCATION:") + e.Location;
        if (!e.Recurrency.isEmpty()) lines << QStringLiteral("RRULE:") + e.Recurrency;
        // An alarm needs both a text and a time; a time of 0 stands for no alarm.
        if (!e.AlarmMessage.isEmpty() && e.AlarmTime != 0)
            lines << QStringLiteral("DALARM:") + DateTimeToText(e.AlarmTime) + QStringLiteral(";PT5M;2;") +
                         ContentLine::EncodeSimpleQP(e.AlarmMessage);
        if (e.Categories.any()) {
            QStringList words;
            // The words come out in the order of the table, whatever order they were read in.
            for (int c = 0; c < 12; ++c)
                if (e.Categories.test(static_cast<size_t>(c))) words << QLatin1String(kCategoryWords[c]);
            lines << QStringLiteral("CATEGORIES:") + words.join(u';');
        }
        if (!e.Resources.isEmpty()) {
            QString joined;
            for (const QString& r : e.Resources)
                joined = joined.isEmpty() ? r : joined + u';' + r;
            lines << QStringLiteral("RESOURCES:") + joined;
        }
        // Each entry of the description becomes a line of its own in the file. "One" and "Two"
        // give "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:One=0D=0A=" and then " Two": an encoded line
        // break, a soft break, and a leading space that marks the next line as continued.
        for (int d = 0; d < e.Description.size(); ++d) {
            QString l = d == 0 ? QStringLiteral("DESCRIPTION;ENCODING=QUOTED-PRINTABLE:") : QStringLiteral(" ");
            l += ContentLine::EncodeSimpleQP(e.Description.at(d));
            // The last entry gets no soft break, or the line after it, END:VEVENT, would count as
            // more of the description.
            if (d + 1 < e.Description.size()) l += QStringLiteral("=0D=0A=");
            lines << l;
        }
        lines << QStringLiteral("END:VEVENT");
    }
    lines << QStringLiteral("END:VCALENDAR");

    QString text;
    for (const QString& l : lines) text += l + QStringLiteral("\r\n");
    // Done only now that the text is complete, so an error while it is built leaves the old
    // content in place.
    EmptyDevice(Stream);
    const QByteArray bytes = text.toUtf8();
    // A write that takes fewer bytes than given counts as a failure too, not just one that reports
    // an error.
    if (Stream.write(bytes) != bytes.size())
        throw EInOutError(QStringLiteral("Can not write calendar: %1").arg(Stream.errorString()));
}
