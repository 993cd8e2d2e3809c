/*
 * Keeps an XML tree in memory and offers lookups by name, path and attribute, typed attribute
 * values, copying, merging and writing. A node owns the children in its FNodes, and deleting a
 * node frees all below it and takes it out of its parent. Text and attribute values stay escaped
 * as loaded until Prepare turns them into plain text, once, so code that reads or stores them
 * directly has to call Prepare first. Walks over whole subtrees keep their own lists instead of
 * recursing, so deep nesting can't exhaust the stack. Saving makes the complete text first and
 * touches the target file only when that has succeeded.
 */
#include "Common/TxmlNode.h"

#include "Common/Exceptions.h"
#include "Common/TxmlParser.h"
#include "Common/xFileUtil.h"
#include "Common/xToken.h"

#include <QBuffer>
#include <QFileInfo>
#include <QIODevice>
#include <QRegularExpression>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Names ignoring letter case (Unicode case folding).
bool SameName(const QString& A, const QString& B)
{
    return QString::compare(A, B, Qt::CaseInsensitive) == 0;
}


// "&" characters are dropped from both sides before comparing, so "Sa&ve" matches "Save".
bool LooseEqual(const QString& A, const QString& B)
{
    return EqualText(StripAmpersands(A), StripAmpersands(B));
}

// Blanks and control characters off both ends.
QString TrimControls(const QString& S)
{
    // Everything up to code 32 goes, tabs and line breaks included; a no-break space (U+00A0)
    // stays.
    qsizetype b = 0, e = S.size();
    while (b < e && S[b].unicode() <= 32) ++b;
    while (e > b && S[e - 1].unicode() <= 32) --e;
    return (b == 0 && e == S.size()) ? S : S.mid(b, e - b);
}

// Empty steps are dropped: "\a\\b\" gives a and b, while "" and "\" give an empty list, which
// callers have to expect.
QStringList SplitPath(const QString& Path)
{
    return Path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

QStringList SplitLines(const QString& Text)
{
    static const QRegularExpression re(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = Text.split(re);
    // A final line break ends the last line rather than starting an empty one.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    // "a", a line break, "b" and a final line break give two lines; empty lines further up stay in
    // the list.
    return lines;
}

struct Pair {
    QString Name, Value;
};

// Lines of name=value pairs; the name is the text before the first "=".
QList<Pair> ParsePairs(const QString& Text)
{
    QList<Pair> pairs;
    for (const QString& line : SplitLines(Text)) {
        if (line.isEmpty()) continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Without "=" the whole line is the name and the value is empty. In "a=b=c" the name is a
        // and the value "b=c".
        if (eq < 0) pairs.append({line, QString()});
        else pairs.append({line.left(eq), line.mid(eq + 1)});
    }
    return pairs;
}

// All pairs have to match; an empty list of pairs matches every node.
bool MatchesPairs(const TxmlNode* Node, const QList<Pair>& Pairs)
{
    for (const Pair& p : Pairs)
        if (!LooseEqual(Node->GetValues(p.Name), p.Value)) return false;
    return true;
}

// Member names separated by runs of "," or ";".
QStringList SplitEnumNames(const QString& EnumNames)
{
    static const QRegularExpression re(QStringLiteral("[,;]+"));
    // Empty entries are skipped and take up no number: in "a,,b" the name b has index 1.
    QStringList names = EnumNames.split(re, Qt::SkipEmptyParts);
    for (QString& n : names) n = n.trimmed();
    return names;
}

// The leading integer of a text, read like the run time reads integers:
// leading blanks, a sign, decimal digits or hexadecimal digits after "$",
// "x", "X" or "0x". 0 when there is no number.
qint64 LeadingInteger(const QString& S)
{
    // Reading stops at the first character that is no digit of the base: "65abc" gives 65, "x41"
    // gives 65 and "abc" gives 0.
    qsizetype i = 0;
    const qsizetype n = S.size();
    while (i < n && S[i] == QLatin1Char(' ')) ++i;
    bool neg = false;
    if (i < n && (S[i] == QLatin1Char('+') || S[i] == QLatin1Char('-'))) {
        neg = S[i] == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < n && (S[i] == QLatin1Char('$') || S[i] == QLatin1Char('x') || S[i] == QLatin1Char('X'))) {
        base = 16;
        ++i;
    } else if (i + 1 < n && S[i] == QLatin1Char('0') && (S[i + 1] == QLatin1Char('x') || S[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    qint64 value = 0;
    for (; i < n; ++i) {
        const char16_t c = S[i].unicode();
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0) break;
        // From 2^40 on further digits are read but not added, so the value stays below about 2^44
        // and can't overflow however long the text is.
        if (value < (qint64(1) << 40)) value = value * base + d; // saturates far above 127
    }
    return neg ? -value : value;
}

char16_t Code(QChar c) { return c.unicode(); }
// Through unsigned char, so that a byte such as 0xE9 gives 233 and not a negative number widened
// to a wrong code.
char16_t Code(char c) { return static_cast<unsigned char>(c); }

template <typename Str>
bool HasAt(const Str& S, qsizetype Pos, const char* Lit)
{
    // The bounds are checked for every character, so an entity cut off by the end of the text is
    // no match. Letter case counts.
    for (qsizetype k = 0; Lit[k]; ++k)
        if (Pos + k >= S.size() || S.at(Pos + k) != Lit[k]) return false;
    return true;
}

// One pass from left to right whose output is not looked at again: "&amp;lt;" gives "&lt;" and not
// "<". The same code serves texts of QChar and of bytes, with Ch as the character type.
template <typename Str, typename Ch>
Str Unescape(const Str& S)
{
    static const struct { const char* Entity; char Plain; } kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&nbsp;", ' '},
    };
    // Text without "&" is handed back shared, which spares the copy for most plain values.
    if (!S.contains('&')) return S;
    Str out;
    out.reserve(S.size());
    const qsizetype n = S.size();
    qsizetype i = 0;
    while (i < n) {
        const Ch c = S.at(i);
        if (c != '&') {
            out.append(c);
            ++i;
            continue;
        }
        bool done = false;
        for (const auto& e : kEntities) {
            if (HasAt(S, i, e.Entity)) {
                out.append(Ch(e.Plain));
                i += qsizetype(strlen(e.Entity));
                done = true;
                break;
            }
        }
        if (done) continue;
        if (i + 1 < n && S.at(i + 1) == '#') {
            const qsizetype semi = S.indexOf(';', i + 2);
            const qsizetype end = semi < 0 ? n : semi;
            QString number;
            for (qsizetype k = i + 2; k < end; ++k) number.append(QChar(Code(S.at(k))));
            const qint64 v = LeadingInteger(number);
            // Only codes 0 to 127 are replaced, since these are one unit in a byte text as well as
            // in a QString. "&#65;" gives "A"; "&#233;" stays as written.
            if (v >= 0 && v <= 127) {
                out.append(Ch(char(v)));
                i = semi < 0 ? n : semi + 1;
                continue;
            }
        }
        // Anything else stays: the "&" and the character after it.
        out.append(c);
        if (i + 1 < n) out.append(S.at(i + 1));
        i += 2;
    }
    return out;
}

TDateTime Today()
{
    return std::floor(DateTimeUtil::Now());
}

// The whole text has to be a number: "12a" gives 0 here, whereas LeadingInteger would read 12.
int ToIntOrZero(const QString& S)
{
    bool ok = false;
    const int v = S.toInt(&ok, 10);
    return ok ? v : 0;
}

// A two-digit year placed in the fifty years around the current one.
int FullYear(int yy)
{
    const int now = QDate::currentDate().year();
    // The result lies between base and base + 99. With 2024 as the current year base is 1974: 80
    // becomes 1980, while 30 first gives 1930, which is below base, and so becomes 2030.
    const int base = now - 50;
    int year = yy + base / 100 * 100;
    if (year < base) year += 100;
    return year;
}

// Visits every node below Root in document order, without recursion (a
// tree may be nested far deeper than the stack goes), up to the first node
// Fn answers with a node, which it answers.
template <typename Visit>
TxmlNode* WalkBelow(const TxmlNode* Root, Visit&& Fn)
{
    // Each entry is a node whose children are being visited, with the index of the next child; the
    // list takes the place of the call stack.
    std::vector<std::pair<const TxmlNode*, int>> Levels{{Root, 0}};
    while (!Levels.empty()) {
        auto& [Parent, Next] = Levels.back();
        if (Next == Parent->Count()) {
            Levels.pop_back();
            continue;
        }
        // Next is moved on before the emplace_back below, which may move the entries and leave
        // Parent and Next dangling. They must not be used after it.
        TxmlNode* n = Parent->GetNodes(Next++);
        if (TxmlNode* r = Fn(n)) return r;
        if (n->Count() > 0) Levels.emplace_back(n, 0);
    }
    return nullptr;
}

// What Find answers for Root's children, else for the children of each
// node below Root in document order: a recursive search's order.
template <typename Scan>
TxmlNode* SearchBelow(const TxmlNode* Root, Scan&& Find)
{
    if (TxmlNode* r = Find(Root)) return r;
    return WalkBelow(Root, Find);
}

// A comment's text as XML holds it: what XML 1.0 can't hold left out, as
// in other text, and a blank put between two hyphens and after a last
// one, since "--" would end the comment (a comment read from a file made
// by hand may hold them).
QString CommentText(const QString& Text)
{
    QString Out = LeaveOutNonXmlChars(Text);
    // The blank goes in after the first hyphen and the search goes on from there, so overlapping
    // pairs are caught as well: "---" becomes "- --" and then "- - -".
    for (qsizetype i = Out.indexOf(QLatin1String("--")); i >= 0; i = Out.indexOf(QLatin1String("--"), i))
        Out.insert(++i, QLatin1Char(' '));
    if (Out.endsWith(QLatin1Char('-'))) Out += QLatin1Char(' ');
    return Out;
}

} // namespace

QString XMLEscape(const QString& Text)
{
    // What XML 1.0 can't hold (other controls, U+FFFE, U+FFFF, a surrogate
    // without its pair) is left out: the file stays readable whatever the
    // text (a subject from an archive) holds. A NUL ends the text.
    const qsizetype Nul = Text.indexOf(QChar(0));
    // The cut at the NUL comes first, so nothing behind it reaches the output.
    const QString Held = LeaveOutNonXmlChars(Nul < 0 ? Text : Text.left(Nul));
    QString out;
    out.reserve(Held.size());
    // Each character is replaced once, so the "&" of an entity just written is not escaped again.
    // An apostrophe passes unchanged, which is fine between the double quotes used for attributes
    // here.
    for (const QChar c : Held) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        default: out += c;
        }
    }
    return out;
}

