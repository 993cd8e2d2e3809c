/*
 * Keeps settings in a TxmlNode tree, with keys as elements and single values as their attributes.
 * FNode is the open key: FindKey, OpenKey and SetBookmark move it, and the read and write methods
 * work on it, so a key has to be opened first. Writes change the tree in memory; Flush saves it to
 * the stream or file. SetFileName flushes the old target before it loads another file, and a file
 * that was not well-formed XML sets FReadError, which blocks later saving.
 */
#include "Common/XMLIni.h"

#include "Common/TxmlParser.h"
#include "Common/xFileUtil.h"
#include "Common/xUtils.h"

#include <QFileInfo>
#include <QIODevice>
#include <QRegularExpression>

#include <mutex>
#include <vector>

namespace {

const char* const kOpenKeyFirst = "Open key before writing";

// Empty parts are skipped, so leading, trailing and doubled backslashes yield no names. Callers
// test for the leading one themselves, as it means "from the root".
QStringList SplitKey(const QString& Key)
{
    return Key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

TxmlNode* FirstChild(TxmlNode* Parent, const QString& Name)
{
    return Parent->FindNode(Name, TFindNodeOptions());
}

// The first child with that name after position Index.
TxmlNode* ChildAfter(TxmlNode* Parent, const QString& Name, int Index)
{
    return Parent->FindNode(Name, Index);
}

TxmlNode* AddClosedChild(TxmlNode* Parent, const QString& Name)
{
    TxmlNode* n = Parent->Add();
    n->SetName(Name);
    return n;
}

// Words of a text split at any of the delimiters, empty words skipped.
QStringList Words(const QString& Text, const QString& Delimiters)
{
    QStringList words;
    QString word;
    for (QChar c : Text) {
        if (Delimiters.contains(c)) {
            if (!word.isEmpty()) words << word;
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.isEmpty()) words << word;
    return words;
}

// The whole text has to be a decimal number in the range of int: an empty text, "12px" or a number
// too large gives Default.
int IntOr(const QString& Text, int Default)
{
    bool ok = false;
    const int v = Text.toInt(&ok, 10);
    return ok ? v : Default;
}

QString RectText(const TRect& R)
{
    return QStringLiteral("[%1,%2,%3,%4]").arg(R.Left).arg(R.Top).arg(R.Right).arg(R.Bottom);
}

// Guards the name list, which all stores of the process share. Hold it for as long as the
// reference from SecretNames is in use.
std::mutex gSecretNamesLock;

QStringList& SecretNames()
{
    static QStringList Names;
    return Names;
}

// Whether the tree below Root (walked without recursion) holds a password:
// a value, not empty, named as one. The store writes a value as an
// attribute; a file made by hand may hold it as an element's text
// ("<UserPassword>x</UserPassword>"), and everything an element named as a
// password holds (its text, its values, a list's items) is taken for one.
bool HoldsSecret(const TxmlNode* Root)
{
    std::lock_guard Guard(gSecretNamesLock);
    if (SecretNames().isEmpty() || !Root) return false;
    const auto IsSecretName = [](const QString& Name) { return SecretNames().contains(Name, Qt::CaseInsensitive); };
    // Each node with whether it lies in an element named as a password.
    std::vector<std::pair<const TxmlNode*, bool>> Pending{{Root, false}};
    while (!Pending.empty()) {
        const auto [n, InSecret] = Pending.back();
        Pending.pop_back();
        // The mark passes down to children: with "UserPassword" listed, a non-empty attribute of
        // an item below that element counts whatever its own name. The root's name is not judged,
        // and comments do not count as elements.
        const bool Secret = InSecret || (n->NodeType() == xnText && n != Root && IsSecretName(n->Name()));
        if (Secret && n->NodeType() == xnText && !n->GetValue().isEmpty()) return true;
        if (const TStrAttrHash* Attr = n->Attr())
            for (int i = 0; i < Attr->Count(); ++i) {
                const QString& Name = Attr->GetItem(i).Name;
                if ((Secret || IsSecretName(Name)) && !n->GetValues(Name).isEmpty()) return true;
            }
        for (const TxmlNode* c : *n) Pending.emplace_back(c, Secret);
    }
    return false;
}

// Looked for from the root down, never through Node (a bookmark of a key
// deleted since), and without recursion however deep the tree.
bool IsInTree(const TxmlNode* Root, const TxmlNode* Node)
{
    std::vector<const TxmlNode*> Pending;
    if (Root) Pending.push_back(Root);
    while (!Pending.empty()) {
        const TxmlNode* n = Pending.back();
        Pending.pop_back();
        if (n == Node) return true;
        for (const TxmlNode* c : *n) Pending.push_back(c);
    }
    return false;
}

} // namespace

// The empty tree is set first because SetFileName returns early for an empty name and would leave
// the store without a root.
TXMLIni::TXMLIni(const QString& FileName)
{
    SetOwnedTree(new TxmlNode(QStringLiteral("Root")));
    FNode = FRoot;
    SetFileName(FileName);
}

// The stream is kept for Flush and is not owned, so it must stay alive as long as the store may
// flush.
TXMLIni::TXMLIni(QIODevice* Stream) : FStream(Stream)
{
    SetOwnedTree(LoadXMLStream(Stream).release());
    FNode = FRoot;
}

// The tree does not go through SetOwnedTree, so it stays the caller's. No key is opened here; a
// path with a leading backslash starts from the root.
TXMLIni::TXMLIni(TxmlNode* Node) : FRoot(Node)
{
}

// Takes the other store's root, open key and file name without owning the tree. The shared pointer
// is not kept, so the caller has to keep the other store alive.
TXMLIni::TXMLIni(const std::shared_ptr<IXMLIni>& XMLIni)
{
    FRoot = GetTXMLNode(XMLIni->GetRoot());
    FNode = GetTXMLNode(XMLIni->GetKeyNode());
    FFileName = XMLIni->GetFileName();
    // A file the other store could not read is not written over through this one either.
    if (const auto* Other = dynamic_cast<const TXMLIni*>(XMLIni.get())) FWriteError = FReadError = Other->FReadError;
}

// Does not flush: changes since the last Flush are not saved.
TXMLIni::~TXMLIni()
{
    if (FRootDestroy) delete FOwnedTree;
}

// Bookmarks point into the old tree and go with it. FNode may point there too, so callers must set
// it right afterwards.
void TXMLIni::SetOwnedTree(TxmlNode* Tree)
{
    if (FRootDestroy) delete FOwnedTree;
    FOwnedTree = Tree;
    FRoot = Tree;
    FRootDestroy = true;
    FBookmarks.clear();
}

void TXMLIni::SetFileName(const QString& FileName)
{
    // Saves to the old target before anything changes. Passing the current name again therefore
    // just saves.
    if (!FFileName.isEmpty() || FStream) Flush();
    if (FileName == FFileName) return;
    QString Why;
    // Loaded before any member changes: if the file exists but cannot be opened, the exception
    // leaves the old name, tree and open key in place.
    std::unique_ptr<TxmlNode> tree = FileName.isEmpty() ? std::make_unique<TxmlNode>(QStringLiteral("Root"))
                                                        : LoadWellFormedXMLFile(FileName, Why);
    // Flush prefers a stream to a file name, so the stream must go for the new file to be written.
    FStream = nullptr;
    FFileName = FileName;
    SetOwnedTree(tree.release());
    FNode = FRoot;
    // A file no XML reader takes (damaged, or not a settings file at all)
    // is never written over: its settings are the defaults, the file stays
    // as it was for its owner to mend, and WriteError tells why from now on.
    FReadError = Why.isEmpty() ? QString()
                               : QStringLiteral("Cannot read file \"%1\". It is not well-formed XML (%2). The default settings are used.")
                                     .arg(FileName, Why);
    FWriteError = FReadError;
}

// Values may not sit on the root, so the root counts as no open key here; AnyKey accepts it.
TxmlNode* TXMLIni::CheckKey() const
{
    if (!FNode || FNode == FRoot) throw IniException(QString::fromLatin1(kOpenKeyFirst));
    return FNode;
}

TxmlNode* TXMLIni::AnyKey() const
{
    if (!FNode) throw IniException(QString::fromLatin1(kOpenKeyFirst));
    return FNode;
}

// Asking twice for the same key gives the same number. With no key open the result is -1, which
// SetBookmark turns back into no open key.
qint32 TXMLIni::GetBookmark()
{
    if (!FNode) return -1;
    qsizetype i = FBookmarks.indexOf(FNode);
    if (i < 0) {
        FBookmarks.append(FNode);
        i = FBookmarks.size() - 1;
    }
    return qint32(i);
}

void TXMLIni::SetBookmark(qint32 Value)
{
    // A key that no longer belongs to the tree leaves no key open.
    TxmlNode* node = FBookmarks.value(Value, nullptr);
    FNode = node && IsInTree(FRoot, node) ? node : nullptr;
}

// The attributes are cleared separately from the node's content. The key itself stays open and in
// the tree.
void TXMLIni::SectionClear()
{
    TxmlNode* key = CheckKey();
    key->Clear();
    if (TStrAttrHash* attr = key->Attr()) attr->Clear();
}

void TXMLIni::SectionDelete()
{
    TxmlNode* key = CheckKey();
    // The bookmark and the open key are dropped before the node goes, so neither is left pointing
    // at it. Another key must be opened before further access.
    FBookmarks.removeAll(key);
    FNode = nullptr;
    key->Remove();
}

// Counts the open key's values, not its child keys. No open key gives 0 rather than an exception.
int TXMLIni::SectionCount() const
{
    return FNode && FNode->Attr() ? FNode->Attr()->Count() : 0;
}

void TXMLIni::SetSecretNames(const QStringList& Names)
{
    std::lock_guard Guard(gSecretNamesLock);
    SecretNames() = Names;
}

// True means something was written. Exceptions from saving are caught and their text kept in
// FWriteError, so callers must check the result. A store with neither stream nor file name returns
// false without an error text.
bool TXMLIni::Flush()
{
    if (FReadOnly || !FRoot) return false;
    // Drops the message of an earlier failed save but keeps a read error, which lasts until
    // another file is loaded.
    FWriteError = FReadError;
    if (!FReadError.isEmpty()) return false;
    try {
        if (FStream) {
            FRoot->SaveToStream(FStream);
            return true;
        }
        if (!FFileName.isEmpty()) {
            MakeFolder(QFileInfo(FFileName).absolutePath());
            // Checked at each save, as a password may have been added or removed since the last
            // one. The tree is not walked when FOwnerOnly already decides.
            FRoot->SaveToFile(FFileName, QString(), DefaultWriteXMLOptions, FOwnerOnly || HoldsSecret(FRoot));
            return true;
        }
    } catch (const Exception& E) {
        FWriteError = E.Message();
    } catch (const std::exception& E) {
        FWriteError = QString::fromUtf8(E.what());
    }
    return false;
}

void TXMLIni::AddItem()
{
    throw Exception(QStringLiteral("not implemented"));
}

// Creates nothing. When a name is missing, FNode stays on the last key found, whereas OpenKey
// leaves no key open.
bool TXMLIni::FindKey(const QString& Key)
{
    if (Key.startsWith(QLatin1Char('\\'))) FNode = FRoot;
    for (const QString& name : SplitKey(Key)) {
        if (!FNode) return false;
        TxmlNode* child = FirstChild(FNode, name);
        if (!child) return false;
        FNode = child;
    }
    return true;
}

// Index applies to the last name alone; the names before it take the first match. With CanCreate a
// new last key is added when none follows Index, even if an earlier one has that name.
bool TXMLIni::OpenKey(const QString& Key, bool CanCreate, int Index)
{
    if (Key.startsWith(QLatin1Char('\\'))) FNode = FRoot;
    const QStringList names = SplitKey(Key);
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (!FNode) return false;
        const bool last = i == names.size() - 1;
        TxmlNode* child = last ? ChildAfter(FNode, names[i], Index) : FirstChild(FNode, names[i]);
        if (!child) {
            if (!CanCreate) {
                // With no key open, a later read or write of a value throws instead of reaching
                // the wrong key.
                FNode = nullptr;
                return false;
            }
            child = AddClosedChild(FNode, names[i]);
        }
        FNode = child;
    }
    return true;
}

// Attr has the form "Name=Value" and picks among children with the same name; it is tested on the
// last name of the path.
bool TXMLIni::OpenKey(const QString& Key, const QString& Attr, bool CanCreate)
{
    if (Key.startsWith(QLatin1Char('\\'))) FNode = FRoot;
    const QStringList names = SplitKey(Key);
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (!FNode) return false;
        const bool last = i == names.size() - 1;
        TxmlNode* child = last ? FNode->FindNode(names[i], Attr) : FirstChild(FNode, names[i]);
        if (!child) {
            FNode = nullptr;
            if (!CanCreate) return false;
            // For a new key "\Users\User" with "Id=7", the parent "\Users\" is opened or created,
            // "User" is added below it, and its Id is set to 7. A path without a leading backslash
            // ends in false here, because FNode was just cleared.
            QString path = Key;
            if (path.endsWith(QLatin1Char('\\'))) path.chop(1);
            const qsizetype sep = path.lastIndexOf(QLatin1Char('\\'));
            const QString lastName = path.mid(sep + 1);
            if (lastName.isEmpty()) return false;
            // With no key open, only a parent path from the root can open.
            if (!OpenKey(path.left(sep + 1), true, -1) || !FNode) return false;
            FNode = AddClosedChild(FNode, lastName);
            const QStringList pair = Attr.split(QLatin1Char('='));
            FNode->SetValues(pair.value(0), pair.value(1));
            return true;
        }
        FNode = child;
    }
    return true;
}

