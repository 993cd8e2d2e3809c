/*
 * Turns a PDF font dictionary into one TrueType program with lookups from character codes to
 * glyphs, widths and text. The constructor does all the reading: composite fonts keep their
 * embedded program, Type 3 fonts get a new one built from their glyph procedures, and other kinds
 * raise EXpsInexpressible. The ToUnicode map is read next, because completing an embedded program
 * draws on it, and the key is hashed once the program is final. After that the const methods only
 * look things up: Codes splits a string, and the resulting codes go to Glyph, Width, Text and the
 * procedure lookups. Widths and advances are in ems throughout.
 */
#include "Platform/Pdf/PdfFontReader.h"

#include "Platform/Pdf/PdfContentLexer.h"
#include "Platform/Pdf/PdfNumbers.h"
#include "Platform/Pdf/TrueTypeBuilder.h"

#include <QCryptographicHash>

#include <qpdf/Buffer.hh>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Units to the em of the fonts made from Type 3 glyphs.
constexpr int kUnitsPerEm = 2048;
// The most characters a ToUnicode map is read for.
constexpr size_t kMaxMappings = 1 << 18;

// Decodes the stream's general-purpose filters. qpdf throws when it cannot, so callers that can do
// without the data have to catch.
std::string StreamBytes(QPDFObjectHandle Stream)
{
    const std::shared_ptr<Buffer> Data = Stream.getStreamData(qpdf_dl_generalized);
    return std::string(reinterpret_cast<const char*>(Data->getBuffer()), Data->getSize());
}

// Falls back from BaseFont to Name, and drops the leading slash that qpdf keeps in names.
QString FontName(QPDFObjectHandle Font)
{
    QPDFObjectHandle Name = Font.getKey("/BaseFont");
    if (!Name.isName()) Name = Font.getKey("/Name");
    return Name.isName() ? QString::fromStdString(Name.getName().substr(1)) : QStringLiteral("without a name");
}

// Reads at most four bytes, and an empty string gives 0. The length of the code is lost: <41> and
// <0041> both become 65.
unsigned BigEndian(const std::string& Bytes)
{
    unsigned V = 0;
    for (const char C : Bytes.substr(0, 4)) V = V << 8 | uchar(C);
    return V;
}

// UTF-16 big-endian bytes as text.
QString Utf16(const std::string& Bytes)
{
    // An odd last byte is ignored. Surrogate pairs stay two units, which QString joins by itself.
    QString Out;
    for (size_t i = 0; i + 1 < Bytes.size(); i += 2) Out += QChar(char16_t(uchar(Bytes[i]) << 8 | uchar(Bytes[i + 1])));
    return Out;
}