QString XMLUnescape(const QString& Text)
{
    return Unescape<QString, QChar>(Text);
}

QByteArray XMLUnescape(const QByteArray& Text)
{
    return Unescape<QByteArray, char>(Text);
}

QString StripAmpersands(const QString& Text)
{
    if (!Text.contains(QLatin1Char('&'))) return Text;
    QString s = Text;
    s.remove(QLatin1Char('&'));
    return s;
}

// ---------------------------------------------------------------- TStrAttrHash

void TStrAttrHash::Grow()
{
    const size_t cap = FList.capacity();
    if (FList.size() < cap) return;
    // Grows in small steps, as elements tend to have few attributes. From empty the capacities
    // asked for are 4, 8, 12, 28, 44, 60, 76 and 95; above 64 each step adds a quarter.
    const size_t delta = cap > 64 ? cap / 4 : (cap > 8 ? 16 : 4);
    FList.reserve(cap + delta);
}

// Doesn't look for the name first. When a name is added twice, GetAttr answers the earlier record;
// Put is the way to replace a value.
void TStrAttrHash::Add(const QString& Name, const QString& Value)
{
    Grow();
    FList.push_back({Name, Value});
}

void TStrAttrHash::Put(const QString& Name, const QString& Value)
{
    if (TAttrRec* rec = GetAttr(Name)) rec->Value = Value;
    else Add(Name, Value);
}

QString TStrAttrHash::Get(const QString& Name) const
{
    const TAttrRec* rec = GetAttr(Name);
    // A missing attribute and an empty one both read as empty text; TxmlNode::ValueExists tells
    // them apart.
    return rec ? rec->Value : QString();
}

