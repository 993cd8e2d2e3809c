/*
 * Gives code outside the XML unit a shared_ptr interface to a tree of raw TxmlNode pointers. Most
 * calls on a wrapper go straight to the node it holds, and a node that comes back is wrapped anew,
 * so two wrappers of one node are different objects with the same node behind them. Attribute
 * lists, name lists and name iterators hold the raw pointer too, so none of them keeps the tree
 * alive. A call that takes another IXMLNode has to get back to the raw node, which is the job of
 * IDelphiXMLNode and GetTXMLNode.
 */
#pragma once
// Reference-counted views of TxmlNode for code outside the XML unit. A wrapper
// refers to a node of a tree but never owns it: releasing the last reference
// frees the wrapper only. A wrapper whose node was destroyed must not be used.

#include "Common/DateTime.h"
#include "Common/Exceptions.h"
#include "Common/TxmlNode.h"

#include <QString>

#include <iterator>
#include <memory>

// Declared ahead because the interfaces name each other: a node returns attribute and child lists,
// and a child list returns nodes. An incomplete type is enough for a shared_ptr in a declaration.
class IXMLNode;
class IAttributeList;
class INodeList;

// The attributes of one node.
class IAttributeList {
public:
    virtual ~IAttributeList() = default;
    // Lines of name=value, each set with SetValue.
    virtual void SetText(const QString& Value) = 0;
    virtual QString GetText() const = 0;
    virtual QString GetValue(const QString& Name) const = 0;
    virtual void SetValue(const QString& Name, const QString& Value) = 0;
    // Name "=" value, the value as stored (not decoded yet when the node was
    // not decoded yet).
    virtual QString GetItem(int Index) const = 0;
    virtual QString GetName(int Index) const = 0;
    virtual int Count() const = 0;
    virtual bool IsEmpty() const = 0;
    virtual void Clear() = 0;
};

// Forward iterator over the live children of one name.
class TXMLNodeNameIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = std::shared_ptr<IXMLNode>;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = const value_type&;

    // A default-built iterator is the end iterator: FIndex stays -1 and FCurrent null.
    TXMLNodeNameIterator() = default;
    // The name is kept by value and the root by raw pointer, so an iterator may outlive the list
    // that made it, but not the root node.
    TXMLNodeNameIterator(TxmlNode* Root, QString Name);
    // The reference is to the iterator's own field, so copy the shared_ptr if the wrapper is
    // needed after the iterator has moved on or gone.
    const std::shared_ptr<IXMLNode>& operator*() const { return FCurrent; }
    TXMLNodeNameIterator& operator++();
    // Only the position counts, not the root or the name. That makes the test against end() work,
    // since end() knows neither, but it means that comparing iterators of different lists says
    // nothing.
    bool operator==(const TXMLNodeNameIterator& Other) const { return FIndex == Other.FIndex; }
    bool operator!=(const TXMLNodeNameIterator& Other) const { return !(*this == Other); }

private:
    TxmlNode* FRoot = nullptr;
    QString FName;
    int FIndex = -1; // -1: past the end
    std::shared_ptr<IXMLNode> FCurrent;
};

// The children of a node that carry one name.
class INodeList {
public:
    virtual ~INodeList() = default;
    // Count and GetNode work on the list as it was at their first call.
    virtual std::shared_ptr<IXMLNode> GetNode(int Index) = 0;
    virtual int Count() = 0;
    // Looks again at the live children.
    virtual bool IsEmpty() const = 0;
    // Enumeration walks the live children.
    virtual TXMLNodeNameIterator begin() const = 0;
    virtual TXMLNodeNameIterator end() const = 0;
};

// The node behind a wrapper.
class IDelphiXMLNode {
public:
    virtual ~IDelphiXMLNode() = default;
    // Lends the raw pointer; the tree still owns the node, so the caller must not delete it.
    virtual TxmlNode* Get_TXMLNode() const = 0;
    // Takes an interface although the getter returns a raw pointer, so the node has to be fetched
    // from another wrapper.
    virtual void Set_TXMLNode(const std::shared_ptr<IXMLNode>& Value) = 0;
};