// The outline a Type 3 glyph procedure fills, in font units; false when
// the procedure does anything else (pictures, colours, strokes, even-odd
// fills, changes of its coordinates).
bool OutlineOf(QPDFObjectHandle Procedure, const QTransform& ToUnits, TTrueTypeOutline& Outline)
{
    // Path segments wait in Segments until a painting operator decides their fate, so a path that
    // is never filled leaves no trace. Outline may already hold earlier fills when this returns
    // false, and the caller has to discard it.
    if (!Procedure.isStream()) return false;
    const std::string Bytes = StreamBytes(Procedure);
    TPdfContentLexer Lexer(Bytes);
    TPdfOperation Op;
    // Missing operands count as 0. The lambda refers to Op, so it reads whichever operation the
    // lexer delivered last.
    auto Num = [&](size_t i) { return i < Op.Operands.size() ? Op.Operands[i].Value : 0.0; };
    auto Map = [&](double X, double Y) { return ToUnits.map(QPointF(X, Y)); };
    QPointF Current, Start;
    std::vector<std::pair<char, std::vector<QPointF>>> Segments;
    while (Lexer.Next(Op)) {
        const std::string& O = Op.Operator;
        for (const TPdfOperand& A : Op.Operands)
            if (!A.IsNumber()) return false;
        // The width given here is ignored; ReadType3 takes advances from the font's Widths array.
        if (O == "d0" || O == "d1") continue;
        if (O == "m") {
            Start = Current = QPointF(Num(0), Num(1));
            Segments.push_back({'M', {Map(Num(0), Num(1))}});
        } else if (O == "l") {
            Current = QPointF(Num(0), Num(1));
            Segments.push_back({'L', {Map(Num(0), Num(1))}});
        } else if (O == "c" || O == "v" || O == "y") {
            QPointF C1(Num(0), Num(1)), C2(Num(2), Num(3)), P(Num(4), Num(5));
            // The short curve forms leave out one control point: v uses the current point as its
            // first, y uses the end point as its second.
            if (O == "v") {
                C1 = Current;
                C2 = QPointF(Num(0), Num(1));
                P = QPointF(Num(2), Num(3));
            } else if (O == "y") {
                C2 = P = QPointF(Num(2), Num(3));
            }
            // Current stays in the procedure's own coordinates, since a following v maps it again
            // through ToUnits.
            Current = P;
            Segments.push_back({'C', {Map(C1.x(), C1.y()), Map(C2.x(), C2.y()), Map(P.x(), P.y())}});
        } else if (O == "h") {
            Current = Start;
            Segments.push_back({'Z', {}});
        } else if (O == "re") {
            const double X = Num(0), Y = Num(1), W = Num(2), H = Num(3);
            Segments.push_back({'M', {Map(X, Y)}});
            Segments.push_back({'L', {Map(X + W, Y)}});
            Segments.push_back({'L', {Map(X + W, Y + H)}});
            Segments.push_back({'L', {Map(X, Y + H)}});
            Segments.push_back({'Z', {}});
            Start = Current = QPointF(X, Y);
        } else if (O == "f" || O == "F") {
            for (const auto& [Kind, P] : Segments) {
                if (Kind == 'M') Outline.MoveTo(P[0].x(), P[0].y());
                else if (Kind == 'L') Outline.LineTo(P[0].x(), P[0].y());
                else if (Kind == 'C') Outline.CubicTo(P[0].x(), P[0].y(), P[1].x(), P[1].y(), P[2].x(), P[2].y());
                else Outline.Close();
            }
            // Filling closes an open subpath implicitly, so the outline's last contour is closed
            // here.
            Outline.Close();
            Segments.clear();
        } else if (O == "n") {
            Segments.clear();
        } else {
            // Also reached by q, cm, Do and text operators: the whole glyph is refused rather than
            // drawn in part.
            return false;
        }
    }
    return Outline.Fits();
}

} // namespace

TPdfFont::TPdfFont(QPDFObjectHandle Font)
{
    if (!Font.isDictionary()) throw EXpsInexpressible(QStringLiteral("a font that is not a dictionary"));
    QPDFObjectHandle Subtype = Font.getKey("/Subtype");
    if (Subtype.isNameAndEquals("/Type0")) ReadComposite(Font);
    else if (Subtype.isNameAndEquals("/Type3")) ReadType3(Font);
    else
        throw EXpsInexpressible(QStringLiteral("the font %1 (%2)")
                                    .arg(FontName(Font), Subtype.isName() ? QString::fromStdString(Subtype.getName().substr(1))
                                                                          : QStringLiteral("of no kind")));
    // Has to precede CompleteProgram, which reads FText. Type 3 fonts skip that step because their
    // program was built here.
    ReadToUnicode(Font.getKey("/ToUnicode"));
    if (!FType3) CompleteProgram(FontName(Font));
    const QByteArray Program = WithEmptyGlyph(FProgram, FEmptyGlyph);
    // A result still sharing its data with FProgram means no glyph was added, so the advances
    // already read remain in step with the program.
    if (!Program.isSharedWith(FProgram)) {
        // A glyph added at the end, of no advance.
        FProgram = Program;
        if (FType3) FAdvances.resize(size_t(FEmptyGlyph) + 1, 0);
        else {
            // ReadAdvances appends, so the old list must go first.
            FAdvances.clear();
            ReadAdvances();
        }
    }
    // Covers the final program bytes only: two fonts with the same program but different widths or
    // ToUnicode maps get the same key.
    FKey = QCryptographicHash::hash(FProgram, QCryptographicHash::Md5);
}