// The pointer leads into the list itself, so it must not be kept across an Add, which may move the
// records.
TAttrRec* TStrAttrHash::GetAttr(const QString& Name)
{
    for (TAttrRec& rec : FList)
        if (SameName(rec.Name, Name)) return &rec;
    return nullptr;
}

const TAttrRec* TStrAttrHash::GetAttr(const QString& Name) const
{
    return const_cast<TStrAttrHash*>(this)->GetAttr(Name);
}

// -------------------------------------------------------------------- TxmlNode

TxmlNode::TxmlNode(TxmlNode* Parent)
{
    // Given a parent, the node is appended to its children and owned by it from then on. Without
    // one, whoever created the node has to free it.
    if (Parent) {
        FParent = Parent;
        Parent->FNodes.append(this);
    } else {
        FValid = true;
    }
}

TxmlNode::TxmlNode(const QString& Name, TxmlNode* Parent) : TxmlNode(Parent)
{
    FName = Name;
}

TxmlNode::~TxmlNode()
{
    // The children go first, then the node leaves its parent's list. A plain delete of a child is
    // therefore enough and leaves no stale pointer in the parent.
    Clear();
    Detach();
}

void TxmlNode::Detach()
{
    if (!FParent) return;
    FParent->FNodes.removeOne(this);
    FParent = nullptr;
}

TStrAttrHash& TxmlNode::AttrList()
{
    // Made on first use. A node without attributes has a null FAttr, which every direct reader has
    // to test.
    if (!FAttr) FAttr = std::make_unique<TStrAttrHash>();
    return *FAttr;
}

void TxmlNode::Clear()
{
    // Freed without recursion, however deep the tree (a settings file
    // nested many thousands deep): each node's children are taken before
    // it goes.
    QList<TxmlNode*> Pending = std::move(FNodes);
    FNodes.clear();
    while (!Pending.isEmpty()) {
        TxmlNode* n = Pending.takeLast();
        // The children move to the common list before their parent is deleted, so the Clear in its
        // destructor finds nothing and deletes never nest.
        Pending.append(std::move(n->FNodes));
        n->FNodes.clear();
        // The parent may be freed already; with FParent null the destructor's Detach doesn't reach
        // for it.
        n->FParent = nullptr;
        delete n;
    }
}

TxmlNode* TxmlNode::GetNodes(int Index) const
{
    // An index outside the list gives null instead of raising; the sibling getters and Delete by
    // index count on that.
    return Index >= 0 && Index < FNodes.size() ? FNodes[Index] : nullptr;
}

TxmlNode* TxmlNode::Add()
{
    TxmlNode* n = new TxmlNode(this);
    n->FValid = true;
    return n;
}

TxmlNode* TxmlNode::Add(const QString& Name)
{
    return new TxmlNode(Name, this);
}

TxmlNode* TxmlNode::Add(TxmlNode* Node)
{
    if (!Node) return nullptr;
    // Walks from this node up to the root, so both the node itself and its ancestors are refused.
    // Either would close a ring that no walk would ever leave.
    for (const TxmlNode* p = this; p; p = p->FParent)
        if (p == Node) throw EInvalidParam(QStringLiteral("A node cannot become a child of itself"));
    // Moves the node rather than copying it: the old parent loses it. A node that is a child here
    // already goes to the end of the list.
    Node->Detach();
    Node->FParent = this;
    FNodes.append(Node);
    return Node;
}

TxmlNode* TxmlNode::Insert(int Index)
{
    // Made without a parent, because the constructor would append it at the end rather than put it
    // at Index.
    TxmlNode* n = new TxmlNode(nullptr);
    n->FParent = this;
    // The index is forced into range: with three children 10 inserts at the end and -1 at the
    // front.
    FNodes.insert(qBound(0, Index, int(FNodes.size())), n);
    return n;
}

TxmlNode* TxmlNode::OpenNode(const QString& NodeName)
{
    // Only direct children are looked at and the name is taken whole; a "\" in it is not a path
    // here, unlike in GetNode.
    for (TxmlNode* n : std::as_const(FNodes))
        if (SameName(n->FName, NodeName)) return n;
    return Add(NodeName);
}

void TxmlNode::Delete(int Index)
{
    // Deleting null does nothing, so an index out of range has no effect.
    delete GetNodes(Index);
}

void TxmlNode::Delete(const QString& Name)
{
    for (TxmlNode* n : std::as_const(FNodes)) {
        if (SameName(n->FName, Name)) {
            // The node's destructor takes it out of FNodes, the list being walked, so the loop has
            // to end right here. Later children of the same name stay.
            delete n;
            return;
        }
    }
}

void TxmlNode::Delete(TxmlNode* Node)
{
    // Only a direct child is freed; a node from elsewhere, or deeper in this tree, is left alone.
    if (Node && Node->FParent == this) delete Node;
}

void TxmlNode::Remove()
{
    // A root belongs to whoever created or loaded it and is freed there.
    if (FParent) delete this;
}

void TxmlNode::Move(int iFrom, int iTo)
{
    if (iFrom < 0 || iFrom >= FNodes.size() || iTo < 0 || iTo >= FNodes.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(iFrom < 0 || iFrom >= FNodes.size() ? iFrom : iTo));
    // iTo is the place the node has afterwards: moving 0 to 2 in a, b, c gives b, c, a.
    FNodes.move(iFrom, iTo);
}

void TxmlNode::SetParent(TxmlNode* Value)
{
    if (Value == FParent) return;
    // Add takes the node out of its old parent itself, and raises when Value is this node or lies
    // below it.
    if (Value) Value->Add(this);
    else Detach();
}

QString TxmlNode::GetPath() const
{
    QStringList names;
    // The root's own name comes first, whereas GetNode starts with the children of the node it is
    // called on, so a full path can't be passed to the root as it is.
    for (const TxmlNode* n = this; n; n = n->FParent) names.prepend(n->FName);
    return names.join(QLatin1Char('\\'));
}

TxmlNode* TxmlNode::GetNextSibling() const
{
    if (!FParent) return nullptr;
    // For the last child the index is one past the end, for which GetNodes answers null.
    return FParent->GetNodes(int(FParent->FNodes.indexOf(this)) + 1);
}

TxmlNode* TxmlNode::GetPrevSibling() const
{
    if (!FParent) return nullptr;
    return FParent->GetNodes(int(FParent->FNodes.indexOf(this)) - 1);
}

