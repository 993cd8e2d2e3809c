/*
 * Removes a white rectangle fill from the start of each page's content, working on tokens rather
 * than on a drawn page. WithoutPaperFill sends every page through a TPaperFillFilter of its own,
 * which writes the content to a buffer, and replaces the page's content only when the filter
 * reports Dropped. The filter gathers operands until their operator arrives, follows fill colour
 * and graphics state, and holds back the first rectangle until the next operator shows whether it
 * is filled. Once something is painted or the fill is dropped, it copies the rest unchanged.
 */
#include "Platform/Pdf/PaperFill.h"

#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

using TToken = QPDFTokenizer::Token;

bool IsNumber(const TToken& T)
{
    return T.getType() == QPDFTokenizer::tt_integer || T.getType() == QPDFTokenizer::tt_real;
}

bool IsNumber(const TToken& T, double Value)
{
    // The value is compared as a number, so "1", "1.0" and "1.000" are all equal to 1.
    return IsNumber(T) && std::strtod(T.getValue().c_str(), nullptr) == Value;
}

// Whether an ExtGState leaves white filled on white as it is: the blend
// modes that could change it (Difference, Exclusion) and soft masks are out.
bool Neutral(QPDFObjectHandle State)
{
    if (!State.isDictionary()) return false;
    QPDFObjectHandle Blend = State.getKey("/BM");
    // A blend mode may be given as an array of names; only its first entry is looked at.
    if (Blend.isArray() && Blend.getArrayNItems() > 0) Blend = Blend.getArrayItem(0);
    const bool NormalBlend = Blend.isNull() || (Blend.isName() && (Blend.getName() == "/Normal" || Blend.getName() == "/Compatible"));
    QPDFObjectHandle Mask = State.getKey("/SMask");
    return NormalBlend && (Mask.isNull() || (Mask.isName() && Mask.getName() == "/None"));
}

// Passes a page's content on, leaving out "x y w h re f" when it is the
// first thing painted and the fill colour is white.
class TPaperFillFilter : public QPDFObjectHandle::TokenFilter {
public:
    explicit TPaperFillFilter(QPDFObjectHandle States) : FStates(States) {}

    void handleToken(const TToken& T) override
    {
        // From here on the decision has been made, and tokens pass straight through.
        if (FDone) return writeToken(T);
        if (T.getType() != QPDFTokenizer::tt_word) {
            // Spaces and comments are gathered along with the operands, so a later Flush restores
            // the content exactly.
            FOperands.push_back(T);
            return;
        }
        const std::string& Op = T.getValue();
        if (!FHeld.empty()) {
            // The fill must be the very next operator after "re". In "1 g 0 0 595 842 re f" the "1
            // g" has already been written, and everything after it up to "f" disappears.
            if ((Op == "f" || Op == "F" || Op == "f*") && FWhite.back() && FNeutral) {
                // The fill itself goes; what painted nothing before it stays.
                FHeld.clear();
                FOperands.clear();
                FDone = Dropped = true;
                return;
            }
            // Another operator came first, such as "W" for clipping or a second "re", so the
            // rectangle is written out ahead of it to keep the order.
            Flush(FHeld);
        }
        // Only a rectangle that begins a path is held; with earlier segments the fill would cover
        // more than this rectangle.
        if (Op == "re" && !FPath && Numbers() == 4) {
            FHeld = std::move(FOperands);
            FOperands.clear();
            FHeld.push_back(T);
            FPath = true;
            return;
        }
        static const std::set<std::string> Painting{"f", "F", "f*", "B", "B*", "b", "b*", "S", "s", "sh", "Do",
                                                    "BI", "Tj", "TJ", "'", "\"", "d0", "d1"};
        // Anything painted ends the search, because a white fill after it could cover something
        // visible.
        if (Painting.count(Op)) FDone = true;
        else if (Op == "q") FWhite.push_back(FWhite.back());
        else if (Op == "Q") {
            if (FWhite.size() > 1) FWhite.pop_back();
        } else if (Op == "rg") FWhite.back() = Numbers() == 3 && AllNumbers(1);
        else if (Op == "g") FWhite.back() = Numbers() == 1 && AllNumbers(1);
        else if (Op == "k") FWhite.back() = Numbers() == 4 && AllNumbers(0);
        else if (Op == "cs" || Op == "sc" || Op == "scn") FWhite.back() = false;
        else if (Op == "gs") FNeutral = FNeutral && GraphicStateNeutral();
        else if (Op == "m" || Op == "l" || Op == "c" || Op == "v" || Op == "y" || Op == "h" || Op == "re") FPath = true;
        else if (Op == "n") FPath = false;
        Flush(FOperands);
        writeToken(T);
    }

