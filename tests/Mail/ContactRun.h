#pragma once
// A run of contact items through the mail task of a type, as an archive's
// contacts go through it, and contacts made in the test.

#include "MailRun.h"
#include "MailTaskFakes.h"

#include "Converter/Mail/Contacts/ContactTask.h"

#include <QFile>

#include <initializer_list>
#include <utility>

// A contact filed as Name (its entry is named so), with the fields given.
inline std::shared_ptr<mailfakes::Contact> NewContact(const QString& Name,
                                                      std::initializer_list<std::pair<TContactField, QVariant>> Fields)
{
    auto C = std::make_shared<mailfakes::Contact>();
    C->FSubject = Name;
    C->Fields[cfFileAs] = Name;
    for (const auto& [F, V] : Fields) C->Fields[F] = V;
    return C;
}

// The mail task of Type must be registered by the test's executable.
struct ContactRun : MailRun {
    explicit ContactRun(TMailConvertType Type) : MailRun(Type)
    {
        if (!ContactConvertHelperClass()) RegisterContactTasks();
        P->SetFileNameTemplate(QStringLiteral("[subject]"));
    }
    void Add(const IMailMessagePtr& Msg)
    {
        MailRun::Add(QStringLiteral("root\\Contacts\\") + QString::number(P->List().Count()), Msg);
    }
    QByteArray Bytes(const QString& Name) const
    {
        QFile F(File(Name));
        return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
    }
    QString Text(const QString& Name) const { return QString::fromUtf8(Bytes(Name)); }
};