class IXMLNode {
public:
    virtual ~IXMLNode() = default;
    virtual QString GetPath() const = 0;
    virtual std::shared_ptr<IXMLNode> GetNode(int Index) const = 0;
    virtual QString GetName() const = 0;
    virtual void SetName(const QString& Value) = 0;
    virtual QString GetValues(const QString& Name) const = 0;
    virtual void SetValues(const QString& Name, const QString& Value) = 0;
    // True for "1" or "True" (ASCII letter case ignored).
    virtual bool GetValueBool(const QString& Name) const = 0;
    // Writes "True" or "False".
    virtual void SetValueBool(const QString& Name, bool Value) = 0;
    virtual int GetValueInt(const QString& Name) const = 0;
    virtual void SetValueInt(const QString& Name, int Value) = 0;
    virtual QString GetValue() const = 0;
    virtual void SetValue(const QString& Value) = 0;
    virtual std::shared_ptr<IAttributeList> GetAttr() = 0;
    virtual std::shared_ptr<IXMLNode> GetParent() const = 0;
    virtual void SetParent(const std::shared_ptr<IXMLNode>& Value) = 0;
    virtual TDateTime GetValueDate(const QString& Name) const = 0;
    virtual void SetValueDate(const QString& Name, TDateTime Value) = 0;
    virtual bool ValueExists(const QString& Attr) const = 0;
    virtual int Count() const = 0;
    virtual void Clear() = 0;
    virtual std::shared_ptr<IXMLNode> Insert(int Index) = 0;
    virtual void Delete(int Index) = 0;
    virtual void Delete(const QString& Name) = 0;
    // Destroys the node with its subtree; the wrapper must not be used after.
    virtual void Remove() = 0;
    virtual void Swap(const std::shared_ptr<IXMLNode>& Node) = 0;
    // A "\" path of names, created when bCreate is true; null when missing.
    virtual std::shared_ptr<IXMLNode> FindNode(const QString& NodeName, bool bCreate = false) = 0;
    virtual std::shared_ptr<IXMLNode> FindNodeByAttr(const QString& NodeName, const QString& Attr,
                                                     const QString& Value, bool bCreate = false) = 0;
    virtual std::shared_ptr<IXMLNode> FindNodeByAttrRecursive(const QString& NodeName, const QString& Attr,
                                                              const QString& Value) const = 0;
    // Works in quint64 where GetOrdValue works in int, so a value such as 2 to the power 40
    // (1099511627776) fits through this pair only.
    virtual quint64 GetEnumValue(const QString& Name, const QString& EnumNames, quint64 Default) const = 0;
    virtual void SetEnumValue(const QString& Name, const QString& EnumNames, quint64 Value) = 0;
    virtual int GetOrdValue(const QString& Name, const QString& EnumNames, int Default) const = 0;
    virtual void SetOrdValue(const QString& Name, const QString& EnumNames, int Value) = 0;
    virtual std::shared_ptr<IXMLNode> Add() = 0;
    virtual std::shared_ptr<IXMLNode> Add(const QString& Name) = 0;
    virtual void CopyNode(const std::shared_ptr<IXMLNode>& Node, bool AddNode) = 0;
    virtual void AddFile(const QString& FileName, const QString& AttrName) = 0;
    virtual void SaveToFile(const QString& FileName) const = 0;
    virtual void LoadFromFile(const QString& FileName) = 0;
    virtual bool IsName(const QString& Name) const = 0;
    virtual std::shared_ptr<INodeList> List(const QString& Name) const = 0;
    virtual void Assign(const std::shared_ptr<IXMLNode>& Node) = 0;
    virtual void Sort(const QString& AttrName, bool Desc) = 0;
};

// Implements both interfaces on one object. IXMLNode and IDelphiXMLNode are unrelated types, so a
// holder of the first can reach the second only through the object itself, and another
// implementation of IXMLNode need not have it.
class TXMLNodeWrap : public IXMLNode, public IDelphiXMLNode {
public:
    // Node must not be null: the inline methods below dereference it unchecked. Wrap is the way in
    // for a pointer that may be null.
    explicit TXMLNodeWrap(TxmlNode* Node) : FNode(Node) {}
    // A new wrapper of Node; null for null.
    static std::shared_ptr<IXMLNode> Wrap(TxmlNode* Node);

