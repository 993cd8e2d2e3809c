/*
 * Splits the bytes of a PDF content stream into operations, each an operator with the operands
 * written before it. Next collects operands through Read until a keyword arrives; Read picks the
 * reader for a token by its first character and calls itself for arrays and dictionaries. The
 * readers share the position FPos and leave it after what they have consumed. "BI" is special,
 * since raw image data follows it, and goes through ReadInlineImage. Malformed input is not
 * reported: stray characters are passed over, and whatever is open at the end of the data simply
 * ends there.
 */
#include "Platform/Pdf/PdfContentLexer.h"

#include <cstring>

namespace {

// Arrays and dictionaries nest no deeper than this; deeper ones are read
// as if they ended there.
constexpr int kMaxDepth = 32;

bool IsSpace(char C)
{
    // The zero byte counts as white space in PDF.
    return C == ' ' || C == '\n' || C == '\r' || C == '\t' || C == '\f' || C == '\0';
}

bool IsDelimiter(char C)
{
    return C == '(' || C == ')' || C == '<' || C == '>' || C == '[' || C == ']' || C == '{' || C == '}' || C == '/'
           || C == '%';
}

bool IsRegular(char C)
{
    return !IsSpace(C) && !IsDelimiter(C);
}

int HexValue(char C)
{
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    return -1;
}

} // namespace

const TPdfOperand& TPdfOperand::Entry(const std::string& Key) const
{
    // A missing key gives a reference to this shared empty operand, so lookups can be chained
    // without a test. A reference to a found entry is good only as long as this operand keeps it.
    static const TPdfOperand None;
    const auto It = Entries.find(Key);
    return It == Entries.end() ? None : It->second;
}

// Only pointers into Bytes are kept, so the string must outlive the lexer and not change
// meanwhile.
TPdfContentLexer::TPdfContentLexer(const std::string& Bytes) : FPos(Bytes.data()), FEnd(Bytes.data() + Bytes.size()) {}

void TPdfContentLexer::SkipSpace()
{
    while (FPos < FEnd) {
        if (IsSpace(*FPos)) {
            // A comment runs up to its line break, which the next round skips as white space.
            ++FPos;
        } else if (*FPos == '%') {
            while (FPos < FEnd && *FPos != '\n' && *FPos != '\r') ++FPos;
        } else {
            return;
        }
    }
}

void TPdfContentLexer::ReadName(std::string& Out)
{
    // FPos is at the "/".
    Out.assign(1, '/');
    ++FPos;
    while (FPos < FEnd && IsRegular(*FPos)) {
        // "#" with two hex digits stands for one byte, so "/A#42" reads as "/AB". Without two
        // digits the "#" is kept as an ordinary character.
        if (*FPos == '#' && FEnd - FPos >= 3 && HexValue(FPos[1]) >= 0 && HexValue(FPos[2]) >= 0) {
            Out += char(HexValue(FPos[1]) * 16 + HexValue(FPos[2]));
            FPos += 3;
        } else {
            Out += *FPos++;
        }
    }
}

void TPdfContentLexer::ReadLiteral(std::string& Out)
{
    // FPos is at the "(".
    Out.clear();
    ++FPos;
    // Balanced parentheses belong to the text, so "(a(b)c)" gives "a(b)c"; only the one that
    // brings Depth to 0 ends the string.
    int Depth = 1;
    while (FPos < FEnd) {
        const char C = *FPos++;
        if (C == '(') {
            ++Depth;
        } else if (C == ')') {
            if (--Depth == 0) return;
        } else if (C == '\\' && FPos < FEnd) {
            const char E = *FPos++;
            switch (E) {
            case 'n': Out += '\n'; continue;
            case 'r': Out += '\r'; continue;
            case 't': Out += '\t'; continue;
            case 'b': Out += '\b'; continue;
            case 'f': Out += '\f'; continue;
            case '\r':
                // A line break after a backslash continues the line.
                if (FPos < FEnd && *FPos == '\n') ++FPos;
                continue;
            case '\n': continue;
            default:
                if (E >= '0' && E <= '7') {
                    int V = E - '0';
                    // An octal escape has one to three digits: "\101" is 1 * 64 + 0 * 8 + 1 = 65,
                    // the letter A. Values above 255 keep their low eight bits.
                    for (int k = 0; k < 2 && FPos < FEnd && *FPos >= '0' && *FPos <= '7'; ++k) V = V * 8 + (*FPos++ - '0');
                    Out += char(V & 0xFF);
                } else {
                    Out += E; // \( \) \\ and unknown escapes
                }
                continue;
            }
        } else if (C == '\r') {
            // Line breaks read as one line feed.
            if (FPos < FEnd && *FPos == '\n') ++FPos;
            Out += '\n';
            continue;
        }
        Out += C;
    }
}

