/*
 * Puts shared interfaces in front of a tree of TxmlNode objects. TXMLNodeWrap forwards to the node
 * it points at, and nodes passed in as interfaces are unwrapped by GetTXMLNode first. Lookups
 * return a fresh wrapper per call, so two wrappers can stand for one node and identity has to be
 * judged on the node. Attribute lists, node lists and the name iterator work on the same
 * underlying nodes, so changes made through one wrapper reach the tree itself.
 */
#include "Common/IXMLNode.h"

#include "Common/xToken.h"

#include <QRegularExpression>

// SetValueBool writes "True", so reading it back relies on EqualText ignoring letter case. Other
// text, such as "yes" or an empty value, counts as false.
bool XMLStrToBool(const QString& Text)
{
    return EqualText(Text, QStringLiteral("1")) || EqualText(Text, QStringLiteral("true"));
}

// Null passes through as null, while a node of a foreign implementation raises an error, so
// callers can tell "no node" from "not usable here".
TxmlNode* GetTXMLNode(const std::shared_ptr<IXMLNode>& Node)
{
    if (!Node) return nullptr;
    auto delphi = std::dynamic_pointer_cast<IDelphiXMLNode>(Node);
    if (!delphi) throw EIntfCastError(QStringLiteral("Interface not supported"));
    return delphi->Get_TXMLNode();
}

// ---------------------------------------------------------------- TXMLNodeWrap

std::shared_ptr<IXMLNode> TXMLNodeWrap::Wrap(TxmlNode* Node)
{
    // A failed lookup becomes an empty pointer, never a wrapper around null.
    return Node ? std::make_shared<TXMLNodeWrap>(Node) : nullptr;
}

void TXMLNodeWrap::Set_TXMLNode(const std::shared_ptr<IXMLNode>& Value)
{
    FNode = GetTXMLNode(Value);
    // The cached attribute list was made for the previous node and would go on changing that one.
    FAttr.reset();
}

QString TXMLNodeWrap::GetValues(const QString& Name) const
{
    return FNode->GetValues(Name);
}

void TXMLNodeWrap::SetValues(const QString& Name, const QString& Value)
{
    FNode->SetValues(Name, Value);
}

bool TXMLNodeWrap::GetValueBool(const QString& Name) const
{
    return XMLStrToBool(FNode->GetValues(Name));
}

void TXMLNodeWrap::SetValueBool(const QString& Name, bool Value)
{
    FNode->SetValues(Name, Value ? QStringLiteral("True") : QStringLiteral("False"));
}

std::shared_ptr<IAttributeList> TXMLNodeWrap::GetAttr()
{
    if (!FAttr) FAttr = std::make_shared<TAttributeList>(FNode);
    return FAttr;
}

void TXMLNodeWrap::SetParent(const std::shared_ptr<IXMLNode>& Value)
{
    FNode->SetParent(GetTXMLNode(Value));
}

void TXMLNodeWrap::Remove()
{
    FNode->Remove();
}

void TXMLNodeWrap::Swap(const std::shared_ptr<IXMLNode>& Node)
{
    TxmlNode* other = GetTXMLNode(Node);
    TxmlNode* parent = FNode->Parent();
    // Only two different children of one parent can be exchanged; otherwise the call does nothing.
    if (!other || !parent || other->Parent() != parent || other == FNode) return;
    const int a = FNode->Index();
    const int b = other->Index();
    // Two moves exchange the positions whichever comes first.
    parent->Move(a, b);
    // The first move shifts the other node one place towards the gap. With A B C D, a = 1 and b =
    // 3, it gives A C D B; D is now at 2, and moving it to 1 gives A D C B.
    parent->Move(a < b ? b - 1 : b + 1, a);
}

std::shared_ptr<IXMLNode> TXMLNodeWrap::FindNode(const QString& NodeName, bool bCreate)
{
    return Wrap(FNode->GetNode(NodeName, bCreate));
}

