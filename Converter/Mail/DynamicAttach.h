#pragma once
// The attachment list a conversion works on: the message's attachments,
// files unpacked from them and files made during the conversion, each with
// a file name that can be made unique among its neighbours.

#include "Converter/Mail/MailIntf.h"

#include <QString>
#include <memory>
#include <vector>

// Names an attachment that has none; supplied by the conversion task.
class IEmptyNameGenerator {
public:
    virtual ~IEmptyNameGenerator() = default;
    virtual QString GenerateAttachName(const IMailAttachPtr& Attach) = 0;
};
using IEmptyNameGeneratorPtr = std::shared_ptr<IEmptyNameGenerator>;

class IDynamicAttach {
public:
    virtual ~IDynamicAttach() = default;
    // The attachment this one stands for; itself for one made from a stream.
    virtual IMailAttachPtr Source() = 0;
};
using IDynamicAttachPtr = std::shared_ptr<IDynamicAttach>;

class IDynamicAttachList : public virtual IMailAttachList {
public:
    virtual void Add(const IMailAttachPtr& Src) = 0;
    virtual void Add(const QString& FileName, std::shared_ptr<QIODevice> Data) = 0;
    virtual void Delete(int Index) = 0;
    virtual void UniqueFileNames() = 0;
};
using IDynamicAttachListPtr = std::shared_ptr<IDynamicAttachList>;

class TDynamicAttach : public IDynamicAttach, public IMailAttach, public std::enable_shared_from_this<TDynamicAttach> {
public:
    // Over an attachment of a message; its name, or the generator's when it has none.
    static std::shared_ptr<TDynamicAttach> Create(IEmptyNameGeneratorPtr Generator, IMailAttachPtr Src);
    // Over a stream, which the attachment keeps; the name, or the generator's when empty.
    static std::shared_ptr<TDynamicAttach> Create(IEmptyNameGeneratorPtr Generator, const QString& FileName,
                                                  std::shared_ptr<QIODevice> Data);

    IMailAttachPtr Source() override;
    QString FileName() override { return FFileName; }
    void SetFileName(const QString& Value) { FFileName = Value; }
    std::shared_ptr<QIODevice> Content() override;
    QString ContentID() override;
    QString ContentType() override;
    QString ContentDisposition() override;
    QString ContentLocation() override;
    IMailMessagePtr AsMailMessage() override;

private:
    TDynamicAttach() = default;

    IMailAttachPtr FSrc;
    QString FFileName;
    std::shared_ptr<QIODevice> FData;
    IMailMessagePtr FMailMsg;
    IEmptyNameGeneratorPtr FGenerator;
};

class TDynamicAttachList : public TCustomMailAttachList, public IDynamicAttachList {
public:
    explicit TDynamicAttachList(IEmptyNameGeneratorPtr Generator = nullptr);

    IMailAttachPtr GetAttach(int Index) override;
    int Count() override { return int(FList.size()); }
    void Add(const IMailAttachPtr& Src) override;
    void Add(const QString& FileName, std::shared_ptr<QIODevice> Data) override;
    void Delete(int Index) override;
    // Repeated names (letter case ignored) get " (n)" before their extension;
    // unnamed entries become "Attach " and their position from 1.
    void UniqueFileNames() override;

private:
    std::vector<std::shared_ptr<TDynamicAttach>> FList;
    IEmptyNameGeneratorPtr FGenerator;
};