void TPdfContentLexer::ReadHex(std::string& Out)
{
    // FPos is past the "<".
    Out.clear();
    // The first digit of a pair, or -1 when none is waiting.
    int High = -1;
    while (FPos < FEnd && *FPos != '>') {
        const int V = HexValue(*FPos++);
        if (V < 0) continue;
        if (High < 0) {
            High = V;
        } else {
            Out += char(High * 16 + V);
            High = -1;
        }
    }
    // A missing last digit counts as 0, so "<414>" gives the bytes 0x41 and 0x40.
    if (High >= 0) Out += char(High * 16);
    if (FPos < FEnd) ++FPos;
}

bool TPdfContentLexer::ReadNumber(double& Out)
{
    // Works on a copy of the position: after a failure FPos still stands at the first character,
    // and Read can take the same characters as a keyword.
    const char* P = FPos;
    bool Negative = false;
    while (P < FEnd && (*P == '+' || *P == '-')) Negative = (*P++ == '-') != Negative;
    double Value = 0;
    // At least one digit is needed on either side of the point, so "4." and ".5" are numbers while
    // "." alone is not.
    bool Digits = false;
    while (P < FEnd && *P >= '0' && *P <= '9') {
        Value = Value * 10 + (*P++ - '0');
        Digits = true;
    }
    if (P < FEnd && *P == '.') {
        ++P;
        double Scale = 0.1;
        while (P < FEnd && *P >= '0' && *P <= '9') {
            Value += (*P++ - '0') * Scale;
            Scale *= 0.1;
            Digits = true;
        }
    }
    // Not a number unless it ends there ("1.2.3" and "-x" are keywords).
    if (!Digits || (P < FEnd && IsRegular(*P))) return false;
    FPos = P;
    Out = Negative ? -Value : Value;
    return true;
}

// Reads one token. Operand means Out is filled, Keyword that Word is, Close that a bracket ended
// the enclosing array or dictionary, and End that the data ran out. Depth is 0 at the level of
// operators and grows by one with each nesting.
TPdfContentLexer::TToken TPdfContentLexer::Read(TPdfOperand& Out, std::string& Word, int Depth)
{
    for (;;) {
        SkipSpace();
        if (FPos >= FEnd) return End;
        const char C = *FPos;
        // Out may hold an earlier token, so its kind is reset on each round; the "null" case below
        // relies on this.
        Out.Kind = TPdfOperand::Null;
        if (C == '/') {
            Out.Kind = TPdfOperand::Name;
            ReadName(Out.Text);
            return Operand;
        }
        if (C == '(') {
            Out.Kind = TPdfOperand::String;
            ReadLiteral(Out.Text);
            return Operand;
        }
        if (C == '<') {
            ++FPos;
            if (FPos < FEnd && *FPos == '<') {
                ++FPos;
                Out.Kind = TPdfOperand::Dict;
                Out.Entries.clear();
                if (Depth >= kMaxDepth) return Operand;
                TPdfOperand Key, Value;
                std::string Ignored;
                for (;;) {
                    const TToken K = Read(Key, Ignored, Depth + 1);
                    // A closing bracket and the end of the data both finish the dictionary. A key
                    // left without a value is dropped, as in "<< /A 1 /B >>", which keeps only /A.
                    if (K != Operand) break;
                    const TToken V = Read(Value, Ignored, Depth + 1);
                    if (V != Operand) break;
                    // A pair whose key is not a name is read but not stored, which keeps the
                    // following pairs in step. If a key is repeated, its last value stays.
                    if (Key.Kind == TPdfOperand::Name) Out.Entries[Key.Text] = std::move(Value);
                    Value = TPdfOperand();
                }
                return Operand;
            }
            Out.Kind = TPdfOperand::String;
            ReadHex(Out.Text);
            return Operand;
        }
        if (C == '[') {
            ++FPos;
            Out.Kind = TPdfOperand::Array;
            Out.Items.clear();
            if (Depth >= kMaxDepth) return Operand;
            TPdfOperand Item;
            std::string Ignored;
            while (Read(Item, Ignored, Depth + 1) == Operand) {
                Out.Items.push_back(std::move(Item));
                // The item was moved from, so the next one starts with a fresh operand.
                Item = TPdfOperand();
            }
            return Operand;
        }
        if (C == ']' || C == '>') {
            ++FPos;
            // ">>" is taken as one bracket; otherwise its second half would close the next level
            // out as well.
            if (C == '>' && FPos < FEnd && *FPos == '>') ++FPos;
            if (Depth > 0) return Close;
            continue; // a stray closing bracket
        }
        if (C == ')' || C == '{' || C == '}') {
            ++FPos;
            continue;
        }
        if ((C >= '0' && C <= '9') || C == '+' || C == '-' || C == '.') {
            if (ReadNumber(Out.Value)) {
                Out.Kind = TPdfOperand::Number;
                return Operand;
            }
        }
        // What gets here starts with a regular character, because the cases above and SkipSpace
        // deal with the rest. At least one character is therefore consumed, and the loop can't
        // stand still.
        const char* Start = FPos;
        while (FPos < FEnd && IsRegular(*FPos)) ++FPos;
        const size_t Length = size_t(FPos - Start);
        if (Length == 4 && std::memcmp(Start, "true", 4) == 0) {
            Out.Kind = TPdfOperand::Bool;
            Out.Value = 1;
            return Operand;
        }
        if (Length == 5 && std::memcmp(Start, "false", 5) == 0) {
            Out.Kind = TPdfOperand::Bool;
            Out.Value = 0;
            return Operand;
        }
        if (Length == 4 && std::memcmp(Start, "null", 4) == 0) return Operand;
        // Inside an array or dictionary a keyword is out of place: passed over.
        if (Depth > 0) continue;
        Word.assign(Start, Length);
        return Keyword;
    }
}

