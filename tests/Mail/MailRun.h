#pragma once
// One conversion run over messages made in a test, driven by the converter
// as the program drives it. The test registers the task of its type.

#include "Converter/Core/ConvMan.h"
#include "Converter/Core/MailProp.h"
#include "Converter/Core/cmTaskController.h"
#include "Converter/Mail/MailIntf.h"

#include <QDirIterator>
#include <QTemporaryDir>

#include <memory>

struct MailRun {
    QTemporaryDir Dir;
    std::unique_ptr<TMailProperties> P = std::make_unique<TMailProperties>();
    int Converted = 0;

    explicit MailRun(TMailConvertType Type)
    {
        P->SetConvertType(Type);
        P->SetDestination(Dir.path() + QLatin1Char('/'));
        P->List().SetOnDestroyCustomInfo(QStringLiteral("mail"), [](void* D) { delete static_cast<TFileListInfo*>(D); });
    }
    // An entry of an archive folder ("root\Inbox\3") holding Msg; a null
    // Msg makes an entry without the data block of a mail source.
    void Add(const QString& Path, const IMailMessagePtr& Msg)
    {
        const int i = P->List().Add(Path);
        if (!Msg) return;
        auto* Info = new TFileListInfo;
        Info->Msg = Msg;
        P->List().SetInfo(i, QStringLiteral("mail"), Info);
    }
    bool Execute()
    {
        P->List().FindBasePath();
        TWendloreConverter C(P.get());
        C.SetController(std::make_shared<TCustomTaskController>(&C));
        const bool R = C.Execute();
        Converted = C.ConvertedCount();
        return R;
    }
    QString File(const QString& Name) const { return Dir.filePath(Name); }
    // The files written, relative to the destination, without the logs.
    QStringList Files(const QStringList& Patterns = {}) const
    {
        QStringList L;
        for (QDirIterator It(Dir.path(), Patterns, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); It.hasNext();)
            L << It.next().mid(Dir.path().size() + 1);
        L.removeAll(QStringLiteral("run.log"));
        L.removeAll(QStringLiteral("run.xml"));
        L.sort();
        return L;
    }
};