    TxmlNode* Get_TXMLNode() const override { return FNode; }
    void Set_TXMLNode(const std::shared_ptr<IXMLNode>& Value) override;

    QString GetPath() const override { return FNode->GetPath(); }
    // Each call makes a fresh wrapper, so GetNode(0) == GetNode(0) is false for an existing child,
    // as it compares two wrapper addresses. To ask whether two wrappers mean the same node,
    // compare what Get_TXMLNode returns.
    std::shared_ptr<IXMLNode> GetNode(int Index) const override { return Wrap(FNode->GetNodes(Index)); }
    QString GetName() const override { return FNode->Name(); }
    void SetName(const QString& Value) override { FNode->SetName(Value); }
    QString GetValues(const QString& Name) const override;
    void SetValues(const QString& Name, const QString& Value) override;
    bool GetValueBool(const QString& Name) const override;
    void SetValueBool(const QString& Name, bool Value) override;
    int GetValueInt(const QString& Name) const override { return FNode->GetValueInt(Name); }
    void SetValueInt(const QString& Name, int Value) override { FNode->SetValueInt(Name, Value); }
    QString GetValue() const override { return FNode->GetValue(); }
    void SetValue(const QString& Value) override { FNode->SetValue(Value); }
    std::shared_ptr<IAttributeList> GetAttr() override;
    // A null parent pointer becomes a null shared_ptr through Wrap, so a loop that climbs the tree
    // can end on null.
    std::shared_ptr<IXMLNode> GetParent() const override { return Wrap(FNode->Parent()); }
    void SetParent(const std::shared_ptr<IXMLNode>& Value) override;
    TDateTime GetValueDate(const QString& Name) const override { return FNode->GetValueDate(Name); }
    void SetValueDate(const QString& Name, TDateTime Value) override { FNode->SetValueDate(Name, Value); }
    bool ValueExists(const QString& Attr) const override { return FNode->ValueExists(Attr); }
    int Count() const override { return FNode->Count(); }
    void Clear() override { FNode->Clear(); }
    std::shared_ptr<IXMLNode> Insert(int Index) override { return Wrap(FNode->Insert(Index)); }
    void Delete(int Index) override { FNode->Delete(Index); }
    void Delete(const QString& Name) override { FNode->Delete(Name); }
    void Remove() override;
    void Swap(const std::shared_ptr<IXMLNode>& Node) override;
    // Default arguments are chosen by the static type of the pointer, so the value of bCreate here
    // has to stay the same as in IXMLNode. If they differed, one call would create nodes or not
    // depending on the type it was made through.
    std::shared_ptr<IXMLNode> FindNode(const QString& NodeName, bool bCreate = false) override;
    std::shared_ptr<IXMLNode> FindNodeByAttr(const QString& NodeName, const QString& Attr, const QString& Value,
                                             bool bCreate = false) override;
    std::shared_ptr<IXMLNode> FindNodeByAttrRecursive(const QString& NodeName, const QString& Attr,
                                                      const QString& Value) const override;
    quint64 GetEnumValue(const QString& Name, const QString& EnumNames, quint64 Default) const override
    {
        return FNode->GetEnumValue(Name, EnumNames, Default);
    }
    void SetEnumValue(const QString& Name, const QString& EnumNames, quint64 Value) override
    {
        FNode->SetEnumValue(Name, EnumNames, Value);
    }
    int GetOrdValue(const QString& Name, const QString& EnumNames, int Default) const override
    {
        return FNode->GetOrdValue(Name, EnumNames, Default);
    }
    void SetOrdValue(const QString& Name, const QString& EnumNames, int Value) override
    {
        FNode->SetOrdValue(Name, EnumNames, Value);
    }
    // The new node belongs to the tree: dropping the returned wrapper leaves the node in place.
    std::shared_ptr<IXMLNode> Add() override { return Wrap(FNode->Add()); }
    std::shared_ptr<IXMLNode> Add(const QString& Name) override { return Wrap(FNode->Add(Name)); }
    void CopyNode(const std::shared_ptr<IXMLNode>& Node, bool AddNode) override;
    void AddFile(const QString& FileName, const QString& AttrName) override { FNode->AddFile(FileName, AttrName); }
    void SaveToFile(const QString& FileName) const override { FNode->SaveToFile(FileName); }
    void LoadFromFile(const QString& FileName) override { FNode->LoadFromFile(FileName); }
    bool IsName(const QString& Name) const override { return FNode->IsName(Name); }
    std::shared_ptr<INodeList> List(const QString& Name) const override;
    void Assign(const std::shared_ptr<IXMLNode>& Node) override;
    void Sort(const QString& AttrName, bool Desc) override {}