std::shared_ptr<IXMLNode> TXMLIni::MoveKey(const QString& FromKey, const QString& ToKey)
{
    OpenKey(FromKey, true);
    TxmlNode* from = CheckKey();
    OpenKey(ToKey, true);
    SectionClear();
    TxmlNode* to = FNode;
    from->Parent()->Add(to);
    const QString name = to->Name();
    to->SetName(from->Name());
    from->SetName(name);
    return TXMLNodeWrap::Wrap(to);
}

void TXMLIni::WriteString(const QString& Name, const QString& Value)
{
    CheckKey()->SetValues(Name, Value);
}

// An empty stored value reads as Default, just like a missing one.
QString TXMLIni::ReadString(const QString& Name, const QString& Default)
{
    const QString v = CheckKey()->GetValues(Name);
    return v.isEmpty() ? Default : v;
}

void TXMLIni::WriteInteger(const QString& Name, int Value)
{
    CheckKey()->SetValues(Name, QString::number(Value));
}

int TXMLIni::ReadInteger(const QString& Name, int Default)
{
    return IntOr(CheckKey()->GetValues(Name), Default);
}

void TXMLIni::WriteBool(const QString& Name, bool Value)
{
    CheckKey()->SetValues(Name, Value ? QStringLiteral("True") : QStringLiteral("False"));
}