int TxmlNode::Index(bool bSameName) const
{
    if (!FParent) return -1;
    const int pos = int(FParent->FNodes.indexOf(this));
    if (!bSameName) return pos;
    // Counts the earlier siblings of the same name: among a, b, a the second a has index 1, while
    // its plain position is 2.
    int count = 0;
    for (int i = 0; i < pos; ++i)
        if (EqualText(FParent->FNodes[i]->FName, FName)) ++count;
    return count;
}

std::shared_ptr<IxmlNodeList> TxmlNode::List(const QString& Name, bool bRecurse) const
{
    QList<TxmlNode*> found;
    if (!bRecurse) {
        for (TxmlNode* n : FNodes)
            if (SameName(n->FName, Name)) found.append(n);
    } else {
        WalkBelow(this, [&](TxmlNode* n) -> TxmlNode* {
            if (SameName(n->FName, Name)) found.append(n);
            // Null keeps the walk going, so that all matches are collected and not just the first.
            return nullptr;
        });
    }
    return std::make_shared<TxmlNodeList>(std::move(found));
}

bool TxmlNode::Check() const
{
    try {
        // Nothing is changed; the result is false only when walking the subtree raises an
        // exception.
        WalkBelow(this, [](TxmlNode*) -> TxmlNode* { return nullptr; });
        return true;
    } catch (...) {
        return false;
    }
}

// ------------------------------------------------------------------ searching

TxmlNode* TxmlNode::FindNode(const QString& NodeName, TFindNodeOptions Options) const
{
    // An empty name stands for the node itself, while GetNode answers null for an empty path.
    if (NodeName.isEmpty()) return const_cast<TxmlNode*>(this);
    // A "\" path is followed step by step, as GetNode does without creating.
    if (NodeName.contains(QLatin1Char('\\'))) return const_cast<TxmlNode*>(this)->GetNode(NodeName, false);
    const auto Scan = [&NodeName](const TxmlNode* Parent) -> TxmlNode* {
        for (TxmlNode* n : Parent->FNodes)
            if (SameName(n->FName, NodeName)) return n;
        return nullptr;
    };
    // The recursive search looks through all direct children before going deeper, so a direct
    // child wins over a match nested in an earlier sibling.
    return Options.testFlag(fnRecursive) ? SearchBelow(this, Scan) : Scan(this);
}

TxmlNode* TxmlNode::FindNode(const QString& NodeName, int& Index) const
{
    // Goes on after Index: a caller starts with -1 and calls again with the same variable until
    // null comes back. Index keeps its value when nothing more is found.
    for (int i = qMax(Index + 1, 0); i < FNodes.size(); ++i) {
        if (SameName(FNodes[i]->FName, NodeName)) {
            Index = i;
            return FNodes[i];
        }
    }
    return nullptr;
}

TxmlNode* TxmlNode::GetNode(const QString& NodeName, bool bCreate)
{
    const QStringList names = SplitPath(NodeName);
    // A path without a single name answers null, even with bCreate.
    if (names.isEmpty()) return nullptr;
    TxmlNode* cur = this;
    for (const QString& name : names) {
        TxmlNode* next = nullptr;
        for (TxmlNode* n : std::as_const(cur->FNodes)) {
            if (EqualText(n->FName, name)) {
                next = n;
                break;
            }
        }
        if (!next) {
            // The first child of a matching name is followed at each step, without trying later
            // ones. With bCreate the missing steps are made: "a\b" on an empty node adds a and,
            // below it, b. Otherwise the first missing step ends the search.
            if (!bCreate) return nullptr;
            next = cur->Add();
            next->FName = name;
        }
        cur = next;
    }
    return cur;
}

TxmlNode* TxmlNode::GetNodeAttr(const QString& NodePath, const QString& Attr, const QString& Value) const
{
    QStringList names = SplitPath(NodePath);
    // The last step names the candidates and is not followed; the steps before it lead to their
    // parent. An empty path leaves every direct child as a candidate.
    const QString last = names.isEmpty() ? QString() : names.takeLast();
    const TxmlNode* cur = this;
    for (const QString& name : std::as_const(names)) {
        const TxmlNode* next = nullptr;
        for (const TxmlNode* n : cur->FNodes) {
            if (EqualText(n->FName, name)) {
                next = n;
                break;
            }
        }
        // Only the first node of each name is followed, so candidates under a second node of the
        // same name are not looked at.
        if (!next) return nullptr;
        cur = next;
    }
    for (TxmlNode* n : cur->FNodes)
        if ((last.isEmpty() || SameName(n->FName, last)) && EqualText(n->GetValues(Attr), Value)) return n;
    return nullptr;
}

TxmlNode* TxmlNode::FindNodeByAttr(const QString& NodeName, const QString& Attr, const QString& Value) const
{
    // An empty NodeName accepts every name. A child without the attribute is compared as if its
    // value were empty.
    for (TxmlNode* n : FNodes)
        if ((NodeName.isEmpty() || EqualText(n->FName, NodeName)) && LooseEqual(n->GetValues(Attr), Value)) return n;
    return nullptr;
}

TxmlNode* TxmlNode::FindNodeByAttr2(const QString& NodeName, const QString& Attr, const QString& Value) const
{
    // Joined before parsing, so Attr may bring further pairs on lines of its own: with "a=1", a
    // line break and "b" as Attr and "2" as Value, both a=1 and b=2 have to match.
    const QList<Pair> pairs = ParsePairs(Attr + QLatin1Char('=') + Value);
    for (TxmlNode* n : FNodes)
        if ((NodeName.isEmpty() || EqualText(n->FName, NodeName)) && MatchesPairs(n, pairs)) return n;
    return nullptr;
}

TxmlNode* TxmlNode::FindNode(const QString& NodeName, const QString& Attr) const
{
    // Attr holds one name=value pair per line and all of them have to match. An empty NodeName is
    // no wildcard here, unlike in the searches by attribute above.
    const QList<Pair> pairs = ParsePairs(Attr);
    for (TxmlNode* n : FNodes)
        if (SameName(n->FName, NodeName) && MatchesPairs(n, pairs)) return n;
    return nullptr;
}

