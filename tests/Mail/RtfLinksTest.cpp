// The HYPERLINK fields of an RTF body, read and written again so that they
// lead only where every output's links lead; the rest of the RTF as it was.
#include "Converter/Mail/RtfLinks.h"

#include <gtest/gtest.h>

namespace {

// Both RTF strings of a case are appended to kHead, whose outermost group is still open, so a
// complete fragment ends with one "}" more than it opens: of the "}}}" after Plain the first
// closes the result, the second the field and the third the document. The cases cut off by the end
// leave closing braces out on purpose.
struct TFieldCase {
    // Becomes the test's name with anything but letters and digits turned into "_". Two names that
    // differ only in such characters would collide, and GoogleTest wants each name once.
    const char* Name;
    // Written as R"f(...)f" because texts such as alert(1)" hold a bracket followed by a quote,
    // which would end a plain R"(...)" literal too early.
    const char* Body;    // RTF after the document's head
    // Compared byte for byte, and also read in again, so it must be a text that a second pass
    // leaves as it is.
    const char* Written; // what RtfWithSafeLinks makes of it
};

// The head of every document: a font table, a paragraph with an escape and
// a picture's group, which stay as they are.
const QByteArray kHead = R"f({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0 Arial;}}\f0 Caf\'e9 {\*\bkmkstart top}{\*\bkmkend top}\par )f";

const TFieldCase kFieldCases[] = {
    {"plain web address stays as written",
     R"f({\field{\*\fldinst HYPERLINK "https://web.example/a"}{\fldrslt Plain}}})f",
     R"f({\field{\*\fldinst HYPERLINK "https://web.example/a"}{\fldrslt Plain}}})f"},
    {"address written as every output writes it",
     R"f({\field{\*\fldinst HYPERLINK "HTTPS://Host.Example/x y"}{\fldrslt Capital}}})f",
     R"f({\field{\*\fldinst HYPERLINK "https://host.example/x%20y"}{\fldrslt Capital}}})f"},
    {"place in the target joined to it, other switches left out",
     R"f({\field{\*\fldinst HYPERLINK "https://web.example/p" \\l "sec" \\o "tip"}{\fldrslt Place}}})f",
     R"f({\field{\*\fldinst HYPERLINK "https://web.example/p#sec"}{\fldrslt Place}}})f"},
    {"jump within the document",
     R"f({\field{\*\fldinst HYPERLINK \\l "top"}{\fldrslt Up}}})f",
     R"f({\field{\*\fldinst HYPERLINK \\l "top"}{\fldrslt Up}}})f"},
    {"keyword and target split over groups, blanks, a data field",
     R"f({\field\flddirty{\*\fldinst {\rtlch\fcs1 \af0  HYPER}{\insrsid1 LINK   "https://split.}{\insrsid2 example/a" }{\*\datafield 00d0c9ea}}{\fldrslt {\cs15\ul Split}}}})f",
     R"f({\field\flddirty{\*\fldinst HYPERLINK "https://split.example/a"}{\fldrslt {\cs15\ul Split}}}})f"},
    {"escapes in the target, a character beyond a byte with its fallback",
     R"f({\field{\*\fldinst HYPERLINK "https://esc.example/caf\'e9\u8364?-\{x\}"}{\fldrslt Escaped}}})f",
     R"f({\field{\*\fldinst HYPERLINK "https://esc.example/caf%C3%A9%E2%82%AC-%7Bx%7D"}{\fldrslt Escaped}}})f"},
    {"backslashes of the field and of RTF",
     R"f({\field{\fldinst HYPERLINK "http:\\\\\\\\esc.example\\\\bs"}{\fldrslt Slashes}}})f",
     R"f({\field{\*\fldinst HYPERLINK "http://esc.example/bs"}{\fldrslt Slashes}}})f"},
    {"bare target, keyword in small letters",
     R"f({\field{\*\fldinst hyperlink mailto:keeper@web.example}{\fldrslt Mail}}})f",
     R"f({\field{\*\fldinst HYPERLINK "mailto:keeper@web.example"}{\fldrslt Mail}}})f"},
    {"first target taken, a second left out",
     R"f({\field{\*\fldinst HYPERLINK "ftp://web.example/f" "javascript:alert(1)"}{\fldrslt Two}}})f",
     R"f({\field{\*\fldinst HYPERLINK "ftp://web.example/f"}{\fldrslt Two}}})f"},
    // Refused: the field becomes the text it shows.
    {"script", R"f({\field{\*\fldinst HYPERLINK "javascript:alert(1)"}{\fldrslt {\ul Script}}}})f", R"f({{{\ul Script}}}})f"},
    {"script spelt with an escape", R"f({\field{\*\fldinst HYPERLINK "java\'73cript:alert(1)"}{\fldrslt Hidden}}})f",
     R"f({{Hidden}}})f"},
    {"script without a blank after the keyword", R"f({\field{\*\fldinst HYPERLINK"javascript:alert(1)"}{\fldrslt Close}}})f",
     R"f({{Close}}})f"},
    {"basic script", R"f({\field{\*\fldinst HYPERLINK "vbscript:msgbox(1)"}{\fldrslt Basic}}})f", R"f({{Basic}}})f"},
    {"data document", R"f({\field{\*\fldinst HYPERLINK "data:text/html,<b>x</b>"}{\fldrslt Data}}})f", R"f({{Data}}})f"},
    {"file", R"f({\field{\*\fldinst HYPERLINK "file:///etc/passwd"}{\fldrslt File}}})f", R"f({{File}}})f"},
    {"share", R"f({\field{\*\fldinst HYPERLINK "\\\\\\\\server\\\\share\\\\x.exe"}{\fldrslt Share}}})f", R"f({{Share}}})f"},
    {"share, backslashes once", R"f({\field{\*\fldinst HYPERLINK "\\\\server\\share\\x.exe"}{\fldrslt Share}}})f",
     R"f({{Share}}})f"},
    {"relative path", R"f({\field{\*\fldinst HYPERLINK "payload.exe"}{\fldrslt Relative}}})f", R"f({{Relative}}})f"},
    // A place is named as its bookmark is: no URI's escapes.
    {"jump to a place named beyond ASCII",
     R"f({\field{\*\fldinst HYPERLINK \\l "\u252?-anchor"}{\fldrslt Down}}})f",
     R"f({\field{\*\fldinst HYPERLINK \\l "\u252?-anchor"}{\fldrslt Down}}})f"},
    {"jump to a place named with a percent sign and a quote",
     R"f({\field{\*\fldinst HYPERLINK \\l "x%41y \\"q\\""}{\fldrslt Down}}})f",
     R"f({\field{\*\fldinst HYPERLINK \\l "x%41y \\"q\\""}{\fldrslt Down}}})f"},
    {"place alone, empty", R"f({\field{\*\fldinst HYPERLINK \\l ""}{\fldrslt Nowhere}}})f", R"f({{Nowhere}}})f"},
    {"field's own text, kept apart from a control word before it",
     R"f({\b\field{\*\fldinst HYPERLINK "smb://server/x"}bold}})f", R"f({\b bold}})f"},
    {"target from a field within the instruction",
     R"f({\field{\*\fldinst HYPERLINK "{\field{\*\fldinst QUOTE x}{\fldrslt javascript:alert(1)}}"}{\fldrslt Nested}}})f",
     R"f({{Nested}}})f"},
    {"a refused field in a result", R"f({\field{\*\fldinst PAGE}{\fldrslt {\field{\*\fldinst HYPERLINK "x.exe"}{\fldrslt In}}}}})f",
     R"f({\field{\*\fldinst PAGE}{\fldrslt {{In}}}}})f"},
    {"instruction outside a field", R"f({\*\fldinst HYPERLINK "javascript:alert(1)"}Left})f", R"f(Left})f"},
    // What comes before the keyword is text of the group around.
    {"instruction after text of its group, refused", R"f({\b Bold \fldinst HYPERLINK "javascript:alert(1)"}})f",
     R"f({\b Bold }})f"},
    {"instruction after text of its group, kept", R"f({\b Bold \fldinst HYPERLINK "HTTP://Web.Example"}})f",
     R"f({\b Bold \*\fldinst HYPERLINK "http://web.example/"}})f"},
    {"other fields stay", R"f({\field{\*\fldinst PAGE \\* MERGEFORMAT}{\fldrslt 1}}})f",
     R"f({\field{\*\fldinst PAGE \\* MERGEFORMAT}{\fldrslt 1}}})f"},
    // Fields that fetch from outside or start a program become their result.
    {"picture from a share",
     R"f({\field{\*\fldinst INCLUDEPICTURE "\\\\\\\\server\\\\share\\\\a.png" \\d}{\fldrslt {\pict\pngblip 89}}}})f",
     R"f({{{\pict\pngblip 89}}}})f"},
    {"text of another file", R"f({\field{\*\fldinst INCLUDETEXT "c:\\\\secret.txt"}{\fldrslt Included}}})f", R"f({{Included}}})f"},
    {"program started", R"f({\field{\*\fldinst DDEAUTO c:\\\\windows\\\\cmd.exe "/k calc.exe"}{\fldrslt Run}}})f",
     R"f({{Run}}})f"},
    {"exchange in small letters after blanks", R"f({\field{\*\fldinst    dde excel "sheet"}{\fldrslt Data}}})f", R"f({{Data}}})f"},
    {"import without the star", R"f({\field{\fldinst IMPORT "x.wmf"}{\fldrslt Imported}}})f", R"f({{Imported}}})f"},
    {"link to a workbook",
     R"f({\field{\*\fldinst LINK Excel.Sheet.8 "\\\\\\\\server\\\\book.xls" "R1C1" \\a \\r}{\fldrslt Linked}}})f",
     R"f({{Linked}}})f"},
    {"database", R"f({\field{\*\fldinst DATABASE \\d "c:\\\\db.mdb" \\s "select"}{\fldrslt Rows}}})f", R"f({{Rows}}})f"},
    {"referenced document", R"f({\field{\*\fldinst RD "other.doc"}{\fldrslt }}})f", R"f({{}}})f"},
    {"keyword split over groups", R"f({\field{\*\fldinst {\b INCLUDE}{PICTURE "http://x.example/a.png"}}{\fldrslt Split}}})f",
     R"f({{Split}}})f"},
    {"keyword spelt with an escape", R"f({\field{\*\fldinst \'49NCLUDEPICTURE "a.png"}{\fldrslt Escaped}}})f", R"f({{Escaped}}})f"},
    {"keyword from a field within the instruction",
     R"f({\field{\*\fldinst {\field{\*\fldinst QUOTE "x"}{\fldrslt INCLUDEPICTURE}} "a.png"}{\fldrslt Built}}})f",
     R"f({{Built}}})f"},
    {"field within an instruction",
     R"f({\field{\*\fldinst {\field{\*\fldinst INCLUDETEXT "x.doc"}{\fldrslt QUOTE}} "y"}{\fldrslt Outer}}})f",
     R"f({\field{\*\fldinst {{QUOTE}} "y"}{\fldrslt Outer}}})f"},
    {"field in the result of another", R"f({\field{\*\fldinst PAGE}{\fldrslt {\field{\*\fldinst DDEAUTO a b}{\fldrslt In}}}}})f",
     R"f({\field{\*\fldinst PAGE}{\fldrslt {{In}}}}})f"},
    {"reaching instruction outside a field", R"f({\*\fldinst INCLUDEPICTURE "a.png"}Left})f", R"f(Left})f"},
    {"reaching field cut off in its instruction", R"f({\field{\*\fldinst INCLUDEPICTURE "\\\\\\\\s\\\\a)f", R"f({)f"},
    {"fields that look alike stay", R"f({\field{\*\fldinst INDEX \\e "x"}{\fldrslt Index}}{\field{\*\fldinst DATE}{\fldrslt Today}}})f",
     R"f({\field{\*\fldinst INDEX \\e "x"}{\fldrslt Index}}{\field{\*\fldinst DATE}{\fldrslt Today}}})f"},
    // Linked objects show their result; embedded ones stay.
    {"object linked and kept up to date",
     R"f({\object\objautlink\rsltpict\objw100{\*\objclass Excel.Sheet.8}{\*\objdata 0105000002}{\result {\pict\pngblip 89}}}})f",
     R"f({\rsltpict\objw100{{\pict\pngblip 89}}}})f"},
    {"object linked", R"f({\object\objlink{\*\objclass Word.Document.8}{\*\objname x}{\result Shown}}})f", R"f({{Shown}}})f"},
    {"object embedded", R"f({\object\objemb{\*\objclass Paint}{\*\objdata 01}{\result Shown}}})f",
     R"f({\object\objemb{\*\objclass Paint}{\*\objdata 01}{\result Shown}}})f"},
    {"template fetched on opening", R"f({\*\template \\\\server\\share\\t.dotm}After})f", R"f(After})f"},
    // Cut off by the end of the document.
    {"refused, cut off in its result", R"f({\field{\*\fldinst HYPERLINK "javascript:alert(1)"}{\fldrslt Cut)f", R"f({{Cut)f"},
    {"refused, cut off in its instruction", R"f({\field{\*\fldinst HYPERLINK "file:///x)f", R"f({)f"},
    {"kept, cut off in its instruction", R"f({\field{\*\fldinst HYPERLINK "https://cut.example/)f",
     R"f({\field{\*\fldinst HYPERLINK "https://cut.example/"})f"},
};

// GoogleTest finds this by the argument's type, so it has to stay in the namespace of TFieldCase.
// Without it a failing case would be shown as the raw bytes of its three pointers.
void PrintTo(const TFieldCase& C, std::ostream* Out)
{
    *Out << C.Name;
}

// Holds no state and only gives the TEST_P its GetParam. The instantiated suite is called
// Forms/RtfFieldLinks, so the plain TESTs named RtfFieldLinks further down form a suite of their
// own and do not use this class.
class RtfFieldLinks : public ::testing::TestWithParam<TFieldCase> {};

} // namespace

// Runs once for each row of kFieldCases. Because the head is part of both sides, a change to the
// font table, to the escaped \'e9 or to the starred bookmark groups fails here as well, even if
// the field itself comes out right.
TEST_P(RtfFieldLinks, LeadOnlyToTheWebAndKeepTheirText)
{
    const TFieldCase& C = GetParam();
    // Serves twice: as the result expected from Body and as the input of the second pass.
    const QByteArray Written = kHead + C.Written;
    EXPECT_EQ(RtfWithSafeLinks(kHead + C.Body), Written);
    // Written so, a field is read as it was written.
    EXPECT_EQ(RtfWithSafeLinks(Written), Written);
}

// The last argument names each test after its row, so that a single form can be picked with a
// filter: "share, backslashes once" runs as share__backslashes_once.
INSTANTIATE_TEST_SUITE_P(Forms, RtfFieldLinks, ::testing::ValuesIn(kFieldCases), [](const auto& Info) {
    std::string Name;
    // The cast to uchar is needed because isalnum is undefined for negative values, which a plain
    // char beyond ASCII can have.
    for (const char* P = Info.param.Name; *P; ++P) Name += std::isalnum(uchar(*P)) ? *P : '_';
    return Name;
});

// The instructions here are the field's own text and not RTF, so a switch is \l where the table
// above has \\l. The target comes back as it stands, neither checked nor escaped: "x y" keeps its
// blank, though RtfWithSafeLinks refuses a relative path. \o and \t take the argument after them,
// so "a tip" is not mistaken for the target. In a\\b\h the doubled backslash is one character of
// the target, while the single one ends it and starts a switch.
TEST(RtfFieldLinks, HyperlinkTargetsAsAReaderTakesThem)
{
    const struct {
        const char* Instruction;
        // No value means that the field is no HYPERLINK at all; an empty string means a HYPERLINK
        // that names no target. Callers have to tell the two apart. A place given by \l follows a
        // "#", with or without an address before it.
        std::optional<QString> Target;
    } Cases[] = {
        {R"f(HYPERLINK "https://a.example/" \l "m")f", QStringLiteral("https://a.example/#m")},
        {R"f( hyperlink \l "m")f", QStringLiteral("#m")},
        {R"f(HYPERLINK \o "a tip" "x y" \t "_blank")f", QStringLiteral("x y")},
        {R"f(HYPERLINK "a\"b\\c")f", QStringLiteral("a\"b\\c")},
        {R"f(HYPERLINK a\\b\h)f", QStringLiteral("a\\b")},
        {R"f(HYPERLINK "unterminated)f", QStringLiteral("unterminated")},
        {"HYPERLINK", QString()},
        {"HYPERLINK \\", QString()},
        {"PAGE", std::nullopt},
        {"", std::nullopt},
    };
    // The instruction is added to the message because the loop goes on after a failure and the
    // compared values alone would not tell the row.
    for (const auto& C : Cases) EXPECT_EQ(HyperlinkFieldTarget(QString::fromLatin1(C.Instruction)), C.Target) << C.Instruction;
}

// The first word decides, after leading blanks or tabs and in capitals or small letters. It has to
// match as a whole: INDEX stays although it starts like INCLUDE, and INCLUDEPICTURE as an argument
// of QUOTE does not count. HYPERLINK gives false, since such a field is judged by its target
// instead.
TEST(RtfFieldLinks, FieldsThatReachOutsideAsAReaderTakesThem)
{
    const struct {
        // Only the first row is a raw literal. In the others C++ takes away one level of
        // backslashes, so "\\d" is the switch \d.
        const char* Instruction;
        bool Outside;
    } Cases[] = {
        {R"f(INCLUDEPICTURE "\\\\server\\a.png" \d)f", true},
        {"  includetext c:\\\\x.doc", true},
        {"\tDDEAUTO cmd \"/k calc\"", true},
        {"DDE excel sheet", true},
        {"INCLUDE a.doc", true},
        {"Import x.wmf", true},
        {"LINK Excel.Sheet.8 x", true},
        {"DATABASE \\d x.mdb", true},
        {"RD other.doc", true},
        {"HYPERLINK \"https://a.example/\"", false},
        {"PAGE", false},
        {"INDEX \\e x", false},
        {"QUOTE \"INCLUDEPICTURE\"", false},
        {"", false},
    };
    for (const auto& C : Cases) EXPECT_EQ(FieldReachesOutside(QString::fromLatin1(C.Instruction)), C.Outside) << C.Instruction;
}