bool TXMLIni::ReadBool(const QString& Name, bool Default)
{
    const QString v = CheckKey()->GetValues(Name);
    return v.isEmpty() ? Default : XMLStrToBool(v);
}

TRect TXMLIni::ReadRect(const QString& Name, const TRect& Default)
{
    // A missing value is replaced by Default in its stored form, such as "[1,2,3,4]", so StrToRect
    // gets a text in the same form either way.
    TRect r;
    StrToRect(ReadString(Name, RectText(Default)), Default, r);
    return r;
}

void TXMLIni::WriteRect(const QString& Name, const TRect& Value)
{
    CheckKey()->SetValues(Name, RectText(Value));
}

QPoint TXMLIni::ReadPoint(const QString& Name, const QPoint& Default)
{
    const QString text = ReadString(Name, QString());
    // For "[10,20]" the first split gives "10" and "20]", the second "[10" and "20"; x is word 0
    // of the first, y word 1 of the second. A half that is no number falls back to its own
    // default.
    const QStringList first = Words(text, QStringLiteral(",["));
    const QStringList second = Words(text, QStringLiteral(",]"));
    return QPoint(IntOr(first.value(0), Default.x()), IntOr(second.value(1), Default.y()));
}

void TXMLIni::WritePoint(const QString& Name, const QPoint& Value)
{
    CheckKey()->SetValues(Name, QStringLiteral("[%1,%2]").arg(Value.x()).arg(Value.y()));
}