TxmlNode* TxmlNode::FindNodeByAttrRecursive(const QString& NodeName, const QString& Attr, const QString& Value) const
{
    // The search for several pairs is applied to each parent in turn, this node's own children
    // first.
    return SearchBelow(this, [&](const TxmlNode* Parent) { return Parent->FindNodeByAttr2(NodeName, Attr, Value); });
}

TxmlNode* TxmlNode::FindNode(const TxmlNode* Node, const QString& AttrName) const
{
    if (!Node) return nullptr;
    // FAttr is read directly below, past the getters that would unescape the values first.
    Node->Prepare();
    for (TxmlNode* n : FNodes) {
        if (!LooseEqual(n->FName, Node->FName)) continue;
        if (!AttrName.isEmpty()) {
            // With AttrName the name and that one attribute decide; other attributes may differ.
            if (LooseEqual(n->GetValues(AttrName), Node->GetValues(AttrName))) return n;
            continue;
        }
        n->Prepare();
        if (!n->FAttr && !Node->FAttr) return n;
        const int count = Node->FAttr ? Node->FAttr->Count() : 0;
        // Without AttrName both nodes need the same attributes in whatever order. Equal counts are
        // checked first, so the loop need only look for Node's attributes in n and may use n's
        // FAttr, which can't be null when count is above 0.
        if ((n->FAttr ? n->FAttr->Count() : 0) != count) continue;
        bool all = true;
        for (int i = 0; i < count && all; ++i) {
            const TAttrRec& rec = Node->FAttr->GetItem(i);
            const TAttrRec* mine = n->FAttr->GetAttr(rec.Name);
            all = mine && LooseEqual(mine->Value, rec.Value);
        }
        if (all) return n;
    }
    return nullptr;
}

bool TxmlNode::IsName(const QString& Name) const
{
    return SameName(FName, Name);
}

// --------------------------------------------------------------------- values

void TxmlNode::Prepare() const
{
    if (FPrepared) return;
    // Must happen once only: a second pass would turn "&amp;lt;", by then "&lt;", into "<".
    FPrepared = true;
    // The text is unescaped and then trimmed, so a blank written as "&#32;" at its end is lost.
    FValue = TrimControls(XMLUnescape(FValue));
    if (FAttr) {
        for (int i = 0; i < FAttr->Count(); ++i) {
            QString& v = FAttr->GetItem(i).Value;
            // Trimmed before unescaping, the other way round than the text above, so a blank
            // written as an entity at the end of an attribute survives.
            v = XMLUnescape(TrimControls(v));
        }
    }
}

QString TxmlNode::GetValue() const
{
    Prepare();
    return FValue;
}

QString TxmlNode::GetValues(const QString& Name) const
{
    Prepare();
    return FAttr ? FAttr->Get(Name) : QString();
}

void TxmlNode::SetValues(const QString& Name, const QString& Value)
{
    AttrList();
    // Before the new value goes in: it is plain text, and a later first Prepare would unescape it,
    // along with the loaded values.
    Prepare();
    FAttr->Put(Name, Value);
}

bool TxmlNode::ValueExists(const QString& Name) const
{
    // Needs no Prepare, as that changes values and never names.
    return FAttr && FAttr->GetAttr(Name);
}

bool TxmlNode::GetValueBool(const QString& Name) const
{
    const QString v = GetValues(Name).trimmed();
    bool ok = false;
    const double d = v.toDouble(&ok);
    // A number counts as true unless it is zero: "1", "-1" and "0.5" are true, "0" is false. Any
    // other text has to be the word True, so a missing attribute reads as false.
    if (ok) return d != 0;
    return EqualText(v, QStringLiteral("True"));
}