    // The named child, without creating it.
    std::shared_ptr<IXMLNode> GetNodeByName(const QString& Name) const { return Wrap(FNode->GetNode(Name, false)); }

private:
    // Every copy of this pointer, in other wrappers, lists and iterators, refers to the same node,
    // so a change made through one wrapper is seen through the others.
    TxmlNode* FNode;
    std::shared_ptr<IAttributeList> FAttr;
};

// Holds the node and not the wrapper it was asked from, so a caller may keep the list after that
// wrapper is released, as long as the node lives. It stores no attributes itself: reads and writes
// go to the node at the time of the call.
class TAttributeList : public IAttributeList {
public:
    explicit TAttributeList(TxmlNode* Node) : FNode(Node) {}
    void SetText(const QString& Value) override;
    QString GetText() const override { return FNode->AttrText(); }
    QString GetValue(const QString& Name) const override { return FNode->GetValues(Name); }
    void SetValue(const QString& Name, const QString& Value) override { FNode->SetValues(Name, Value); }
    QString GetItem(int Index) const override;
    QString GetName(int Index) const override;
    // Attr() can be null, which counts as no attributes: Count is then 0 and IsEmpty true.
    int Count() const override { return FNode->Attr() ? FNode->Attr()->Count() : 0; }
    bool IsEmpty() const override { return Count() == 0; }
    void Clear() override;

private:
    TxmlNode* FNode;
};

// Offers two views of the same children. Count and GetNode share one collected list, while begin
// and end look at the tree itself. If Count has returned 3 and a fourth child of that name is
// added, Count still returns 3 but a new range-for walks 4. Ask the node for a new list to have
// the indexed view follow the change.
class TNodeListWrap : public INodeList {
public:
    // Only stores its arguments; no children are collected here.
    TNodeListWrap(TxmlNode* Root, const QString& Name) : FRoot(Root), FName(Name) {}
    std::shared_ptr<IXMLNode> GetNode(int Index) override;
    int Count() override;
    bool IsEmpty() const override;
    // Starts from the root and the name and leaves FList alone, so enumerating does not fix what
    // Count will later report.
    TXMLNodeNameIterator begin() const override { return TXMLNodeNameIterator(FRoot, FName); }
    // Its index is -1, the same as that of an iterator that has run past the last match, which
    // ends a range-for.
    TXMLNodeNameIterator end() const override { return TXMLNodeNameIterator(); }

private:
    // The source for GetNode and Count. It is not const because it may have to fill FList, and so
    // those two are not const either.
    const IxmlNodeList& Nodes();
    TxmlNode* FRoot;
    QString FName;
    // Null after construction, which tells a list not collected yet from one collected and found
    // empty.
    std::shared_ptr<IxmlNodeList> FList;
};

// True exactly for "1" or "true" in any letter case.
bool XMLStrToBool(const QString& Text);

// Raised when an IXMLNode of another implementation is handed to the tree.
WENDLORE_EXCEPTION(EIntfCastError, Exception)

// The node behind an IXMLNode; null for null.
TxmlNode* GetTXMLNode(const std::shared_ptr<IXMLNode>& Node);