void TPdfFont::CompleteProgram(const QString& Name)
{
    // The characters of its glyphs, as the ToUnicode map says (a glyph
    // drawn for several characters has none of its own).
    std::map<char32_t, quint16> Characters;
    for (const auto& [Code, Text] : FText) {
        const QList<uint> Points = Text.toUcs4();
        const quint16 G = Glyph(Code);
        // Glyph 0 stands for a missing glyph and gets no character. When several glyphs claim one
        // character, emplace keeps the first one visited.
        if (Points.size() == 1 && G != 0) Characters.emplace(char32_t(Points[0]), G);
    }
    FProgram = CompleteTrueTypeFont(FProgram, Characters, Name.toLatin1());
    // Read back from the completed program; Text falls back on it for codes the ToUnicode map
    // leaves out.
    FProgramCharacters = TrueTypeGlyphCharacters(FProgram);
}

void TPdfFont::ReadComposite(QPDFObjectHandle Font)
{
    const QString Name = FontName(Font);
    QPDFObjectHandle Encoding = Font.getKey("/Encoding");
    // With Identity-H each two-byte code is itself the CID, which is why widths and the glyph map
    // can be indexed directly by code.
    if (!Encoding.isNameAndEquals("/Identity-H"))
        throw EXpsInexpressible(QStringLiteral("the font %1 (its encoding)").arg(Name));
    QPDFObjectHandle Descendants = Font.getKey("/DescendantFonts");
    QPDFObjectHandle Cid = Descendants.isArray() && Descendants.getArrayNItems() == 1 ? Descendants.getArrayItem(0)
                                                                                      : QPDFObjectHandle::newNull();
    if (!Cid.isDictionary() || !Cid.getKey("/Subtype").isNameAndEquals("/CIDFontType2"))
        throw EXpsInexpressible(QStringLiteral("the font %1 (not TrueType)").arg(Name));
    QPDFObjectHandle Program = Cid.getKey("/FontDescriptor").getKeyIfDict("/FontFile2");
    if (!Program.isStream()) throw EXpsInexpressible(QStringLiteral("the font %1 (not embedded)").arg(Name));
    FProgram = QByteArray::fromStdString(StreamBytes(Program));
    // The explicit length is needed because the signature begins with a zero byte. OpenType
    // programs with CFF outlines start with other bytes and are refused.
    if (!FProgram.startsWith(QByteArray("\x00\x01\x00\x00", 4)) && !FProgram.startsWith("true"))
        throw EXpsInexpressible(QStringLiteral("the font %1 (its program)").arg(Name));

    ReadAdvances();
    QPDFObjectHandle Map = Cid.getKey("/CIDToGIDMap");
    if (Map.isStream()) {
        const std::string Bytes = StreamBytes(Map);
        FCidToGid.reserve(Bytes.size() / 2);
        // Entry c sits at bytes 2c and 2c + 1, high byte first.
        for (size_t i = 0; i + 1 < Bytes.size(); i += 2) FCidToGid.push_back(quint16(uchar(Bytes[i]) << 8 | uchar(Bytes[i + 1])));
    } else if (!Map.isNull() && !Map.isNameAndEquals("/Identity")) {
        throw EXpsInexpressible(QStringLiteral("the font %1 (its glyph map)").arg(Name));
    }

    QPDFObjectHandle Default = Cid.getKey("/DW");
    // PDF gives these widths in thousandths of an em; without DW the default is 1000, one full em.
    FDefaultWidth = (Default.isNumber() ? Default.getNumericValue() : 1000) / 1000;
    QPDFObjectHandle W = Cid.getKey("/W");
    const int N = W.isArray() ? W.getArrayNItems() : 0;
    // W mixes two forms: a first code with an array of widths, or a first code, a last code and
    // one width. [3 [500 600] 10 12 250] gives 0.5 to code 3, 0.6 to 4 and 0.25 to 10 through 12.
    for (int i = 0; i < N;) {
        QPDFObjectHandle First = W.getArrayItem(i);
        if (!First.isNumber()) break;
        const long long From = BoundedInt(First.getNumericValue(), 0, 1 << 24);
        QPDFObjectHandle Next = W.getArrayItem(i + 1);
        if (Next.isArray()) {
            const int Count = Next.getArrayNItems();
            for (int k = 0; k < Count && k < 65536; ++k) {
                QPDFObjectHandle V = Next.getArrayItem(k);
                if (V.isNumber()) FWidths[unsigned(From + k)] = V.getNumericValue() / 1000;
            }
            i += 2;
        } else if (Next.isNumber() && W.getArrayItem(i + 2).isNumber()) {
            const long long To = BoundedInt(Next.getNumericValue(), -1, 1 << 24);
            const double V = W.getArrayItem(i + 2).getNumericValue() / 1000;
            // The limit of 65536 codes keeps a huge range from filling the map.
            for (long long C = std::max(0LL, From); C <= To && C - From < 65536; ++C) FWidths[unsigned(C)] = V;
            i += 3;
        } else {
            // After a malformed entry the position of the next one is unknown, so reading stops
            // and the widths found so far are kept.
            break;
        }
    }
}

