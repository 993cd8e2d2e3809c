#pragma once
// INI-like settings over an XML tree: a key is an element reached by a "\"
// path of names, a value is an attribute of that element. Value operations
// act on the store's current key. Errors raised inside an operation reach the
// caller with their message.

#include "Common/Exceptions.h"
#include "Common/IXMLNode.h"
#include "Common/Types.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <memory>

class QIODevice;

// Raised by value operations when no usable key is open.
class IniException : public Exception {
public:
    using Exception::Exception;
};

class IXMLIni {
public:
    virtual ~IXMLIni() = default;
    virtual void SetFileName(const QString& FileName) = 0;
    virtual QString GetFileName() const = 0;
    virtual bool GetReadOnly() const = 0;
    virtual void SetKeyNode(const std::shared_ptr<IXMLNode>& Node) = 0;
    virtual std::shared_ptr<IXMLNode> GetKeyNode() const = 0;
    virtual std::shared_ptr<IXMLNode> GetCurrent() const = 0;
    virtual std::shared_ptr<IXMLNode> GetRoot() const = 0;
    virtual void SetRoot(const std::shared_ptr<IXMLNode>& Node) = 0;
    virtual void SetReadOnly(bool Value) = 0;
    virtual qint32 GetBookmark() = 0;
    virtual void SetBookmark(qint32 Value) = 0;
    virtual void SectionClear() = 0;
    virtual void SectionDelete() = 0;
    virtual int SectionCount() const = 0;
    // Writes the tree; false when nothing was written (never raises).
    virtual bool Flush() = 0;
    virtual void Reload() = 0;
    virtual bool Check() = 0;
    virtual void AddItem() = 0;
    virtual void MergeFileName() = 0;
    virtual bool FindKey(const QString& Key) = 0;
    virtual bool OpenKey(const QString& Key, bool CanCreate, int Index = -1) = 0;
    // Opens the key whose last element carries the name=value pairs of Attr.
    virtual bool OpenKey(const QString& Key, const QString& Attr, bool CanCreate) = 0;
    bool OpenKey(const QString& Key, const char* Attr, bool CanCreate)
    {
        return OpenKey(Key, QString::fromUtf8(Attr), CanCreate);
    }
    virtual std::shared_ptr<IXMLNode> MoveKey(const QString& FromKey, const QString& ToKey) = 0;
    virtual void WriteString(const QString& Name, const QString& Value) = 0;
    virtual QString ReadString(const QString& Name, const QString& Default) = 0;
    virtual void WriteInteger(const QString& Name, int Value) = 0;
    virtual int ReadInteger(const QString& Name, int Default) = 0;
    virtual void WriteBool(const QString& Name, bool Value) = 0;
    virtual bool ReadBool(const QString& Name, bool Default) = 0;
    virtual TRect ReadRect(const QString& Name, const TRect& Default) = 0;
    virtual void WriteRect(const QString& Name, const TRect& Value) = 0;
    virtual QPoint ReadPoint(const QString& Name, const QPoint& Default) = 0;
    virtual void WritePoint(const QString& Name, const QPoint& Value) = 0;
    virtual void WriteList(const QString& Name, const QString& Text, int Count = 0) = 0;
    virtual QString ReadList(const QString& Name) = 0;
    virtual int ReadOrdValue(const QString& Name, const QString& EnumNames, int Default) = 0;
    virtual void WriteOrdValues(const QString& Name, const QString& EnumNames, int Value) = 0;
    virtual void Sort() = 0;
};

class TXMLIni : public IXMLIni {
public:
    // A store that owns its tree, read from the file (empty when missing).
    explicit TXMLIni(const QString& FileName);
    // A store that owns its tree, read from the stream's current position;
    // Flush writes to the stream.
    explicit TXMLIni(QIODevice* Stream);
    // A store over an existing tree; no key is open.
    explicit TXMLIni(TxmlNode* Node);
    // A second store over another store's tree, key and file name.
    explicit TXMLIni(const std::shared_ptr<IXMLIni>& XMLIni);
    ~TXMLIni() override;
    TXMLIni(const TXMLIni&) = delete;
    TXMLIni& operator=(const TXMLIni&) = delete;

