#pragma once
// A run of the rendered-output mail task over messages made in a test, each
// file named by its message's subject.

#include "MailRun.h"
#include "MailTaskFakes.h"

#include "Converter/Mail/MailTaskOther.h"

struct PdfRun : MailRun {
    explicit PdfRun(TMailConvertType Type = mctPDF) : MailRun(Type)
    {
        if (!ConverterManager().GetTask(Type))
            ConverterManager().SetTask(Type, TaskClassOf<TMailTaskOther>(QStringLiteral("TMailTaskOther")));
        P->SetFileNameTemplate(QStringLiteral("[subject]"));
    }
    // A message of the folder (an archive path below "root\").
    void Add(const IMailMessagePtr& Msg, const QString& Folder = QStringLiteral("Inbox"))
    {
        MailRun::Add(QStringLiteral("root\\") + Folder + QStringLiteral("\\") + QString::number(P->List().Count()), Msg);
    }
    bool Execute()
    {
        if (P->CombineFiles()) P->SetDestination(Dir.filePath(QStringLiteral("all.pdf")));
        return MailRun::Execute();
    }
    QStringList Pdfs() const { return Files({QStringLiteral("*.pdf")}); }
};

// A message from Odile to Mira of 2 May 2022 with an HTML body.
inline std::shared_ptr<mailfakes::Message> Mail(const QString& Subject, const QString& Html)
{
    auto M = std::make_shared<mailfakes::Message>();
    M->FSubject = Subject;
    M->FSender = std::make_shared<mailfakes::Recipient>(QStringLiteral("Odile Ferrand"), QStringLiteral("odile@harbour.example"));
    M->AddTo(QStringLiteral("Mira Kalden"), QStringLiteral("mira@harbour.example"));
    M->FDate = DateTimeUtil::EncodeDate(2022, 5, 2) + DateTimeUtil::EncodeTime(8, 12, 0);
    M->FHTML = Html;
    return M;
}