void TPdfFont::ReadType3(QPDFObjectHandle Font)
{
    FType3 = true;
    FOneByte = true;
    const QString Name = FontName(Font);
    QPDFObjectHandle Matrix = Font.getKey("/FontMatrix");
    if (Matrix.isArray() && Matrix.getArrayNItems() == 6) {
        double M[6];
        for (int i = 0; i < 6; ++i) {
            QPDFObjectHandle V = Matrix.getArrayItem(i);
            M[i] = V.isNumber() ? V.getNumericValue() : 0;
        }
        FFontMatrix = QTransform(M[0], M[1], M[2], M[3], M[4], M[5]);
    } else {
        FFontMatrix = QTransform(0.001, 0, 0, 0.001, 0, 0);
    }
    // A singular matrix would flatten every glyph to a line or a point.
    if (std::abs(FFontMatrix.determinant()) < 1e-12) throw EXpsInexpressible(QStringLiteral("the font %1 (its matrix)").arg(Name));
    FResources = Font.getKey("/Resources");

    QPDFObjectHandle First = Font.getKey("/FirstChar");
    QPDFObjectHandle Widths = Font.getKey("/Widths");
    const int FirstCode = First.isNumber() ? BoundedInt(First.getNumericValue(), 0, 256) : 0;
    if (Widths.isArray())
        for (int i = 0; i < Widths.getArrayNItems(); ++i) {
            QPDFObjectHandle V = Widths.getArrayItem(i);
            // Only the matrix's linear part applies to a width, so its translation is subtracted
            // again. With a scale of 0.001 a width of 500 becomes 0.5.
            if (V.isNumber() && FirstCode + i >= 0 && FirstCode + i < 256)
                FWidths[unsigned(FirstCode + i)] = FFontMatrix.map(QPointF(V.getNumericValue(), 0)).x() - FFontMatrix.dx();
        }
    FDefaultWidth = 0;

    // The procedure of each code, by the glyph names of the encoding.
    QPDFObjectHandle Procedures = Font.getKey("/CharProcs");
    QPDFObjectHandle Differences = Font.getKey("/Encoding").getKeyIfDict("/Differences");
    // Slot 0 stays empty for the missing glyph and code c takes slot c + 1, the numbering that
    // Glyph relies on.
    std::vector<TTrueTypeGlyph> Glyphs(257);
    // QTransform products apply the left factor first: glyph space to ems, then to font units. At
    // a scale of 0.001, x = 500 becomes 0.5 and then 1024.
    const QTransform ToUnits = FFontMatrix * QTransform::fromScale(kUnitsPerEm, kUnitsPerEm);
    int Code = 0;
    const int Count = Differences.isArray() ? Differences.getArrayNItems() : 0;
    // A number sets the code and each name after it takes the next one: [65 /a /b 97 /c] places a
    // at 65, b at 66 and c at 97.
    for (int i = 0; i < Count; ++i) {
        QPDFObjectHandle Item = Differences.getArrayItem(i);
        if (Item.isNumber()) {
            Code = BoundedInt(Item.getNumericValue(), -1, 256);
            continue;
        }
        if (!Item.isName() || Code < 0 || Code > 255) {
            ++Code;
            continue;
        }
        QPDFObjectHandle Procedure = Procedures.getKeyIfDict(Item.getName());
        TTrueTypeGlyph& G = Glyphs[size_t(Code + 1)];
        // Depends on the widths read above. A name without a procedure still gets its advance,
        // with an empty outline.
        G.Advance = BoundedInt(std::round(Width(unsigned(Code)) * kUnitsPerEm), 0, 65535);
        // Holds every procedure found, whereas FProcedures below keeps only those that could not
        // become outlines.
        if (Procedure.isStream()) FGlyphProcedures[unsigned(Code)] = Procedure;
        if (Procedure.isStream() && !OutlineOf(Procedure, ToUnits, G.Outline)) {
            // Drops whatever was filled before the procedure turned out to be inexpressible.
            G.Outline = TTrueTypeOutline();
            FProcedures[unsigned(Code)] = Procedure;
        }
        ++Code;
    }
    FProgram = BuildTrueTypeFont(Glyphs, kUnitsPerEm, Name.toLatin1());
    // Taken from the rounded units, so these advances agree exactly with the built program.
    for (const TTrueTypeGlyph& G : Glyphs) FAdvances.push_back(double(G.Advance) / kUnitsPerEm);
}

