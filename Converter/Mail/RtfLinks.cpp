#include "Converter/Mail/RtfLinks.h"

#include "Converter/HTML/gtRTFEngEx.h"
#include "Converter/Mail/MailCodePage.h"
#include "Platform/Html/HtmlActiveContent.h"

#include <QList>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int kDefaultCodePage = 1252;

bool IsBlank(QChar C)
{
    return C.unicode() <= 0x20;
}

// Letters and digits of ASCII alone, whatever the locale.
bool IsLetter(char C)
{
    return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z');
}

bool IsDigit(char C)
{
    return C >= '0' && C <= '9';
}

bool IsHex(char C)
{
    return IsDigit(C) || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F');
}

// One argument of a field instruction from Pos on: quoted (to the next
// quote, "\" taking the character after it as it is) or bare (to a blank, a
// quote or a switch; "\\" is a backslash).
QString FieldArgument(QStringView Text, qsizetype& Pos)
{
    while (Pos < Text.size() && IsBlank(Text[Pos])) ++Pos;
    QString Arg;
    if (Pos < Text.size() && Text[Pos] == u'"') {
        for (++Pos; Pos < Text.size() && Text[Pos] != u'"'; ++Pos) {
            if (Text[Pos] == u'\\' && Pos + 1 < Text.size()) ++Pos;
            Arg += Text[Pos];
        }
        if (Pos < Text.size()) ++Pos;
        return Arg;
    }
    for (; Pos < Text.size() && !IsBlank(Text[Pos]) && Text[Pos] != u'"'; ++Pos) {
        if (Text[Pos] == u'\\') {
            if (Pos + 1 >= Text.size() || Text[Pos + 1] != u'\\') break;
            ++Pos;
        }
        Arg += Text[Pos];
    }
    return Arg;
}

// Text as a URI holds it (as the office helper writes targets): what it
// can't hold (quotes, blanks, backslashes, braces, characters outside ASCII)
// percent-encoded as UTF-8, a "%" that begins an escape kept.
QByteArray AsUri(const QString& Text)
{
    static const QByteArray Kept = QByteArrayLiteral("-._~:/?#[]@!$&'()*+,;=|");
    const QByteArray Bytes = Text.toUtf8();
    QByteArray Out;
    for (qsizetype i = 0; i < Bytes.size(); ++i) {
        const char C = Bytes[i];
        const bool Escape = C == '%' && i + 2 < Bytes.size() && IsHex(Bytes[i + 1]) && IsHex(Bytes[i + 2]);
        if (IsLetter(C) || IsDigit(C) || Kept.contains(C) || Escape) Out += C;
        else Out += '%' + QByteArray::number(uchar(C), 16).toUpper().rightJustified(2, '0');
    }
    return Out;
}

// The instruction a HYPERLINK field with that target gets: the address
// SafeLinkUrl gives, or the jump; empty for a target it refuses.
QByteArray SafeInstruction(const QString& Target)
{
    const QString Trimmed = Target.trimmed();
    if (Trimmed.startsWith(u'#')) {
        // A place is named as its bookmark is, not as a URI: quotes and
        // backslashes escaped for the field, the rest written as RTF text.
        QString Mark = Trimmed.mid(1);
        if (Mark.isEmpty()) return QByteArray();
        Mark.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
        return "\\*\\fldinst HYPERLINK \\\\l \"" + RtfEscape(Mark) + '"';
    }
    const QString Url = SafeLinkUrl(Target);
    // An address SafeLinkUrl gives needs no escaping in RTF; AsUri keeps it.
    return Url.isEmpty() ? QByteArray() : "\\*\\fldinst HYPERLINK \"" + AsUri(Url) + '"';
}

// Destinations that hold what an object is made of (its class, data, name),
// which go with a linked object.
bool IsObjectPart(const QByteArray& Word)
{
    static const QList<QByteArray> Parts{"objclass", "objname",  "objdata", "objtime", "objsect",
                                         "objitem",  "objtopic", "objalias", "oleclsid"};
    return Parts.contains(Word);
}

struct TSpan {
    qsizetype From = 0, To = 0;
    QByteArray Text;    // what takes its place
    bool Group = false; // a whole group, braces and all
};

// An instruction of a field: where it is, what it says.
struct TPiece {
    TSpan Span;
    QString Text;
};

