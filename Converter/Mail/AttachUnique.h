#pragma once
// Names of saved attachments. Every attachment saved by any mail task of the
// process gets a path that no other saved attachment has: a repeated name
// gets the unique character and a counter in place of the last characters
// of its stem ("photo.jpg", then "pho~1.jpg"). Attachments without a name
// are called "Attach 1.png", "Attach 2.pdf", ... within each message.

#include "Converter/Mail/DynamicAttach.h"

#include <QChar>
#include <QSet>
#include <QString>

#include <memory>

class IAttachFileNames {
public:
    virtual ~IAttachFileNames() = default;
    virtual void Add(const QString& Source, const QString& FileName) = 0;
    virtual bool Exists(const QString& FileName) const = 0;
    // FileName when no saved attachment has it, else the first free
    // "stem~n.ext"; the result is taken.
    virtual QString GetUnique(const QString& FileName) = 0;
};
using IAttachFileNamesPtr = std::shared_ptr<IAttachFileNames>;

class TAttachFileNames : public IAttachFileNames {
public:
    explicit TAttachFileNames(QChar UniqueChar) : FUniqueChar(UniqueChar) {}
    // Names taken in Base count as taken here too, while the names handed
    // out here stay out of Base: what a task that builds a document ahead
    // would name, without taking a name from the run.
    TAttachFileNames(QChar UniqueChar, std::shared_ptr<const IAttachFileNames> Base)
        : FUniqueChar(UniqueChar), FBase(std::move(Base))
    {
    }
    void Add(const QString& Source, const QString& FileName) override;
    bool Exists(const QString& FileName) const override;
    QString GetUnique(const QString& FileName) override;
    QChar UniqueChar() const { return FUniqueChar; }

private:
    QChar FUniqueChar;
    std::shared_ptr<const IAttachFileNames> FBase;
    QSet<QString> FFiles; // case-folded paths
};

// The process's shared set; made with UniqueChar when no task holds one.
IAttachFileNamesPtr GetAttachFileNames(QChar UniqueChar);

// The name of an attachment that has none: "Attach " + Number + the
// extension of its content type ("Attach 1.png").
QString UnnamedAttachName(int Number, const QString& ContentType);
// Name, or UnnamedAttachName when it names nothing: empty, or only an
// extension (".png", a hidden file once saved), whose extension the
// generated name keeps when the content type gives none.
QString AttachNameOrUnnamed(const QString& Name, int Number, const QString& ContentType);

class TAttachNameGenerator : public IEmptyNameGenerator {
public:
    void Clear() { FCounter = 0; }
    // "Attach " + the next number + the extension of the content type.
    QString GenerateAttachName(const IMailAttachPtr& Attach) override;

private:
    int FCounter = 0;
};