void TPdfFont::ReadAdvances()
{
    // The table directory, then units per em (head), the count of metrics
    // (hhea) and the advances (hmtx).
    const QByteArray& P = FProgram;
    // Reads past the end give 0, so a truncated program fails the checks below instead of
    // overrunning the buffer.
    auto U16 = [&](qsizetype At) { return At + 2 <= P.size() ? int(uchar(P[At])) << 8 | uchar(P[At + 1]) : 0; };
    auto U32 = [&](qsizetype At) { return qsizetype(quint32(U16(At)) << 16 | quint32(U16(At + 2))); };
    qsizetype Head = -1, Hhea = -1, Hmtx = -1, HmtxLength = 0;
    const int Tables = U16(4);
    for (int i = 0; i < Tables; ++i) {
        // The directory follows a 12-byte header; each 16-byte record holds tag, checksum, offset
        // (at 8) and length (at 12).
        const qsizetype Record = 12 + 16 * i;
        const QByteArray Tag = P.mid(Record, 4);
        if (Tag == "head") Head = U32(Record + 8);
        else if (Tag == "hhea") Hhea = U32(Record + 8);
        else if (Tag == "hmtx") {
            Hmtx = U32(Record + 8);
            HmtxLength = U32(Record + 12);
        }
    }
    if (Head < 0 || Hhea < 0 || Hmtx < 0) return;
    const int UnitsPerEm = U16(Head + 18);
    const int Metrics = U16(Hhea + 34);
    // All metrics must lie within both the file and the table's stated length; otherwise FAdvances
    // stays as it was.
    if (UnitsPerEm <= 0 || Metrics <= 0 || Hmtx + qsizetype(Metrics) * 4 > P.size() || qsizetype(Metrics) * 4 > HmtxLength)
        return;
    FAdvances.reserve(size_t(Metrics));
    // Each metric is four bytes, the advance followed by the left side bearing, which is skipped.
    for (int g = 0; g < Metrics; ++g) FAdvances.push_back(double(U16(Hmtx + 4 * g)) / UnitsPerEm);
}

// Returns -1 when the program's metrics could not be read, since 0 is a valid advance.
double TPdfFont::GlyphAdvance(quint16 Glyph) const
{
    // Glyphs past the last metric have its advance.
    if (FAdvances.empty()) return -1;
    return FAdvances[std::min<size_t>(Glyph, FAdvances.size() - 1)];
}