// What a field keeps of its own while its content is read.
struct TField {
    QList<TSpan> Keywords;      // "\field" and its result's "\fldrslt"
    QList<TPiece> Instructions; // its instruction groups, its own one too
};

// What an object keeps of its own while its content is read: a linked
// object becomes its result.
struct TLinkedObject {
    QList<TSpan> Spans; // its keywords, its result's keyword, its parts
    bool Linked = false;
};

// The text of an instruction, and its bytes not yet decoded.
struct TInstruction {
    qsizetype At = 0; // of its keyword in the output
    QString Text;
    QByteArray Bytes;
};

// Small: a document may nest groups deeply.
struct TGroup {
    qsizetype Start = 0; // of its "{" in the output
    int Uc = 1;          // characters of a "\uN" fallback
    int Sink = -1;       // the group whose instruction its text is, if any
    QByteArray First;    // its first control word, when nothing comes before it
    bool Begun = false;  // text or a control word came
    std::unique_ptr<TField> Field;
    std::unique_ptr<TLinkedObject> Object;
    std::unique_ptr<TInstruction> Instruction;
};

class TRewriter {
public:
    explicit TRewriter(const QByteArray& In) : FIn(In) {}

    QByteArray Run()
    {
        FOut.reserve(FIn.size());
        while (FPos < FIn.size()) {
            const char C = FIn[FPos];
            if (C == '{') Open();
            else if (C == '}') {
                Copy(1);
                if (!FGroups.empty()) Close(true);
                FSkip = 0;
            } else if (C == '\\') Control();
            else Text();
        }
        while (!FGroups.empty()) Close(false);
        return FOut;
    }

private:
    void Copy(qsizetype Count)
    {
        FOut.append(FIn.constData() + FPos, Count);
        FPos += Count;
    }

    TInstruction* Sink()
    {
        const int S = FGroups.empty() ? -1 : FGroups.back().Sink;
        return S < 0 ? nullptr : FGroups[size_t(S)].Instruction.get();
    }

    void Decode(TInstruction& I)
    {
        if (I.Bytes.isEmpty()) return;
        bool Ok = false;
        const QString T = MailCodePage::Decode(I.Bytes, FCodePage, &Ok);
        I.Text += Ok ? T : QString::fromLatin1(I.Bytes);
        I.Bytes.clear();
    }

    // A character of text: into the instruction it belongs to, unless it
    // is part of a "\uN" fallback.
    void Byte(char B)
    {
        if (FSkip > 0) {
            --FSkip;
            return;
        }
        if (TInstruction* S = Sink()) S->Bytes += B;
    }

    void Unit(char16_t U)
    {
        if (FSkip > 0) {
            --FSkip;
            return;
        }
        if (TInstruction* S = Sink()) {
            Decode(*S);
            S->Text += QChar(U);
        }
    }

    void Text()
    {
        const qsizetype From = FPos;
        bool Shown = false;
        while (FPos < FIn.size() && FIn[FPos] != '{' && FIn[FPos] != '}' && FIn[FPos] != '\\') {
            const char C = FIn[FPos++];
            // Line breaks are no text of RTF.
            if (C == '\r' || C == '\n') continue;
            Byte(C);
            Shown = true;
        }
        FOut.append(FIn.constData() + From, FPos - From);
        if (Shown) {
            FStar = -1;
            if (!FGroups.empty()) FGroups.back().Begun = true;
        }
    }

    void Open()
    {
        TGroup G;
        G.Start = FOut.size();
        if (!FGroups.empty()) {
            G.Uc = FGroups.back().Uc;
            G.Sink = FGroups.back().Sink;
        }
        FGroups.push_back(std::move(G));
        Copy(1);
        FSkip = 0;
        FStar = -1;
    }

