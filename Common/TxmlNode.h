#pragma once
// The program's own XML tree: every XML file it keeps (settings, definition,
// conversion log, option snapshots) is held as TxmlNode objects and written in
// one fixed text form. Names and values are QString; files are UTF-8.
//
// A node keeps its text and attribute values as read (still escaped) and
// decodes them the first time any value of the node is used.

#include "Common/DateTime.h"
#include "Common/TObject.h"

#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QIODevice;
class TxmlNode;
class TxmlParser;

enum TxmlNodeType { xnText, xnComment };

enum TWriteXMLOptionType {
    wxoUseDefComment = 0x1,
    wxoWriteXMLHeader = 0x2,
    wxoWriteEmptyAttributes = 0x4,
    wxoCloseInvalidTags = 0x8,
};
Q_DECLARE_FLAGS(TWriteXMLOptions, TWriteXMLOptionType)
Q_DECLARE_OPERATORS_FOR_FLAGS(TWriteXMLOptions)

// The options every file of the program is written with.
inline constexpr TWriteXMLOptions DefaultWriteXMLOptions =
    TWriteXMLOptions(wxoUseDefComment | wxoWriteXMLHeader | wxoCloseInvalidTags);

enum TFindNodeOptionType { fnRecursive = 0x1 };
Q_DECLARE_FLAGS(TFindNodeOptions, TFindNodeOptionType)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFindNodeOptions)

// The deepest nesting the writer writes (no file of the program comes near
// it); a deeper tree raises EInOutError rather than be written.
inline constexpr int kMaxWrittenDepth = 1000;

// The text of the comment line the writer puts under the declaration.
inline const char* const XMLPackageComment = "created by Vantreck XML package";

struct TAttrRec {
    QString Name;
    QString Value;
};

// The attributes of one node: a small array in insertion order, looked up by a
// linear scan ignoring letter case (first equal name wins).
class TStrAttrHash : public TObject {
public:
    int Count() const { return static_cast<int>(FList.size()); }
    void Add(const QString& Name, const QString& Value);
    void Put(const QString& Name, const QString& Value);
    QString Get(const QString& Name) const;
    TAttrRec* GetAttr(const QString& Name);
    const TAttrRec* GetAttr(const QString& Name) const;
    TAttrRec& GetItem(int Index) { return FList[static_cast<size_t>(Index)]; }
    const TAttrRec& GetItem(int Index) const { return FList[static_cast<size_t>(Index)]; }
    void Clear() { FList.clear(); }
    void Assign(const TStrAttrHash& Source) { FList = Source.FList; }

private:
    void Grow();
    std::vector<TAttrRec> FList;
};

// A fixed list of nodes (not owned), as made by TxmlNode::List.
class IxmlNodeList {
public:
    virtual ~IxmlNodeList() = default;
    virtual TxmlNode* GetNode(int Index) const = 0;
    virtual int Count() const = 0;
    virtual QList<TxmlNode*>::const_iterator begin() const = 0;
    virtual QList<TxmlNode*>::const_iterator end() const = 0;
};

class TxmlNodeList : public IxmlNodeList {
public:
    explicit TxmlNodeList(QList<TxmlNode*> List) : FList(std::move(List)) {}
    TxmlNode* GetNode(int Index) const override { return Index >= 0 && Index < FList.size() ? FList[Index] : nullptr; }
    int Count() const override { return static_cast<int>(FList.size()); }
    QList<TxmlNode*>::const_iterator begin() const override { return FList.cbegin(); }
    QList<TxmlNode*>::const_iterator end() const override { return FList.cend(); }

private:
    QList<TxmlNode*> FList;
};

class TxmlNode : public TObject {
public:
    // A new element, appended to Parent's children when Parent is given.
    explicit TxmlNode(TxmlNode* Parent = nullptr);
    // A new element with a name.
    explicit TxmlNode(const QString& Name, TxmlNode* Parent = nullptr);
    ~TxmlNode() override;
    TxmlNode(const TxmlNode&) = delete;
    TxmlNode& operator=(const TxmlNode&) = delete;

    // Plain fields.
    const QString& Name() const { return FName; }
    void SetName(const QString& Value) { FName = Value; }
    TxmlNodeType NodeType() const { return FNodeType; }
    void SetNodeType(TxmlNodeType Value) { FNodeType = Value; }
    TxmlNode* Parent() const { return FParent; }
    bool Valid() const { return FValid; }
    void SetValid(bool Value) { FValid = Value; }
    bool Prepared() const { return FPrepared; }
    // The attribute list, null while the node has none.
    TStrAttrHash* Attr() const { return FAttr.get(); }
    // Stores the text as it stands; on a node not decoded yet it is decoded on
    // first use like text read from a file.
    void SetValue(const QString& Value) { FValue = Value; }