// An empty Name makes the open key itself the list, and the root is allowed.
void TXMLIni::WriteList(const QString& Name, const QString& Text, int Count)
{
    TxmlNode* key = AnyKey();
    TxmlNode* list = Name.isEmpty() ? key : FirstChild(key, Name);
    if (!list) list = AddClosedChild(key, Name);
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = Text.split(lineBreak);
    // A closing line break ends the last line and starts no new one: "a", break, "b", break gives
    // two lines. An empty text gives an empty list.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    list->WriteList(lines, Count);
}

// Blanks and line breaks at both ends of the joined text are cut, so they do not survive a
// WriteList and ReadList round trip; those between lines do. A missing list gives an empty text
// and is not created.
QString TXMLIni::ReadList(const QString& Name)
{
    TxmlNode* key = AnyKey();
    const TxmlNode* list = Name.isEmpty() ? key : FirstChild(key, Name);
    if (!list) return QString();
    QStringList lines;
    list->ReadList(lines);
    QString text = lines.join(QLatin1String("\r\n"));
    qsizetype b = 0, e = text.size();
    auto trimmable = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\r') || c == QLatin1Char('\n'); };
    while (b < e && trimmable(text[b])) ++b;
    while (e > b && trimmable(text[e - 1])) --e;
    return text.mid(b, e - b);
}

// Reading accepts the root as the open key, while WriteOrdValues throws there.
int TXMLIni::ReadOrdValue(const QString& Name, const QString& EnumNames, int Default)
{
    return AnyKey()->GetOrdValue(Name, EnumNames, Default);
}

void TXMLIni::WriteOrdValues(const QString& Name, const QString& EnumNames, int Value)
{
    CheckKey()->SetOrdValue(Name, EnumNames, Value);
}