    void Control()
    {
        const qsizetype From = FOut.size();
        const qsizetype At = FPos;
        if (FPos + 1 >= FIn.size()) {
            Copy(1);
            return;
        }
        const char D = FIn[FPos + 1];
        if (!IsLetter(D)) {
            const bool Hex = D == '\'' && FPos + 3 < FIn.size() && IsHex(FIn[FPos + 2]) && IsHex(FIn[FPos + 3]);
            Copy(Hex ? 4 : 2);
            const qsizetype Star = FStar;
            FStar = -1;
            if (D != '*' && !FGroups.empty()) FGroups.back().Begun = true;
            if (Hex) Byte(char(FIn.mid(At + 2, 2).toInt(nullptr, 16)));
            else if (D == '*') FStar = Star >= 0 ? Star : From;
            else if (D == '\\' || D == '{' || D == '}') Byte(D);
            else if (D == '~') Unit(0x00A0);
            else if (D == '_') Unit(0x2011);
            else if (D != '\r' && D != '\n' && D != '-' && FSkip > 0) --FSkip;
            return;
        }
        qsizetype P = FPos + 1;
        while (P < FIn.size() && IsLetter(FIn[P])) ++P;
        const QByteArray Word = FIn.mid(FPos + 1, P - FPos - 1);
        const bool Negative = P + 1 < FIn.size() && FIn[P] == '-' && IsDigit(FIn[P + 1]);
        if (Negative) ++P;
        bool HasParam = false;
        qint64 Param = 0;
        for (; P < FIn.size() && IsDigit(FIn[P]); ++P) {
            HasParam = true;
            Param = std::min<qint64>(Param * 10 + (FIn[P] - '0'), 1LL << 40);
        }
        if (Negative) Param = -Param;
        if (P < FIn.size() && FIn[P] == ' ') ++P;
        Copy(P - FPos);
        const qsizetype Star = FStar >= 0 ? FStar : From;
        const bool Starred = FStar >= 0;
        FStar = -1;
        if (Word == "bin") {
            // Bytes of that count follow, as they are.
            Copy(std::clamp<qint64>(Param, 0, FIn.size() - FPos));
            return;
        }
        Keyword(Word, HasParam, Param, Starred, {Star, FOut.size(), {}});
    }

    void Keyword(const QByteArray& Word, bool HasParam, qint64 Param, bool Starred, const TSpan& Span)
    {
        if (FGroups.empty()) return;
        TGroup& G = FGroups.back();
        const int Index = int(FGroups.size()) - 1;
        TGroup* Parent = Index > 0 ? &FGroups[size_t(Index - 1)] : nullptr;
        if (!G.Begun) G.First = Word;
        G.Begun = true;
        if (Word == "object") {
            if (!G.Object) G.Object = std::make_unique<TLinkedObject>();
            G.Object->Spans << Span;
        } else if ((Word == "objautlink" || Word == "objlink") && G.Object) {
            G.Object->Linked = true;
            G.Object->Spans << Span;
        } else if (Word == "result" && (G.Object || (Parent && Parent->Object))) {
            (G.Object ? G.Object : Parent->Object)->Spans << Span;
        }
        if (Word == "field") {
            if (!G.Field) G.Field = std::make_unique<TField>();
            G.Field->Keywords << Span;
        } else if (Word == "fldinst") {
            // Its text from here on.
            if (!G.Instruction) G.Instruction = std::make_unique<TInstruction>(TInstruction{Span.From, {}, {}});
            G.Sink = Index;
        } else if (Word == "fldrslt") {
            TField* F = G.Field ? G.Field.get() : Parent && !G.Instruction ? Parent->Field.get() : nullptr;
            if (F) F->Keywords << Span;
        } else if (Starred || Word == "pict") {
            // A destination whose content is no text.
            G.Sink = -1;
        } else if (Word == "ansicpg" && HasParam && Param > 0 && !FCodePageSet) {
            FCodePage = int(Param);
            FCodePageSet = true;
        } else if (Word == "uc" && HasParam) {
            G.Uc = int(std::clamp<qint64>(Param, 0, 16));
        } else if (Word == "u" && HasParam) {
            Unit(char16_t(Param < 0 ? Param + 65536 : Param));
            FSkip = G.Uc;
        } else if (FSkip > 0) {
            --FSkip;
        } else if (Sink()) {
            static const QList<std::pair<QByteArray, char16_t>> Characters{
                {"tab", u'\t'},      {"par", u'\n'},      {"line", u'\n'},     {"emspace", u' '},
                {"enspace", u' '},   {"qmspace", u' '},   {"lquote", 0x2018},  {"rquote", 0x2019},
                {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"emdash", 0x2014}, {"endash", 0x2013},
                {"bullet", 0x2022}};
            for (const auto& [Name, Character] : Characters)
                if (Word == Name) Unit(Character);
        }
    }