void TxmlNode::SetValueBool(const QString& Name, bool Value)
{
    SetValues(Name, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

int TxmlNode::GetValueInt(const QString& Name) const
{
    // A missing attribute and a text that is no whole number both give 0.
    return ToIntOrZero(GetValues(Name));
}

void TxmlNode::SetValueInt(const QString& Name, int Value)
{
    SetValues(Name, QString::number(Value));
}

TDateTime TxmlNode::GetValueDate(const QString& Name) const
{
    const QString text = GetValues(Name);
    QString datePart, timePart;
    // Reads what SetValueDate writes: month, day and year with two digits each, then a blank and
    // the time, as in "030524 14:30:00", or just one of the halves. A ":" marks a text without a
    // blank as a time.
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    if (blank >= 0) {
        datePart = text.left(blank);
        timePart = text.mid(blank + 1);
    } else if (text.contains(QLatin1Char(':'))) {
        timePart = text;
    } else {
        datePart = text;
    }

    TDateTime date = 0;
    // A time alone keeps day 0. Empty text comes through here as an empty date.
    if (blank >= 0 || timePart.isEmpty()) {
        const QString d = datePart.right(6);
        const int month = ToIntOrZero(d.mid(0, 2));
        const int day = ToIntOrZero(d.mid(2, 2));
        const QString yy = d.mid(4, 2);
        const QDate q = yy.isEmpty() ? QDate() : QDate(FullYear(ToIntOrZero(yy)), month, day);
        // A date that can't be read gives today, and so does a missing attribute; callers that
        // need to know better have to ask ValueExists.
        date = q.isValid() ? DateTimeUtil::EncodeDate(q.year(), q.month(), q.day()) : Today();
    }

    TDateTime time = 0;
    if (!timePart.isEmpty()) {
        const QStringList parts = timePart.split(QLatin1Char(':'));
        const int h = ToIntOrZero(parts.value(0));
        const int m = ToIntOrZero(parts.value(1));
        const int s = ToIntOrZero(parts.mid(2).join(QLatin1Char(':')));
        // A time with a part out of range counts as midnight; the day is kept.
        if (h >= 0 && h < 24 && m >= 0 && m < 60 && s >= 0 && s < 60) time = DateTimeUtil::EncodeTime(h, m, s);
    }
    // Day counts before the epoch carry the time after the minus sign.
    return date < 0 ? date - time : date + time;
}

void TxmlNode::SetValueDate(const QString& Name, TDateTime Value)
{
    // Taken as UTC, so that no time zone or daylight saving shift changes the hour that is
    // written.
    const QDateTime dt = DateTimeUtil::ToQDateTime(Value, Qt::UTC);
    // Values between -1 and 1 have no day and are written as a time alone: 0.5 gives "12:00:00",
    // and 0 gives "00:00:00", which reads back as 0.
    const bool hasDay = std::trunc(Value) != 0;
    const bool hasTime = dt.time().msecsSinceStartOfDay() != 0;
    // The time separator is always ":" so that the text reads back on any
    // machine, whatever its locale.
    const QString date = QString::asprintf("%02d%02d%02d", dt.date().month(), dt.date().day(),
                                           ((dt.date().year() % 100) + 100) % 100);
    const QString time = QString::asprintf("%02d:%02d:%02d", dt.time().hour(), dt.time().minute(), dt.time().second());
    if (!hasDay) SetValues(Name, time);
    else if (hasTime) SetValues(Name, date + QLatin1Char(' ') + time);
    else SetValues(Name, date);
}

quint64 TxmlNode::GetEnumValue(const QString& Name, const QString& EnumNames, quint64 Default) const
{
    QString v = GetValues(Name);
    // Default is for a missing or empty attribute only; "[]" is an empty set and gives 0.
    if (v.isEmpty()) return Default;
    if (v.startsWith(QLatin1Char('(')) || v.startsWith(QLatin1Char('[')) || v.startsWith(QLatin1Char('{'))) v.remove(0, 1);
    if (v.endsWith(QLatin1Char(')')) || v.endsWith(QLatin1Char(']')) || v.endsWith(QLatin1Char('}'))) v.chop(1);
    static const QRegularExpression sep(QStringLiteral("[ ,;]+"));
    const QStringList names = SplitEnumNames(EnumNames);
    quint64 result = 0;
    for (const QString& word : v.split(sep, Qt::SkipEmptyParts)) {
        // Each name stands for the bit of its position, and 64 is all the result can hold. With
        // the names "a,b,c" the text "[a,c]" gives 1 + 4 = 5. Words not among the names are
        // skipped.
        for (int i = 0; i < names.size() && i < 64; ++i) {
            if (SameName(names[i], word)) {
                result |= quint64(1) << i;
                break;
            }
        }
    }
    return result;
}

void TxmlNode::SetEnumValue(const QString& Name, const QString& EnumNames, quint64 Value)
{
    const QStringList names = SplitEnumNames(EnumNames);
    QStringList members;
    for (int i = 0; i < names.size() && i < 64; ++i)
        if (Value & (quint64(1) << i)) members.append(names[i]);
    // The brackets are written for an empty set too, so that GetEnumValue reads 0 back rather than
    // its Default. Bits beyond the last name are not written.
    SetValues(Name, QLatin1Char('[') + members.join(QLatin1Char(',')) + QLatin1Char(']'));
}

int TxmlNode::GetOrdValue(const QString& Name, const QString& EnumNames, int Default) const
{
    const QString v = GetValues(Name);
    const QStringList names = SplitEnumNames(EnumNames);
    // The position of the name is the value: in "a,b,c" the text "b" gives 1. Text that is none of
    // the names gives Default.
    for (int i = 0; i < names.size(); ++i)
        if (SameName(names[i], v)) return i;
    return Default;
}

void TxmlNode::SetOrdValue(const QString& Name, const QString& EnumNames, int Value)
{
    // A number outside the list of names writes an empty text instead of raising.
    SetValues(Name, SplitEnumNames(EnumNames).value(Value));
}

QString TxmlNode::AttrText() const
{
    Prepare();
    if (!FAttr) return QString();
    QStringList parts;
    for (int i = 0; i < FAttr->Count(); ++i) {
        // In stored order and with empty values included, whereas StartLine leaves those out
        // unless told otherwise.
        const TAttrRec& rec = FAttr->GetItem(i);
        parts.append(rec.Name + QLatin1String("=\"") + XMLEscape(rec.Value) + QLatin1Char('"'));
    }
    return parts.join(QLatin1Char(' '));
}

QString TxmlNode::OutDentValue() const
{
    QString text = GetValue();
    qsizetype b = 0, e = text.size();
    while (b < e && (text[b] == QLatin1Char('\r') || text[b] == QLatin1Char('\n'))) ++b;
    while (e > b && (text[e - 1] == QLatin1Char('\r') || text[e - 1] == QLatin1Char('\n'))) --e;
    text = text.mid(b, e - b);
    if (text.isEmpty()) return QString();
    static const QRegularExpression re(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = text.split(re);
    qsizetype indent = 0;
    while (indent < lines[0].size() && lines[0][indent] == QLatin1Char(' ')) ++indent;
    QString out;
    // The same number of characters is cut from each line, and a shorter line becomes empty. Every
    // line, the last one too, ends with CR LF.
    for (const QString& line : lines) out += line.mid(indent) + QLatin1String("\r\n");
    return out;
}

void TxmlNode::ReadList(QStringList& Strings) const
{
    for (const TxmlNode* n : FNodes) Strings.append(n->GetValue());
}

void TxmlNode::WriteList(const QStringList& Strings, int Count)
{
    // The node's former children are freed, so the list replaces them rather than adding to them.
    Clear();
    const int last = Count > 0 ? qMin(Count, int(Strings.size()) - 1) : int(Strings.size()) - 1;
    for (int i = 0; i <= last; ++i) {
        TxmlNode* item = Add();
        item->FName = QStringLiteral("Item");
        item->FValue = Strings[i];
    }
}

// -------------------------------------------------------------------- copying

namespace {
// A node counts as its own ancestor here; the callers rely on that to catch a node copied or
// merged into itself.
bool IsAncestor(const TxmlNode* Ancestor, const TxmlNode* Node)
{
    for (const TxmlNode* p = Node; p; p = p->Parent())
        if (p == Ancestor) return true;
    return false;
}
} // namespace

void TxmlNode::CopyValuesFrom(const TxmlNode* Node, bool CopyAttributes)
{
    Node->Prepare();
    // The target has to be marked as prepared too, or the plain text copied in would be unescaped
    // on its next read.
    Prepare();
    FValue = Node->FValue;
    if (!CopyAttributes) return;
    if (Node->FAttr) {
        // The attributes are replaced as a whole: those the target had and the source lacks are
        // gone.
        AttrList().Assign(*Node->FAttr);
    } else {
        FAttr.reset();
    }
}

void TxmlNode::Assign(const TxmlNode* Node)
{
    if (!Node || Node == this) return;
    // Copying a node of our own subtree: take a copy before clearing.
    std::unique_ptr<TxmlNode> keep;
    if (IsAncestor(this, Node)) {
        keep = std::make_unique<TxmlNode>();
        // The new node has no tie to Node, so this inner call goes straight to the copying and
        // doesn't come back here.
        keep->Assign(Node);
        Node = keep.get();
    }
    Clear();
    // The node takes over name, type, text and attributes but stays where it is, under its own
    // parent.
    FName = Node->FName;
    FNodeType = Node->FNodeType;
    CopyValuesFrom(Node, true);
    // The subtree is copied level by level, without recursion.
    std::vector<std::pair<const TxmlNode*, TxmlNode*>> Pending{{Node, this}};
    while (!Pending.empty()) {
        const auto [From, To] = Pending.back();
        Pending.pop_back();
        for (const TxmlNode* child : From->FNodes) {
            // The constructor appends the copy to To, so siblings keep their order although the
            // pending pairs are taken from the back.
            TxmlNode* copy = new TxmlNode(To);
            copy->FName = child->FName;
            copy->FNodeType = child->FNodeType;
            copy->CopyValuesFrom(child, true);
            copy->FValid = child->FValid;
            Pending.emplace_back(child, copy);
        }
    }
}

void TxmlNode::CopyNode(const TxmlNode* Node, bool AddNode)
{
    if (!Node) return;
    std::unique_ptr<TxmlNode> keep;
    // When one node lies within the other, the nodes added below would turn up in the source while
    // it is read. A separate copy, freed on return, keeps the two apart.
    if (IsAncestor(this, Node) || IsAncestor(Node, this)) {
        keep = std::make_unique<TxmlNode>();
        keep->Assign(Node);
        Node = keep.get();
    }
    // Each pair is a node to copy into a parent, taken in document order
    // (a node and all below it before its next sibling), as a recursive
    // copy would, but on a list of its own rather than the stack.
    std::vector<std::pair<TxmlNode*, const TxmlNode*>> Pending;
    const auto Children = [&Pending](TxmlNode* Into, const TxmlNode* From) {
        // Put in backwards, because the loop takes from the back: the first child comes out first.
        for (auto It = From->FNodes.crbegin(); It != From->FNodes.crend(); ++It) Pending.emplace_back(Into, *It);
    };
    if (AddNode) Pending.emplace_back(this, Node);
    else Children(this, Node);
    while (!Pending.empty()) {
        const auto [Into, From] = Pending.back();
        Pending.pop_back();
        TxmlNode* target = nullptr;
        const QString name = From->GetValues(QStringLiteral("Name"));
        for (TxmlNode* n : std::as_const(Into->FNodes)) {
            // Element name and "Name" attribute together identify a node; two nodes without that
            // attribute match by element name alone. Children of the target that match nothing in
            // the source stay.
            if (EqualText(n->FName, From->FName) && LooseEqual(n->GetValues(QStringLiteral("Name")), name)) {
                target = n;
                break;
            }
        }
        if (!target) target = Into->Add(From->FName);
        // A source without attributes leaves those of the target alone; its text replaces the
        // target's in either case, even when empty.
        target->CopyValuesFrom(From, From->FAttr && From->FAttr->Count() > 0);
        Children(target, From);
    }
}

void TxmlNode::Merge(TxmlNode* Node, const QString& AttrName)
{
    if (!Node || Node == this) return;
    // A node merged into its match is merged whole before the next one,
    // as a recursive merge would, on a list of its own rather than the stack.
    struct TLevel {
        TxmlNode* Into;
        // A copy of the list, since Add takes moved nodes out of the original while it is being
        // gone through.
        QList<TxmlNode*> Children;
        qsizetype Next = 0;
    };
    std::vector<TLevel> Levels;
    Levels.push_back({this, Node->FNodes});
    while (!Levels.empty()) {
        TLevel& Top = Levels.back();
        if (Top.Next == Top.Children.size()) {
            Levels.pop_back();
            continue;
        }
        // Top must not be used after the push_back below, which may move the levels, so what is
        // needed of it is read here.
        TxmlNode* c = Top.Children[Top.Next++];
        TxmlNode* Into = Top.Into;
        if (TxmlNode* mine = Into->FindNode(c, AttrName)) {
            // Of a matched node only the children are merged; its own text and attributes are
            // dropped in favour of the ones here. A node that matches itself is in place already.
            if (mine != c) Levels.push_back({mine, c->FNodes});
        } else if (!IsAncestor(c, Into)) {
            // The node is moved with all below it and not copied, so Node's tree shrinks. The
            // check before keeps Add from raising for a node that holds the target.
            Into->Add(c);
        }
    }
}

void TxmlNode::AddFile(const QString& FileName, const QString& AttrName)
{
    // This tree goes at the end of the function with whatever Merge didn't move out of it.
    std::unique_ptr<TxmlNode> root = LoadXMLFile(FileName);
    Merge(root.get(), AttrName);
}

// -------------------------------------------------------------------- writing

bool TxmlNode::StartLine(int Level, int IndentWidth, TWriteXMLOptions Options, QString& Line, QString& EndLine) const
{
    // False tells the caller to skip the node and all below it. With true and an empty Line only
    // the node's own tag is left out, and its children are still to be written.
    Prepare();
    // The package comment of a file read back is not written a second time,
    // nor anything below it.
    if (FValue == QLatin1String(XMLPackageComment)) return false;

    const QString indent(Level * IndentWidth, QLatin1Char(' '));
    QString line = indent + QLatin1Char('<') + FName;
    if (FAttr) {
        for (int i = 0; i < FAttr->Count(); ++i) {
            const TAttrRec& rec = FAttr->GetItem(i);
            if (rec.Value.isEmpty() && !Options.testFlag(wxoWriteEmptyAttributes)) continue;
            line += QLatin1Char(' ') + rec.Name + QLatin1String("=\"") + XMLEscape(rec.Value) + QLatin1Char('"');
        }
    }
    const bool hasChildren = !FNodes.isEmpty();
    // A node not marked valid gets neither its closing tag nor " />" unless the option asks for
    // it.
    const bool closed = FValid || Options.testFlag(wxoCloseInvalidTags);
    // The opening tag ends in one of three ways: left open for children, closed at once when
    // empty, or followed by its text and end tag on the same line.
    if (hasChildren) line += FAttr ? QLatin1String(" >") : QLatin1String(">");
    else if (FValue.isEmpty()) line += closed ? QLatin1String(" />") : QLatin1String(" >");
    else if (FNodeType == xnText) line += QLatin1Char('>') + XMLEscape(FValue) + QLatin1String("</") + FName + QLatin1Char('>');
    // Replaces the whole line built so far, tag and attributes included.
    if (FNodeType == xnComment && !FValue.isEmpty()) line = indent + QLatin1String("<!--") + CommentText(FValue) + QLatin1String("-->");

    Line.clear();
    EndLine.clear();
    // This is what a node without name, text, children and written attributes comes to; no line is
    // written for it.
    const bool emitted = TrimControls(line) != QLatin1String("< />");
    if (emitted) {
        // A node with both text and children has its text right behind the opening tag, with the
        // children on the lines after it.
        if (hasChildren && !FValue.isEmpty()) line += XMLEscape(FValue);
        Line = line;
    }
    if (hasChildren && emitted && closed) EndLine = indent + QLatin1String("</") + FName + QLatin1Char('>');
    return true;
}

void TxmlNode::WriteLines(QStringList& Lines, int Level, int IndentWidth, TWriteXMLOptions Options) const
{
    // Without recursion, however deep the tree: each level open keeps the
    // line that ends it.
    struct TOpen {
        const TxmlNode* Node;
        int Next;
        QString EndLine;
    };
    std::vector<TOpen> Open;
    const auto Enter = [&](const TxmlNode* Node, int AtLevel) {
        QString Line, EndLine;
        // A node refused by StartLine is not opened, so its children are never reached.
        if (!Node->StartLine(AtLevel, IndentWidth, Options, Line, EndLine)) return;
        if (!Line.isEmpty()) Lines.append(Line);
        Open.push_back({Node, 0, std::move(EndLine)});
    };
    Enter(this, Level);
    while (!Open.empty()) {
        // Each level indents its lines further: a tree nested many thousands
        // deep (read from a file made by hand) would be gigabytes of blanks.
        if (Open.size() > size_t(kMaxWrittenDepth))
            throw EInOutError(QStringLiteral("It is nested more than %1 levels deep.").arg(kMaxWrittenDepth));
        // Valid only until Enter adds a level, which may move the entries; that is why the loop
        // starts over after it.
        TOpen& Top = Open.back();
        if (Top.Next < Top.Node->Count()) {
            const TxmlNode* Child = Top.Node->GetNodes(Top.Next++);
            // The number of open nodes gives the depth: below the first node it is 1, so its
            // children are written at Level + 1.
            Enter(Child, Level + int(Open.size()));
            continue;
        }
        if (!Top.EndLine.isEmpty()) Lines.append(Top.EndLine);
        Open.pop_back();
    }
}

void TxmlNode::SaveToStream(QIODevice* Stream, const QString& Encoding, TWriteXMLOptions Options) const
{
    QStringList lines;
    if (Options.testFlag(wxoWriteXMLHeader)) {
        lines.append(Encoding.isEmpty() ? QStringLiteral("<?xml version=\"1.0\"?>")
                                        : QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>").arg(Encoding));
    }
    if (Options.testFlag(wxoUseDefComment))
        lines.append(QLatin1String("<!-- ") + QLatin1String(XMLPackageComment) + QLatin1String(" -->"));
    // The node itself is not written: it stands for the document and its children are the top
    // elements. They start at level 1 with a width of 2, so with two blanks.
    for (const TxmlNode* n : FNodes) n->WriteLines(lines, 1, 2, Options);

    QString text;
    for (const QString& l : std::as_const(lines)) text += l + QLatin1String("\r\n");
    const QByteArray bytes = text.toUtf8();
    // Text, values and comments were made fit for XML with their lines; a
    // name is never changed (it is the key a value is found by), so a tree
    // holding one that is no XML name (read from a file made by hand) is
    // not written at all: nothing is written that XML readers refuse. Only
    // a text with every element closed is a whole file to check.
    if (Options.testFlag(wxoCloseInvalidTags))
        if (const QString Why = NotWellFormedXML(bytes); !Why.isEmpty())
            throw EInOutError(QStringLiteral("It would not be well-formed XML (%1).").arg(Why));
    // A short write counts as a failure as well, not just the -1 of an error.
    if (Stream->write(bytes) != bytes.size()) throw EInOutError(QStringLiteral("Stream write error"));
}

void TxmlNode::SaveToFile(const QString& FileName, const QString& Encoding, TWriteXMLOptions Options,
                          bool OwnerOnly) const
{
    // The text is made before the file is touched: a tree that can't be
    // written leaves the file as it was.
    QBuffer Text;
    Text.open(QIODevice::WriteOnly);
    try {
        SaveToStream(&Text, Encoding, Options);
    } catch (const Exception& E) {
        // A failure to make the text is raised as EFCreateError with the file's name, the same
        // type as a failed write below, so callers need to catch one kind only.
        throw EFCreateError(QStringLiteral("Cannot write file \"%1\". %2").arg(FileName, E.Message()));
    }
    // A settings file kept elsewhere through a link is written there.
    const QFileInfo Info(FileName);
    // A link that leads to a file is followed to its end; for one whose target is absent the place
    // it points to is used, so the link itself is not replaced.
    const QString Target = !Info.isSymLink() ? FileName : Info.exists() ? Info.canonicalFilePath() : Info.symLinkTarget();
    // The file keeps its mode; one that holds a password is its owner's only.
    const int Mode = OwnerOnly ? 0600 : ExistingFileMode(Target);
    // The error comes back as a text, and an empty one means success.
    if (const QString Error = WriteWholeFile(Target, Text.data(), Mode); !Error.isEmpty()) throw EFCreateError(Error);
}

void TxmlNode::SaveToStrings(QStringList& List, int Level, TWriteXMLOptions Options) const
{
    // Unlike SaveToStream this writes the node itself too, indents by 4, keeps empty attributes
    // and doesn't check that the result is well-formed.
    WriteLines(List, Level, 4, Options | wxoWriteEmptyAttributes);
}

void TxmlNode::LoadFromFile(const QString& FileName, const QString& Encoding)
{
    TxmlParser parser(this);
    parser.LoadFromFile(FileName);
}