std::shared_ptr<IXMLNode> TXMLNodeWrap::FindNodeByAttr(const QString& NodeName, const QString& Attr,
                                                       const QString& Value, bool bCreate)
{
    if (TxmlNode* found = FNode->GetNodeAttr(NodeName, Attr, Value)) return Wrap(found);
    if (!bCreate) return nullptr;
    // Tested only once the search has failed, so a path raises the error just when a node would
    // have to be created, and before anything is added.
    if (NodeName.contains(QLatin1Char('\\'))) throw Exception(QStringLiteral("not implemented"));
    TxmlNode* node = FNode->Add(NodeName);
    node->SetValues(Attr, Value);
    return Wrap(node);
}

std::shared_ptr<IXMLNode> TXMLNodeWrap::FindNodeByAttrRecursive(const QString& NodeName, const QString& Attr,
                                                                const QString& Value) const
{
    return Wrap(FNode->FindNodeByAttrRecursive(NodeName, Attr, Value));
}

void TXMLNodeWrap::CopyNode(const std::shared_ptr<IXMLNode>& Node, bool AddNode)
{
    FNode->CopyNode(GetTXMLNode(Node), AddNode);
}

std::shared_ptr<INodeList> TXMLNodeWrap::List(const QString& Name) const
{
    return std::make_shared<TNodeListWrap>(FNode, Name);
}

void TXMLNodeWrap::Assign(const std::shared_ptr<IXMLNode>& Node)
{
    FNode->Assign(GetTXMLNode(Node));
}

// -------------------------------------------------------------- TAttributeList

void TAttributeList::SetText(const QString& Value)
{
    static const QRegularExpression re(QStringLiteral("\r\n|\r|\n"));
    // Lines are merged into the present attributes; those not named in Value stay.
    for (const QString& line : Value.split(re, Qt::SkipEmptyParts)) {
        // Only the first '=' separates, so "a=b=c" sets a to "b=c".
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) FNode->SetValues(line, QString());
        else FNode->SetValues(line.left(eq), line.mid(eq + 1));
    }
}

QString TAttributeList::GetItem(int Index) const
{
    const TStrAttrHash* attr = FNode->Attr();
    // A node may have no attribute table at all, so null is treated like an index out of range.
    if (!attr || Index < 0 || Index >= attr->Count()) return QString();
    const TAttrRec& rec = attr->GetItem(Index);
    return rec.Name + QLatin1Char('=') + rec.Value;
}

QString TAttributeList::GetName(int Index) const
{
    const TStrAttrHash* attr = FNode->Attr();
    if (!attr || Index < 0 || Index >= attr->Count()) return QString();
    return attr->GetItem(Index).Name;
}

void TAttributeList::Clear()
{
    if (TStrAttrHash* attr = FNode->Attr()) attr->Clear();
}

// --------------------------------------------------------------- TNodeListWrap

const IxmlNodeList& TNodeListWrap::Nodes()
{
    // Built on first use and then kept, so Count and GetNode work on one list.
    if (!FList) FList = FRoot->List(FName, false);
    return *FList;
}

std::shared_ptr<IXMLNode> TNodeListWrap::GetNode(int Index)
{
    return TXMLNodeWrap::Wrap(Nodes().GetNode(Index));
}

int TNodeListWrap::Count()
{
    return Nodes().Count();
}

bool TNodeListWrap::IsEmpty() const
{
    // Searching from -1 stops at the first match and avoids building the list; the root is asked
    // anew on each call.
    int index = -1;
    return FRoot->FindNode(FName, index) == nullptr;
}

TXMLNodeNameIterator::TXMLNodeNameIterator(TxmlNode* Root, QString Name) : FRoot(Root), FName(std::move(Name))
{
    // Advances at once, so a new iterator stands on the first match or, with a null Root, at the
    // end.
    ++*this;
}

TXMLNodeNameIterator& TXMLNodeNameIterator::operator++()
{
    const int before = FIndex;
    TxmlNode* next = FRoot ? FRoot->FindNode(FName, FIndex) : nullptr;
    // An index that did not move also ends the walk, which would otherwise loop on one node. With
    // matches at 0 and 2, FIndex becomes 0, 2 and then -1. Do not advance past the end: from -1
    // the search starts over.
    if (!next || FIndex == before) {
        FIndex = -1;
        FCurrent.reset();
    } else {
        FCurrent = TXMLNodeWrap::Wrap(next);
    }
    return *this;
}