void TPdfContentLexer::ReadInlineImage(TPdfOperation& Op)
{
    // The dictionary up to "ID", then one white-space character, then the
    // data up to "EI" standing alone.
    TPdfOperand Dict;
    Dict.Kind = TPdfOperand::Dict;
    TPdfOperand Key, Value;
    std::string Word;
    for (;;) {
        const TToken K = Read(Key, Word, 0);
        if (K == End) break;
        if (K == Keyword) {
            if (Word == "ID") break;
            continue;
        }
        const TToken V = Read(Value, Word, 0);
        // "ID" in the place of a value also ends the dictionary; the key before it is dropped.
        if (V == Keyword && Word == "ID") break;
        if (V != Operand) continue;
        if (Key.Kind == TPdfOperand::Name) Dict.Entries[Key.Text] = std::move(Value);
        Value = TPdfOperand();
    }
    Op.Operands.push_back(std::move(Dict));
    // Skips the single white-space character after "ID". Skipping more could swallow image bytes
    // that look like spaces.
    if (FPos < FEnd) ++FPos;
    const char* Start = FPos;
    const char* P = FPos;
    while (P + 1 < FEnd) {
        // The letters must stand apart: white space or the start of the data before them, and no
        // regular character after. "xEI" or "EIx" inside the data doesn't end it.
        if (P[0] == 'E' && P[1] == 'I' && (P == Start || IsSpace(P[-1])) && (P + 2 == FEnd || !IsRegular(P[2]))) break;
        ++P;
    }
    // With no "EI" found, everything up to the end is taken as data.
    if (P + 1 >= FEnd) P = FEnd;
    const char* DataEnd = P;
    // The white space before "EI" is not data.
    if (DataEnd > Start && IsSpace(DataEnd[-1])) --DataEnd;
    Op.ImageData.assign(Start, size_t(DataEnd - Start));
    // Continues after "EI", so it never shows up as an operator of its own.
    FPos = P < FEnd ? P + 2 : FEnd;
}

// Reads the next operation, replacing what Op held. For "1 0 0 rg" the operands are three numbers
// and the operator is "rg". Returns false at the end of the data; operands with no operator after
// them may then be left in Op.
bool TPdfContentLexer::Next(TPdfOperation& Op)
{
    Op.Operator.clear();
    Op.Operands.clear();
    Op.ImageData.clear();
    for (;;) {
        // Each operand is read straight into a new last element, which is removed again when the
        // token turns out not to be one.
        Op.Operands.emplace_back();
        const TToken T = Read(Op.Operands.back(), Op.Operator, 0);
        if (T == Operand) continue;
        Op.Operands.pop_back();
        if (T == End) return false;
        if (T == Close) continue;
        if (Op.Operator == "BI") {
            // The dictionary becomes the only operand of "BI", and the bytes go to ImageData.
            Op.Operands.clear();
            ReadInlineImage(Op);
        }
        return true;
    }
}