    // Ends the innermost group (its "}" copied already with Brace; else
    // the document ended first).
    void Close(bool Brace)
    {
        TGroup G = std::move(FGroups.back());
        FGroups.pop_back();
        TGroup* Parent = FGroups.empty() ? nullptr : &FGroups.back();
        const TSpan Whole{G.Start, FOut.size(), {}, true};
        // The template a reader fetches as it opens the document.
        if (G.First == "template") {
            Replace(G.Start, {Whole});
            return;
        }
        if (Parent && Parent->Object && IsObjectPart(G.First)) Parent->Object->Spans << Whole;
        // A linked object shows its result: the link and what the object
        // is made of go.
        if (G.Object && G.Object->Linked) {
            // What else the group is is read again with what is left.
            Replace(G.Start, G.Object->Spans);
            return;
        }
        if (G.Instruction) {
            Decode(*G.Instruction);
            // The instruction is the group from its keyword on: the whole
            // group when nothing comes before it (what does is text of the
            // group around).
            const bool Whole = G.Instruction->At == G.Start + 1;
            TPiece Piece{{Whole ? G.Start : G.Instruction->At, FOut.size() - (Whole || !Brace ? 0 : 1), {}, Whole},
                         G.Instruction->Text};
            if (G.Field) {
                G.Field->Instructions << Piece;
            } else if (Parent && Parent->Field) {
                Parent->Field->Instructions << Piece;
                return;
            } else {
                // An instruction outside a field.
                if (const std::optional<QString> Target = HyperlinkFieldTarget(Piece.Text)) {
                    Piece.Span.Text = Written(Piece.Span, SafeInstruction(*Target));
                    Replace(G.Start, {Piece.Span});
                } else if (FieldReachesOutside(Piece.Text)) {
                    Replace(G.Start, {Piece.Span});
                }
                return;
            }
        }
        if (!G.Field) return;
        // The instructions in the order they are written, read as one and
        // each alone: a HYPERLINK either way is one, and so is a field that
        // reaches outside the document.
        QList<TPiece>& Pieces = G.Field->Instructions;
        std::sort(Pieces.begin(), Pieces.end(), [](const TPiece& A, const TPiece& B) { return A.Span.From < B.Span.From; });
        QString Instruction;
        for (const TPiece& P : std::as_const(Pieces)) Instruction += P.Text;
        std::optional<QString> Target = HyperlinkFieldTarget(Instruction);
        for (qsizetype i = 0; i < Pieces.size() && !Target; ++i) Target = HyperlinkFieldTarget(Pieces[i].Text);
        bool Outside = !Target && FieldReachesOutside(Instruction);
        for (qsizetype i = 0; i < Pieces.size() && !Target && !Outside; ++i) Outside = FieldReachesOutside(Pieces[i].Text);
        if (!Target && !Outside) return;
        QList<TSpan> Edits;
        for (const TPiece& P : std::as_const(Pieces)) Edits << P.Span;
        const QByteArray Safe = Target ? SafeInstruction(*Target) : QByteArray();
        if (!Safe.isEmpty()) {
            // The first instruction written again, the others left out.
            Edits.front().Text = Written(Edits.front(), Safe);
        } else {
            // The field becomes its result.
            Edits += G.Field->Keywords;
        }
        Replace(G.Start, Edits);
    }

    // An instruction as it takes the place of the span.
    static QByteArray Written(const TSpan& Span, const QByteArray& Instruction)
    {
        return Span.Group && !Instruction.isEmpty() ? '{' + Instruction + '}' : Instruction;
    }