    void handleEOF() override
    {
        // Content may end with a rectangle or operands still waiting; the rectangle came first.
        Flush(FHeld);
        Flush(FOperands);
    }

    bool Dropped = false;

private:
    int Numbers() const
    {
        // Counts the numeric operands, or gives -1 if something other than numbers, spaces and
        // comments is among them, so that no comparison with a count matches.
        int N = 0;
        for (const TToken& T : FOperands) {
            if (IsNumber(T)) ++N;
            else if (T.getType() != QPDFTokenizer::tt_space && T.getType() != QPDFTokenizer::tt_comment) return -1;
        }
        return N;
    }

    bool AllNumbers(double Value) const
    {
        for (const TToken& T : FOperands)
            if (IsNumber(T) && !IsNumber(T, Value)) return false;
        return true;
    }

    bool GraphicStateNeutral()
    {
        for (const TToken& T : FOperands)
            if (T.getType() == QPDFTokenizer::tt_name)
                return FStates.isDictionary() && Neutral(FStates.getKey(T.getValue()));
        return false;
    }

    void Flush(std::vector<TToken>& Tokens)
    {
        for (const TToken& T : Tokens) writeToken(T);
        Tokens.clear();
    }

    QPDFObjectHandle FStates;
    std::vector<TToken> FOperands; // since the last operator
    std::vector<TToken> FHeld;     // a rectangle waiting for what is done with it
    // One entry per open "q" level, telling whether the fill colour is white. It starts as false
    // because the initial fill colour is black.
    std::vector<bool> FWhite{false};
    bool FNeutral = true;
    bool FPath = false;
    bool FDone = false;
};

} // namespace

QByteArray WithoutPaperFill(const QByteArray& Pdf)
{
    try {
        QPDF Doc;
        Doc.setSuppressWarnings(true);
        Doc.processMemoryFile("page pictures", Pdf.constData(), size_t(Pdf.size()));
        bool Changed = false;
        for (QPDFPageObjectHelper& Page : QPDFPageDocumentHelper(Doc).getAllPages()) {
            // Resources can be inherited from a parent node of the page tree, which getAttribute
            // follows.
            QPDFObjectHandle Resources = Page.getAttribute("/Resources", false);
            TPaperFillFilter Filter(Resources.isDictionary() ? Resources.getKey("/ExtGState") : QPDFObjectHandle::newNull());
            Pl_Buffer Content("page content");
            Page.filterContents(&Filter, &Content);
            if (!Filter.Dropped) continue;
            // getBuffer hands over ownership of the buffer.
            std::unique_ptr<Buffer> Bytes(Content.getBuffer());
            const std::string Text(reinterpret_cast<const char*>(Bytes->getBuffer()), Bytes->getSize());
            // One new stream takes the place of the page's content, even where that was an array
            // of several.
            Page.getObjectHandle().replaceKey("/Contents", QPDFObjectHandle::newStream(&Doc, Text));
            Changed = true;
        }
        if (!Changed) return Pdf;
        QPDFWriter Out(Doc);
        Out.setOutputMemory();
        // The other streams are copied as they are.
        Out.setStreamDataMode(qpdf_s_preserve);
        Out.write();
        std::unique_ptr<Buffer> Written(Out.getBuffer());
        return QByteArray(reinterpret_cast<const char*>(Written->getBuffer()), qsizetype(Written->getSize()));
    } catch (const std::exception&) {
        // Whatever qpdf throws, also halfway through the pages, the caller gets the input bytes
        // back.
        return Pdf;
    }
}
