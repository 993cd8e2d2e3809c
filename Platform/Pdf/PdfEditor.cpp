/*
 * Edits a PDF held in memory through qpdf: page count, links, document information, opening view
 * and the text that fonts map to. The constructor parses the bytes, the calls that follow change
 * that one object tree, and Save serializes the tree into new bytes. Library calls run inside
 * Guarded, so a qpdf exception reaches the caller as EPdfError. Marking for PDF/A only stores the
 * profile; the metadata is built from the information dictionary at each Save, so information set
 * between the two is still included.
 */
#include "Platform/Pdf/PdfEditor.h"

#include "Common/TxmlNode.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <set>
#include <string>
#include <vector>

namespace {

// Copies by pointer and size, so zero bytes inside binary data such as an ICC profile survive.
std::string Std(const QByteArray& B)
{
    return std::string(B.constData(), size_t(B.size()));
}

// A PDF date ("D:20240131120000+01'00'") in ISO 8601; empty when unreadable.
QString IsoDate(const std::string& PdfDate)
{
    QString S = QString::fromStdString(PdfDate);
    // The prefix is optional here; without it the string is read from its first digit.
    if (S.startsWith(QLatin1String("D:"))) S.remove(0, 2);
    if (S.size() < 4) return QString();
    // Up to 14 leading characters must be digits. A zone that follows a shortened date therefore
    // makes the whole date unreadable: "2024Z" gives an empty result.
    for (int i = 0; i < std::min<int>(S.size(), 14); ++i)
        if (!S[i].isDigit()) return QString();
    // Missing parts are the first month, day, hour, ...
    QString Digits = S.left(14);
    // The pattern is laid out like the 14 digits, so cutting it at the length already read
    // supplies just the missing tail: "202401" gets "01000000" and becomes "20240101000000".
    Digits += QStringLiteral("00000101000000").mid(Digits.size());
    QString Iso = QStringLiteral("%1-%2-%3T%4:%5:%6").arg(Digits.mid(0, 4), Digits.mid(4, 2), Digits.mid(6, 2),
                                                          Digits.mid(8, 2), Digits.mid(10, 2), Digits.mid(12, 2));
    const QString Zone = S.mid(14);
    // A date with no zone gets no suffix, since its offset from UTC is unknown.
    if (Zone.startsWith(u'Z')) Iso += u'Z';
    else if (Zone.size() >= 3 && (Zone[0] == u'+' || Zone[0] == u'-')) {
        // The minutes start at position 4 because an apostrophe follows the hours: "+01'00'" gives
        // "+01:00". With hours alone, "+01", the minutes are taken as "00".
        const QString H = Zone.mid(1, 2), M = Zone.size() >= 6 ? Zone.mid(4, 2) : QStringLiteral("00");
        Iso += Zone[0] + H + u':' + M;
    }
    return Iso;
}

// Runs Body and returns its result, turning library exceptions into EPdfError. Changes Body made
// to the document before the exception are not undone.
template <typename F> auto Guarded(F&& Body) -> decltype(Body())
{
    try {
        return Body();
    } catch (const EPdfError&) {
        // Caught ahead of the general case so that an EPdfError keeps its own text and isn't given
        // the prefix below.
        throw;
    } catch (const std::exception& E) {
        throw EPdfError(QStringLiteral("PDF error: ") + QString::fromUtf8(E.what()));
    }
}

} // namespace

// The parsed document with the bytes it depends on, and what Save needs to know for PDF/A.
struct TPdfEditor::Impl {
    // Must stay unchanged while Pdf lives, and stay declared before it: members are destroyed in
    // reverse order, so the bytes outlast the parser that points into them.
    QByteArray Source; // qpdf reads it in place
    QPDF Pdf;
    // Used by WriteMetadata only, when PdfA is set.
    QByteArray IccProfile;
    bool PdfA = false;

    std::vector<QPDFPageObjectHelper> Pages() { return QPDFPageDocumentHelper(Pdf).getAllPages(); }