void TPdfFont::ReadToUnicode(QPDFObjectHandle Map)
{
    if (!Map.isStream()) return;
    std::string Bytes;
    // A damaged map costs only the text; the font can still be drawn.
    try {
        Bytes = StreamBytes(Map);
    } catch (const std::exception&) {
        return; // no characters known
    }
    TPdfContentLexer Lexer(Bytes);
    TPdfOperation Op;
    auto Set = [&](unsigned Code, const QString& Text) {
        if (FText.size() < kMaxMappings && !Text.isEmpty()) FText[Code] = Text;
    };
    // The map is read like a content stream: the entries between a begin and an end operator
    // arrive as the operands of the end operator.
    while (Lexer.Next(Op)) {
        const std::vector<TPdfOperand>& A = Op.Operands;
        if (Op.Operator == "endbfchar") {
            for (size_t i = 0; i + 1 < A.size(); i += 2)
                if (A[i].Kind == TPdfOperand::String && A[i + 1].Kind == TPdfOperand::String)
                    Set(BigEndian(A[i].Text), Utf16(A[i + 1].Text));
        } else if (Op.Operator == "endbfrange") {
            for (size_t i = 0; i + 2 < A.size(); i += 3) {
                if (A[i].Kind != TPdfOperand::String || A[i + 1].Kind != TPdfOperand::String) continue;
                const unsigned Low = BigEndian(A[i].Text), High = BigEndian(A[i + 1].Text);
                if (High < Low || High - Low > 65535) continue;
                for (unsigned C = Low; C <= High && FText.size() < kMaxMappings; ++C) {
                    // An array gives each code its own text, item k for Low + k; codes beyond its
                    // end stay unmapped.
                    if (A[i + 2].Kind == TPdfOperand::Array) {
                        const size_t k = C - Low;
                        if (k < A[i + 2].Items.size() && A[i + 2].Items[k].Kind == TPdfOperand::String)
                            Set(C, Utf16(A[i + 2].Items[k].Text));
                    } else if (A[i + 2].Kind == TPdfOperand::String) {
                        QString Text = Utf16(A[i + 2].Text);
                        if (Text.isEmpty()) break;
                        // A single string belongs to Low, and its last UTF-16 unit counts up:
                        // <0010> <0012> <0041> maps 16 to A, 17 to B and 18 to C.
                        Text.back() = QChar(char16_t(Text.back().unicode() + (C - Low)));
                        Set(C, Text);
                    }
                }
            }
        }
    }
}

void TPdfFont::Codes(const std::string& String, std::vector<unsigned>& Out) const
{
    Out.clear();
    if (FOneByte) {
        for (const char C : String) Out.push_back(uchar(C));
        return;
    }
    // Two-byte codes, high byte first; an odd last byte is dropped.
    for (size_t i = 0; i + 1 < String.size(); i += 2) Out.push_back(unsigned(uchar(String[i])) << 8 | uchar(String[i + 1]));
}

quint16 TPdfFont::Glyph(unsigned Code) const
{
    // Code 65 is glyph 66, as ReadType3 laid them out.
    if (FType3) return quint16(Code < 256 ? Code + 1 : 0);
    // An empty table means the identity mapping; codes past the end of a filled one give glyph 0.
    if (FCidToGid.empty()) return quint16(Code);
    return Code < FCidToGid.size() ? FCidToGid[Code] : 0;
}

QString TPdfFont::Text(unsigned Code) const
{
    const auto It = FText.find(Code);
    if (It != FText.end()) return It->second;
    // A glyph the map leaves out: the character the program's cmap gives it,
    // as PDF readers take it.
    const auto Own = FProgramCharacters.find(Glyph(Code));
    return Own == FProgramCharacters.end() ? QString() : QString::fromUcs4(&Own->second, 1);
}

// The width the PDF states for the code, which may differ from the program's own advance in
// GlyphAdvance.
double TPdfFont::Width(unsigned Code) const
{
    const auto It = FWidths.find(Code);
    return It == FWidths.end() ? FDefaultWidth : It->second;
}

QPainterPath TPdfFont::GlyphOutline(quint16 Glyph) const
{
    return TrueTypeGlyphPath(FProgram, Glyph);
}

// A null result means the code has no procedure or its outline is already in the program.
// Otherwise the program's glyph is blank, and the procedure itself has to be drawn.
QPDFObjectHandle TPdfFont::Procedure(unsigned Code) const
{
    const auto It = FProcedures.find(Code);
    return It == FProcedures.end() ? QPDFObjectHandle::newNull() : It->second;
}

QPDFObjectHandle TPdfFont::GlyphProcedure(unsigned Code) const
{
    const auto It = FGlyphProcedures.find(Code);
    return It == FGlyphProcedures.end() ? QPDFObjectHandle::newNull() : It->second;
}