    // The output from From on with each span in it replaced by its text.
    // Where a span leaves nothing, a blank keeps a control word before it
    // from running into what follows.
    void Replace(qsizetype From, QList<TSpan> Edits)
    {
        std::sort(Edits.begin(), Edits.end(), [](const TSpan& A, const TSpan& B) { return A.From < B.From; });
        const auto Word = [](char C) { return IsLetter(C) || IsDigit(C); };
        QByteArray New;
        qsizetype Pos = From;
        bool Removed = false;
        const auto Append = [&](QByteArrayView Piece) {
            if (Piece.isEmpty()) return;
            const char Before = !New.isEmpty() ? New.back() : From > 0 ? FOut[From - 1] : '\0';
            if (Removed && Word(Before) && (Word(Piece.front()) || Piece.front() == ' ' || Piece.front() == '-'))
                New += ' ';
            New += Piece;
            Removed = false;
        };
        for (const TSpan& E : std::as_const(Edits)) {
            // One inside another left out already.
            if (E.From < Pos) continue;
            Append(QByteArrayView(FOut).sliced(Pos, E.From - Pos));
            Append(E.Text);
            Removed = Removed || E.Text.isEmpty();
            Pos = E.To;
        }
        Append(QByteArrayView(FOut).sliced(Pos));
        FOut.truncate(From);
        FOut += New;
        // What the enclosing group noted of the output from there on (a
        // result's keyword in the group just ended) is gone.
        if (FGroups.empty()) return;
        if (TLinkedObject* O = FGroups.back().Object.get()) O->Spans.removeIf([From](const TSpan& S) { return S.From >= From; });
        if (!FGroups.back().Field) return;
        TField& F = *FGroups.back().Field;
        F.Keywords.removeIf([From](const TSpan& S) { return S.From >= From; });
        F.Instructions.removeIf([From](const TPiece& P) { return P.Span.From >= From; });
    }

    const QByteArray& FIn;
    QByteArray FOut;
    qsizetype FPos = 0;
    std::vector<TGroup> FGroups;
    int FSkip = 0;         // characters of a "\uN" fallback still to pass over
    qsizetype FStar = -1;  // where a "\*" just before began
    int FCodePage = kDefaultCodePage;
    bool FCodePageSet = false;
};

} // namespace

std::optional<QString> HyperlinkFieldTarget(QStringView Instruction)
{
    qsizetype Pos = 0;
    while (Pos < Instruction.size() && IsBlank(Instruction[Pos])) ++Pos;
    constexpr QStringView Keyword = u"HYPERLINK";
    if (Instruction.mid(Pos, Keyword.size()).compare(Keyword, Qt::CaseInsensitive) != 0) return std::nullopt;
    Pos += Keyword.size();
    QString Target, Mark;
    bool HasTarget = false;
    while (true) {
        while (Pos < Instruction.size() && IsBlank(Instruction[Pos])) ++Pos;
        if (Pos >= Instruction.size()) break;
        if (Instruction[Pos] == u'\\' && Pos + 1 < Instruction.size() && Instruction[Pos + 1] != u'\\') {
            // "\l" names a place in the target; "\o" (a tip) and "\t" (a
            // frame) take an argument too; the others none.
            const QChar Switch = Instruction[Pos + 1].toLower();
            Pos += 2;
            if (Switch == u'l') Mark = FieldArgument(Instruction, Pos);
            else if (Switch == u'o' || Switch == u't') FieldArgument(Instruction, Pos);
            continue;
        }
        const qsizetype Before = Pos;
        const QString Argument = FieldArgument(Instruction, Pos);
        if (!HasTarget) Target = Argument;
        HasTarget = true;
        if (Pos == Before) ++Pos;
    }
    if (!Mark.isEmpty()) Target += u'#' + Mark;
    return Target;
}

bool FieldReachesOutside(QStringView Instruction)
{
    // DDE and DDEAUTO, INCLUDE, INCLUDEPICTURE and INCLUDETEXT, IMPORT,
    // LINK, DATABASE and RD: each names a file, a share, an address or a
    // program that the reader fetches, reads or starts.
    static const QStringView Keywords[] = {u"DDE", u"INCLUDE", u"IMPORT", u"LINK", u"DATABASE", u"RD"};
    qsizetype Pos = 0;
    while (Pos < Instruction.size() && IsBlank(Instruction[Pos])) ++Pos;
    const QStringView Rest = Instruction.mid(Pos);
    for (const QStringView Keyword : Keywords)
        if (Rest.startsWith(Keyword, Qt::CaseInsensitive)) return true;
    return false;
}

QByteArray RtfWithSafeLinks(const QByteArray& Rtf)
{
    // Written again until nothing changes: where a group is a field and an
    // instruction at once, what one reading left out or wrote can make the
    // next read the groups around it otherwise. An RTF of a mail program
    // takes one reading, and one more to tell.
    QByteArray Written = Rtf;
    for (int Reading = 0; Reading < 16; ++Reading) {
        QByteArray Next = TRewriter(Written).Run();
        if (Next == Written) break;
        Written = std::move(Next);
    }
    return Written;
}