    // Returns the information dictionary, first creating an empty one in the trailer when there is
    // none. Even a plain read through InfoText can therefore add /Info to the document.
    QPDFObjectHandle InfoDict()
    {
        QPDFObjectHandle Trailer = Pdf.getTrailer();
        QPDFObjectHandle Info = Trailer.getKey("/Info");
        if (!Info.isDictionary()) {
            Info = Pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
            Trailer.replaceKey("/Info", Info);
        }
        return Info;
    }

    // Key includes the leading slash. A missing entry, or one that isn't a string, reads as empty
    // text.
    QString InfoText(const char* Key)
    {
        QPDFObjectHandle V = InfoDict().getKey(Key);
        return V.isString() ? QString::fromStdString(V.getUTF8Value()) : QString();
    }

    // Builds the XMP packet from the information dictionary and attaches it with the colour output
    // intent to the catalog. PDF/A-1 wants both places to agree, so the packet is made anew from
    // the current entries. Existing /Metadata and /OutputIntents entries are replaced, which lets
    // Save run repeatedly without piling them up.
    void WriteMetadata()
    {
        QPDFObjectHandle Info = InfoDict();
        auto Date = [&](const char* Key) {
            QPDFObjectHandle V = Info.getKey(Key);
            return V.isString() ? IsoDate(V.getStringValue()) : QString();
        };
        QString X = QStringLiteral("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                                   "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                                   "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                                   "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">"
                                   "<pdfaid:part>1</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>"
                                   "</rdf:Description>\n"
                                   "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                                   "<dc:format>application/pdf</dc:format>");
        // Empty entries are left out of the packet altogether. Each value is put into its own
        // small fragment before that is appended, so a "%1" within a title is never taken for a
        // placeholder.
        const QString Title = InfoText("/Title"), Author = InfoText("/Author"), Subject = InfoText("/Subject");
        if (!Title.isEmpty())
            X += QStringLiteral("<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">%1</rdf:li></rdf:Alt></dc:title>")
                     .arg(XMLEscape(Title));
        if (!Author.isEmpty())
            X += QStringLiteral("<dc:creator><rdf:Seq><rdf:li>%1</rdf:li></rdf:Seq></dc:creator>").arg(XMLEscape(Author));
        if (!Subject.isEmpty())
            X += QStringLiteral("<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">%1</rdf:li></rdf:Alt></dc:description>")
                     .arg(XMLEscape(Subject));
        X += QStringLiteral("</rdf:Description>\n<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">");
        if (const QString P = InfoText("/Producer"); !P.isEmpty()) X += QStringLiteral("<pdf:Producer>%1</pdf:Producer>").arg(XMLEscape(P));
        if (const QString K = InfoText("/Keywords"); !K.isEmpty()) X += QStringLiteral("<pdf:Keywords>%1</pdf:Keywords>").arg(XMLEscape(K));
        X += QStringLiteral("</rdf:Description>\n<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">");
        if (const QString C = InfoText("/Creator"); !C.isEmpty()) X += QStringLiteral("<xmp:CreatorTool>%1</xmp:CreatorTool>").arg(XMLEscape(C));
        if (const QString D = Date("/CreationDate"); !D.isEmpty()) X += QStringLiteral("<xmp:CreateDate>%1</xmp:CreateDate>").arg(D);
        if (const QString D = Date("/ModDate"); !D.isEmpty()) X += QStringLiteral("<xmp:ModifyDate>%1</xmp:ModifyDate>").arg(D);
        X += QStringLiteral("</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>");

        QPDFObjectHandle Meta = QPDFObjectHandle::newStream(&Pdf, Std(X.toUtf8()));
        Meta.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
        Meta.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
        Pdf.getRoot().replaceKey("/Metadata", Meta);

        QPDFObjectHandle Icc = QPDFObjectHandle::newStream(&Pdf, Std(IccProfile));
        // The number of colour components: the profile handed to MarkPdfA1 has to be an RGB one,
        // and the intent below labels it as sRGB.
        Icc.getDict().replaceKey("/N", QPDFObjectHandle::newInteger(3));
        QPDFObjectHandle Intent = QPDFObjectHandle::newDictionary();
        Intent.replaceKey("/Type", QPDFObjectHandle::newName("/OutputIntent"));
        Intent.replaceKey("/S", QPDFObjectHandle::newName("/GTS_PDFA1"));
        Intent.replaceKey("/OutputConditionIdentifier", QPDFObjectHandle::newString("sRGB IEC61966-2.1"));
        Intent.replaceKey("/RegistryName", QPDFObjectHandle::newString("http://www.color.org"));
        Intent.replaceKey("/Info", QPDFObjectHandle::newString("sRGB IEC61966-2.1"));
        Intent.replaceKey("/DestOutputProfile", Icc);
        QPDFObjectHandle Intents = QPDFObjectHandle::newArray();
        Intents.appendItem(Pdf.makeIndirectObject(Intent));
        Pdf.getRoot().replaceKey("/OutputIntents", Intents);
    }
};

// Parses the bytes without a password, so a file that needs one to open raises EPdfError here.
TPdfEditor::TPdfEditor(const QByteArray& Pdf) : d(std::make_unique<Impl>())
{
    // The member is filled first because qpdf is given a pointer into it, not into the caller's
    // argument.
    d->Source = Pdf;
    Guarded([&] {
        // Set before parsing, as repairing a damaged file is where qpdf would otherwise print
        // warnings to the error stream.
        d->Pdf.setSuppressWarnings(true);
        d->Pdf.processMemoryFile("document", d->Source.constData(), size_t(d->Source.size()));
        return 0;
    });
}

// Defaulted here, where Impl is a complete type, as the unique_ptr needs for deleting it.
TPdfEditor::~TPdfEditor() = default;

int TPdfEditor::PageCount() const
{
    return Guarded([&] { return int(d->Pages().size()); });
}

// Width and height of the media box in PDF units; the page's /Rotate is not applied. An index out
// of range gives an invalid QSizeF instead of an error.
QSizeF TPdfEditor::PageSize(int Index) const
{
    return Guarded([&] {
        const auto Pages = d->Pages();
        if (Index < 0 || size_t(Index) >= Pages.size()) return QSizeF();
        const auto R = QPDFPageObjectHelper(Pages[size_t(Index)]).getMediaBox().getArrayAsRectangle();
        return QSizeF(R.urx - R.llx, R.ury - R.lly);
    });
}

// Removes the pages from index Count on: KeepPages(2) on five pages removes indexes 2, 3 and 4. A
// negative Count acts as 0, and one beyond the last page changes nothing.
void TPdfEditor::KeepPages(int Count)
{
    Guarded([&] {
        QPDFPageDocumentHelper Helper(d->Pdf);
        // The list is a copy taken before the first removal, so the indexes don't shift while
        // pages go.
        const auto Pages = Helper.getAllPages();
        for (size_t i = size_t(std::max(Count, 0)); i < Pages.size(); ++i) Helper.removePage(Pages[i]);
        return 0;
    });
}

namespace {

// Takes the size from the stream's dictionary, so it is the encoded size as stored and nothing is
// decoded. A missing or negative length counts as 0.
qint64 StoredLength(QPDFObjectHandle Stream)
{
    QPDFObjectHandle Length = Stream.getDict().getKey("/Length");
    return Length.isInteger() ? std::max<qint64>(0, Length.getIntValue()) : 0;
}

// The bytes of the streams Resources draw (through forms too) that are not
// in Seen yet; they are added to it.
qint64 XObjectBytes(QPDFObjectHandle Resources, std::set<QPDFObjGen>& Seen, int Depth)
{
    // The depth limit bounds the recursion through nested forms, in addition to the check against
    // Seen.
    if (!Resources.isDictionary() || Depth > 16) return 0;
    QPDFObjectHandle XObjects = Resources.getKey("/XObject");
    if (!XObjects.isDictionary()) return 0;
    qint64 Bytes = 0;
    for (const std::string& Key : XObjects.getKeys()) {
        QPDFObjectHandle X = XObjects.getKey(Key);
        if (!X.isStream()) continue;
        // A stream met before adds nothing and isn't entered again, which also ends the recursion
        // when a form refers back to itself.
        if (X.isIndirect() && !Seen.insert(X.getObjGen()).second) continue;
        Bytes += StoredLength(X);
        // Forms carry resources of their own; for a picture the key is missing and the call
        // returns 0.
        Bytes += XObjectBytes(X.getDict().getKey("/Resources"), Seen, Depth + 1);
    }
    return Bytes;
}

} // namespace

// Gives one size per page, in page order: its content streams plus the pictures and forms it
// brings in. Fonts are not counted.
QList<qint64> TPdfEditor::PageDataSizes() const
{
    return Guarded([&] {
        QList<qint64> Sizes;
        // Shared by all pages, so a common object is charged to the first page that uses it: a
        // 40000-byte logo on pages 0 and 2 adds 40000 to page 0 and nothing to page 2.
        std::set<QPDFObjGen> Seen;
        for (QPDFPageObjectHelper& Page : d->Pages()) {
            qint64 Bytes = 0;
            for (QPDFObjectHandle& C : Page.getPageContents())
                if (C.isStream()) Bytes += StoredLength(C);
            // Also finds resources inherited from a parent node of the page tree; false asks for
            // no private copy, as they are only read.
            Bytes += XObjectBytes(Page.getAttribute("/Resources", false), Seen, 0);
            Sizes << Bytes;
        }
        return Sizes;
    });
}

// Offers each URI link to Take, in page order and then in annotation order. Those it accepts are
// removed from the page and returned; the rest stay in their order. The returned links can be put
// back, changed or not, with AddUriLink.
QList<TPdfUriLink> TPdfEditor::TakeUriLinks(const std::function<bool(const QByteArray& Uri)>& Take)
{
    return Guarded([&] {
        QList<TPdfUriLink> Links;
        const auto Pages = d->Pages();
        for (size_t p = 0; p < Pages.size(); ++p) {
            QPDFObjectHandle Page = Pages[p].getObjectHandle();
            QPDFObjectHandle Annots = Page.getKey("/Annots");
            if (!Annots.isArray()) continue;
            QPDFObjectHandle Kept = QPDFObjectHandle::newArray();
            bool Changed = false;
            for (int i = 0; i < Annots.getArrayNItems(); ++i) {
                QPDFObjectHandle A = Annots.getArrayItem(i);
                // Null stands in when the item is no dictionary, so the tests below can be written
                // as one condition.
                QPDFObjectHandle Action = A.isDictionary() ? A.getKey("/A") : QPDFObjectHandle::newNull();
                const bool IsUri = A.isDictionary() && A.getKey("/Subtype").isNameAndEquals("/Link") && Action.isDictionary()
                                   && Action.getKey("/S").isNameAndEquals("/URI") && Action.getKey("/URI").isString();
                if (IsUri) {
                    const std::string U = Action.getKey("/URI").getStringValue();
                    const QByteArray Uri(U.data(), qsizetype(U.size()));
                    if (Take(Uri)) {
                        const auto R = A.getKey("/Rect").getArrayAsRectangle();
                        // The rectangle stays in PDF coordinates, where y grows upwards, so top()
                        // holds the lower edge: [100 700 200 720] gives top 700 and bottom 720.
                        // AddUriLink writes it back by the same convention.
                        Links << TPdfUriLink{int(p), QRectF(QPointF(R.llx, R.lly), QPointF(R.urx, R.ury)).normalized(), Uri};
                        Changed = true;
                        continue;
                    }
                }
                Kept.appendItem(A);
            }
            // Pages from which nothing was taken keep their original array object.
            if (Changed) Page.replaceKey("/Annots", Kept);
        }
        return Links;
    });
}

// Adds a link annotation to the page, after those already there. A page index out of range is
// ignored without an error.
void TPdfEditor::AddUriLink(const TPdfUriLink& Link)
{
    Guarded([&] {
        const auto Pages = d->Pages();
        if (Link.Page < 0 || size_t(Link.Page) >= Pages.size()) return 0;
        QPDFObjectHandle Page = Pages[size_t(Link.Page)].getObjectHandle();
        QPDFObjectHandle Action = QPDFObjectHandle::newDictionary();
        Action.replaceKey("/Type", QPDFObjectHandle::newName("/Action"));
        Action.replaceKey("/S", QPDFObjectHandle::newName("/URI"));
        Action.replaceKey("/URI", QPDFObjectHandle::newString(Std(Link.Uri)));
        QPDFObjectHandle Border = QPDFObjectHandle::newArray();
        // Three zeros mean no visible frame; without /Border viewers use the PDF default, a line
        // one unit wide.
        for (int i = 0; i < 3; ++i) Border.appendItem(QPDFObjectHandle::newInteger(0));
        QPDFObjectHandle Annot = QPDFObjectHandle::newDictionary();
        Annot.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
        Annot.replaceKey("/Subtype", QPDFObjectHandle::newName("/Link"));
        // The order is lower left, then upper right, so top() goes in as the lower y, matching
        // what TakeUriLinks returns.
        Annot.replaceKey("/Rect", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(
                                      Link.Rect.left(), Link.Rect.top(), Link.Rect.right(), Link.Rect.bottom())));
        Annot.replaceKey("/Border", Border);
        Annot.replaceKey("/A", Action);
        QPDFObjectHandle Annots = Page.getKey("/Annots");
        if (!Annots.isArray()) {
            Annots = QPDFObjectHandle::newArray();
            Page.replaceKey("/Annots", Annots);
        }
        Annots.appendItem(d->Pdf.makeIndirectObject(Annot));
        return 0;
    });
}

namespace {

// The text of a ToUnicode destination (UTF-16BE in hex) and back.
QString HexText(const QByteArray& Hex)
{
    const QByteArray B = QByteArray::fromHex(Hex);
    QString S;
    // Two bytes make one UTF-16 unit, so "00660069" becomes "fi"; a lone last byte is dropped.
    // Characters beyond the basic plane pass as their surrogate pairs.
    for (qsizetype i = 0; i + 1 < B.size(); i += 2) S += QChar(char16_t((quint8(B[i]) << 8) | quint8(B[i + 1])));
    return S;
}

QByteArray TextHex(const QString& S)
{
    QByteArray B;
    for (const QChar C : S) {
        B += char(C.unicode() >> 8);
        B += char(C.unicode() & 0xFF);
    }
    return B.toHex().toUpper();
}

// A ToUnicode map with its destinations passed through Map. Ranges that
// give consecutive codes become lists when a code of them changes.
QByteArray MapCMap(const QByteArray& CMap, const std::function<QString(const QString&)>& Map)
{
    // Hands back the original digits when Map leaves the text alone, so their spelling, such as
    // lower-case hex, is kept.
    auto Mapped = [&](const QByteArray& Hex) {
        const QString T = HexText(Hex);
        const QString M = Map(T);
        return M == T ? Hex : TextHex(M);
    };
    // The map is worked on line by line, so a mapping is expected to stand on a line of its own.
    // Lines outside the bfchar and bfrange blocks pass through untouched.
    QList<QByteArray> Lines = CMap.split('\n');
    enum { None, Char, Range } Mode = None;
    for (QByteArray& Line : Lines) {
        const QByteArray T = Line.trimmed();
        // The keyword follows a count, as in "12 beginbfchar", hence the test on the end of the
        // line; the closing keywords stand alone.
        if (T.endsWith("beginbfchar")) Mode = Char;
        else if (T.endsWith("beginbfrange")) Mode = Range;
        else if (T == "endbfchar" || T == "endbfrange") Mode = None;
        else if (Mode != None) {
            // The hex strings of the line: source (or first and last source), then destinations.
            QList<QByteArray> Hex;
            for (qsizetype i = T.indexOf('<'); i >= 0; i = T.indexOf('<', i + 1)) {
                const qsizetype End = T.indexOf('>', i);
                if (End < 0) break;
                Hex << T.mid(i + 1, End - i - 1);
                i = End;
            }
            const int Sources = Mode == Char ? 1 : 2;
            // Without a destination there is nothing to map, so the line stays as it is.
            if (Hex.size() <= Sources) continue;
            QByteArray Out = "<" + Hex[0] + ">" + (Sources == 2 ? " <" + Hex[1] + ">" : QByteArray());
            const bool List = T.contains('[');
            if (Mode == Range && !List) {
                // <first> <last> <start>: codes count up from start.
                const int Count = int(Hex[1].toUInt(nullptr, 16) - Hex[0].toUInt(nullptr, 16)) + 1;
                QList<QByteArray> Codes;
                bool Changed = false;
                QString Start = HexText(Hex[2]);
                for (int k = 0; k < Count && k < 256 && !Start.isEmpty(); ++k) {
                    QString Code = Start;
                    // Only the last UTF-16 unit counts up; for a destination of several characters
                    // those before it stay the same for the whole range.
                    Code[Code.size() - 1] = QChar(char16_t(Code.back().unicode() + k));
                    const QByteArray H = TextHex(Code);
                    Codes << Mapped(H);
                    Changed = Changed || Codes.back() != H;
                }
                // An untouched range keeps its short form. Otherwise every code is written out: if
                // Map turns "b" into "bb", <0041> <0043> <0061> becomes <0041> <0043> [<0061>
                // <00620062> <0063> ].
                if (!Changed) continue;
                Out += " [";
                for (const QByteArray& C : Codes) Out += "<" + C + "> ";
                Out += "]";
            } else {
                Out += List ? " [" : " ";
                for (qsizetype k = Sources; k < Hex.size(); ++k) Out += "<" + Mapped(Hex[k]) + ">" + (List ? " " : "");
                if (List) Out += "]";
            }
            Line = Out;
        }
    }
    return Lines.join('\n');
}

} // namespace

// Changes the text that searching and copying get from the fonts; the glyphs drawn on the pages
// are not affected.
void TPdfEditor::MapToUnicode(const std::function<QString(const QString& Text)>& Map)
{
    Guarded([&] {
        for (QPDFObjectHandle O : d->Pdf.getAllObjects()) {
            if (!O.isDictionary() || !O.hasKey("/ToUnicode")) continue;
            QPDFObjectHandle Stream = O.getKey("/ToUnicode");
            if (!Stream.isStream()) continue;
            // Undoes general filters such as Flate, because MapCMap needs the plain text of the
            // map.
            const std::shared_ptr<Buffer> Data = Stream.getStreamData(qpdf_dl_generalized);
            const QByteArray Old(reinterpret_cast<const char*>(Data->getBuffer()), qsizetype(Data->getSize()));
            const QByteArray New = MapCMap(Old, Map);
            // The new data is plain, so the filter and its parameters are set to null; with the
            // old /Filter left in place readers would try to decompress it.
            if (New != Old) Stream.replaceStreamData(Std(New), QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
        }
        return 0;
    });
}

// Key is given without the slash, as in Info. An empty Value removes the entry, and Info then
// returns empty text for it.
void TPdfEditor::SetInfo(const QByteArray& Key, const QString& Value)
{
    Guarded([&] {
        if (Value.isEmpty()) d->InfoDict().removeKey("/" + Std(Key));
        else d->InfoDict().replaceKey("/" + Std(Key), QPDFObjectHandle::newUnicodeString(Value.toStdString()));
        return 0;
    });
}

QString TPdfEditor::Info(const QByteArray& Key) const
{
    return Guarded([&] { return d->InfoText(("/" + Std(Key)).c_str()); });
}

// Name goes into the catalog as given, without the slash, and is not checked against the layouts
// PDF defines. SetPageMode does the same for /PageMode.
void TPdfEditor::SetPageLayout(const QByteArray& Name)
{
    Guarded([&] {
        d->Pdf.getRoot().replaceKey("/PageLayout", QPDFObjectHandle::newName("/" + Std(Name)));
        return 0;
    });
}

void TPdfEditor::SetPageMode(const QByteArray& Name)
{
    Guarded([&] {
        d->Pdf.getRoot().replaceKey("/PageMode", QPDFObjectHandle::newName("/" + Std(Name)));
        return 0;
    });
}

// Makes the document open on its first page with the given fit. Top is used by FitH and XYZ, Zoom
// by XYZ alone; both are written with two decimals. A document without pages is left unchanged.
void TPdfEditor::SetOpenAction(TPdfDestinationFit Fit, double Top, double Zoom)
{
    Guarded([&] {
        const auto Pages = d->Pages();
        if (Pages.empty()) return 0;
        QPDFObjectHandle Dest = QPDFObjectHandle::newArray();
        Dest.appendItem(Pages.front().getObjectHandle());
        switch (Fit) {
        case TPdfDestinationFit::Fit: Dest.appendItem(QPDFObjectHandle::newName("/Fit")); break;
        case TPdfDestinationFit::FitH:
            Dest.appendItem(QPDFObjectHandle::newName("/FitH"));
            Dest.appendItem(QPDFObjectHandle::newReal(Top, 2));
            break;
        case TPdfDestinationFit::XYZ:
            Dest.appendItem(QPDFObjectHandle::newName("/XYZ"));
            // The operands of /XYZ are left, top and zoom, in this order. Zoom is a factor, so 1.5
            // shows the page at 150%.
            Dest.appendItem(QPDFObjectHandle::newInteger(0));
            Dest.appendItem(QPDFObjectHandle::newReal(Top, 2));
            Dest.appendItem(QPDFObjectHandle::newReal(Zoom, 2));
            break;
        }
        d->Pdf.getRoot().replaceKey("/OpenAction", Dest);
        return 0;
    });
}

// Only records the request and does not touch the document; Save does the work, so this may be
// called before or after the information is set.
void TPdfEditor::MarkPdfA1(const QByteArray& IccProfile)
{
    d->PdfA = true;
    d->IccProfile = IccProfile;
}

// Writes the whole document anew into memory and returns the bytes. The editor stays usable, and
// further changes can be followed by another Save.
QByteArray TPdfEditor::Save(const TPdfSaveOptions& Options)
{
    return Guarded([&] {
        // Has to come before the writer runs, as it adds objects to the tree being written.
        if (d->PdfA) d->WriteMetadata();
        QPDFWriter W(d->Pdf);
        W.setOutputMemory();
        if (Options.Compress) {
            W.setCompressStreams(true);
            W.setObjectStreamMode(qpdf_o_generate);
            // Object streams came with PDF 1.5, so the header must not claim less; a source with a
            // higher version keeps it.
            W.setMinimumPDFVersion("1.5");
        } else {
            W.setCompressStreams(false);
            // Together with compression off, this unpacks streams under general filters such as
            // Flate, while JPEG pictures stay encoded.
            W.setDecodeLevel(qpdf_dl_generalized);
            W.setObjectStreamMode(qpdf_o_disable);
        }
        // Overrides the minimum set above. With a version below 1.5, qpdf writes no object streams
        // even when Compress is on.
        if (!Options.ForceVersion.isEmpty()) W.forcePDFVersion(Std(Options.ForceVersion));
        W.write();
        const std::shared_ptr<Buffer> B = W.getBufferSharedPointer();
        // Makes a copy, since the writer's buffer is released when this function returns.
        return QByteArray(reinterpret_cast<const char*>(B->getBuffer()), qsizetype(B->getSize()));
    });
}