    // Children and structure.
    void Clear();
    int Count() const { return static_cast<int>(FNodes.size()); }
    TxmlNode* GetNodes(int Index) const;
    TxmlNode* Add();
    TxmlNode* Add(const QString& Name);
    TxmlNode* AddNode(const QString& NodeName) { return Add(NodeName); }
    TxmlNode* Add(TxmlNode* Node);
    TxmlNode* Insert(int Index);
    TxmlNode* OpenNode(const QString& NodeName);
    void Delete(int Index);
    void Delete(const QString& Name);
    void Delete(TxmlNode* Node);
    // Detaches this node from its parent and destroys it with its subtree.
    void Remove();
    void Move(int iFrom, int iTo);
    void SetParent(TxmlNode* Value);
    QString GetPath() const;
    TxmlNode* GetNextSibling() const;
    TxmlNode* GetPrevSibling() const;
    int Index(bool bSameName = false) const;
    QList<TxmlNode*>::const_iterator begin() const { return FNodes.cbegin(); }
    QList<TxmlNode*>::const_iterator end() const { return FNodes.cend(); }
    std::shared_ptr<IxmlNodeList> List(const QString& Name, bool bRecurse = false) const;
    bool Check() const;
    void Sort(const QString& AttrName, bool Desc) {}

    // Searching.
    TxmlNode* FindNode(const QString& NodeName, TFindNodeOptions Options = {}) const;
    TxmlNode* FindNode(const QString& NodeName, int& Index) const;
    TxmlNode* Find(const QString& NodeName) const { return FindNode(NodeName); }
    TxmlNode* GetNode(const QString& NodeName, bool bCreate = false);
    TxmlNode* GetNodeAttr(const QString& NodePath, const QString& Attr, const QString& Value) const;
    TxmlNode* FindNodeByAttr(const QString& NodeName, const QString& Attr, const QString& Value) const;
    TxmlNode* FindNodeByAttr2(const QString& NodeName, const QString& Attr, const QString& Value) const;
    TxmlNode* FindNode(const QString& NodeName, const QString& Attr) const;
    TxmlNode* FindNodeByAttrRecursive(const QString& NodeName, const QString& Attr, const QString& Value) const;
    TxmlNode* FindNode(const TxmlNode* Node, const QString& AttrName) const;
    bool IsName(const QString& Name) const;

    // Values (decoded).
    QString GetValue() const;
    QString GetValues(const QString& Name) const;
    void SetValues(const QString& Name, const QString& Value);
    bool ValueExists(const QString& Name) const;
    bool GetValueBool(const QString& Name) const;
    void SetValueBool(const QString& Name, bool Value);
    int GetValueInt(const QString& Name) const;
    void SetValueInt(const QString& Name, int Value);
    TDateTime GetValueDate(const QString& Name) const;
    void SetValueDate(const QString& Name, TDateTime Value);
    quint64 GetEnumValue(const QString& Name, const QString& EnumNames, quint64 Default) const;
    void SetEnumValue(const QString& Name, const QString& EnumNames, quint64 Value);
    int GetOrdValue(const QString& Name, const QString& EnumNames, int Default) const;
    void SetOrdValue(const QString& Name, const QString& EnumNames, int Value);
    QString AttrText() const;
    QString OutDentValue() const;
    void ReadList(QStringList& Strings) const;
    void WriteList(const QStringList& Strings, int Count = 0);

    // Copying and merging.
    void Assign(const TxmlNode* Node);
    void CopyNode(const TxmlNode* Node, bool AddNode);
    void Merge(TxmlNode* Node, const QString& AttrName);
    void AddFile(const QString& FileName, const QString& AttrName);

    // Writing and reading.
    void SaveToStream(QIODevice* Stream, const QString& Encoding = QString(),
                      TWriteXMLOptions Options = DefaultWriteXMLOptions) const;
    // Written beside FileName and named when whole (WriteWholeFile): a
    // write the disk refuses leaves the earlier file as it was and raises
    // EFCreateError with the system's reason. The file keeps the earlier
    // one's mode; with OwnerOnly it gets mode 0600 before anything is
    // written. A link is followed: the file it names is replaced.
    void SaveToFile(const QString& FileName, const QString& Encoding = QString(),
                    TWriteXMLOptions Options = DefaultWriteXMLOptions, bool OwnerOnly = false) const;
    void SaveToStrings(QStringList& List, int Level, TWriteXMLOptions Options) const;
    void LoadFromFile(const QString& FileName, const QString& Encoding = QString());

private:
    friend class TxmlParser;

    void Prepare() const;
    void Detach();
    TStrAttrHash& AttrList();
    void CopyValuesFrom(const TxmlNode* Node, bool CopyAttributes);
    // The line that starts the node (empty when it writes none) and the one
    // that ends it (empty when none); false for a node that writes nothing,
    // its subtree included.
    bool StartLine(int Level, int IndentWidth, TWriteXMLOptions Options, QString& Line, QString& EndLine) const;
    void WriteLines(QStringList& Lines, int Level, int IndentWidth, TWriteXMLOptions Options) const;

    mutable bool FPrepared = false;
    mutable QString FValue;
    QString FName;
    TxmlNodeType FNodeType = xnText;
    TxmlNode* FParent = nullptr;
    bool FValid = false;
    QList<TxmlNode*> FNodes;
    mutable std::unique_ptr<TStrAttrHash> FAttr;
};

// "&", "<", ">" and the double quote as entities, the text taken up to its
// first NUL; characters XML 1.0 can't hold are left out.
QString XMLEscape(const QString& Text);
// The five entities in lower case and numeric references below 128 decoded;
// anything else left as it stands.
QString XMLUnescape(const QString& Text);
QByteArray XMLUnescape(const QByteArray& Text);
QString StripAmpersands(const QString& Text);