    void SetFileName(const QString& FileName) override;
    QString GetFileName() const override { return FFileName; }
    bool GetReadOnly() const override { return FReadOnly; }
    void SetKeyNode(const std::shared_ptr<IXMLNode>& Node) override { FNode = GetTXMLNode(Node); }
    std::shared_ptr<IXMLNode> GetKeyNode() const override { return TXMLNodeWrap::Wrap(FNode); }
    std::shared_ptr<IXMLNode> GetCurrent() const override { return GetKeyNode(); }
    std::shared_ptr<IXMLNode> GetRoot() const override { return TXMLNodeWrap::Wrap(FRoot); }
    void SetRoot(const std::shared_ptr<IXMLNode>& Node) override { FRoot = GetTXMLNode(Node); }
    void SetReadOnly(bool Value) override { FReadOnly = Value; }
    qint32 GetBookmark() override;
    void SetBookmark(qint32 Value) override;
    void SectionClear() override;
    void SectionDelete() override;
    int SectionCount() const override;
    bool Flush() override;
    void Reload() override { SetFileName(FFileName); }
    bool Check() override { return !FRoot || FRoot->Check(); }
    void AddItem() override;
    void MergeFileName() override {}
    bool FindKey(const QString& Key) override;
    using IXMLIni::OpenKey;
    bool OpenKey(const QString& Key, bool CanCreate, int Index = -1) override;
    bool OpenKey(const QString& Key, const QString& Attr, bool CanCreate) override;
    std::shared_ptr<IXMLNode> MoveKey(const QString& FromKey, const QString& ToKey) override;
    void WriteString(const QString& Name, const QString& Value) override;
    QString ReadString(const QString& Name, const QString& Default) override;
    void WriteInteger(const QString& Name, int Value) override;
    int ReadInteger(const QString& Name, int Default) override;
    void WriteBool(const QString& Name, bool Value) override;
    bool ReadBool(const QString& Name, bool Default) override;
    TRect ReadRect(const QString& Name, const TRect& Default) override;
    void WriteRect(const QString& Name, const TRect& Value) override;
    QPoint ReadPoint(const QString& Name, const QPoint& Default) override;
    void WritePoint(const QString& Name, const QPoint& Value) override;
    void WriteList(const QString& Name, const QString& Text, int Count = 0) override;
    QString ReadList(const QString& Name) override;
    int ReadOrdValue(const QString& Name, const QString& EnumNames, int Default) override;
    void WriteOrdValues(const QString& Name, const QString& EnumNames, int Value) override;
    void Sort() override {}
    // Files written by Flush are readable by their owner only (mode 0600);
    // set when the store receives a password. A tree that holds a value
    // under a password's name (SetSecretNames) is written so as well,
    // whoever put it there (a file written by hand).
    void SetOwnerOnly(bool Value) { FOwnerOnly = Value; }
    bool OwnerOnly() const { return FOwnerOnly; }
    // Why the last Flush wrote nothing (the disk refused the file, in the
    // system's words); empty when it wrote. A file that is not well-formed
    // XML is read as no settings and never written: from its reading on,
    // this tells so.
    const QString& WriteError() const { return FWriteError; }
    // Why the file could not be read (not well-formed XML); empty when it was.
    const QString& ReadError() const { return FReadError; }
    // The names of the values that are passwords, letter case ignored (the
    // options tell them at start).
    static void SetSecretNames(const QStringList& Names);

private:
    TxmlNode* CheckKey() const;
    TxmlNode* AnyKey() const;
    void SetOwnedTree(TxmlNode* Tree);

    QString FFileName;
    TxmlNode* FNode = nullptr;
    bool FReadOnly = false;
    bool FOwnerOnly = false;
    QString FWriteError;
    // Why the store's file could not be read (not well-formed XML); empty
    // when it was read.
    QString FReadError;
    QIODevice* FStream = nullptr;
    bool FRootDestroy = false;
    TxmlNode* FRoot = nullptr;
    // The tree the store owns. It stays FRoot's tree unless SetRoot points the
    // store elsewhere; it is freed with the store either way.
    TxmlNode* FOwnedTree = nullptr;
    // Keys handed out as bookmarks, by bookmark number.
    QList<TxmlNode*> FBookmarks;
};
