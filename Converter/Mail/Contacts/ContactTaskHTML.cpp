#include "Converter/Mail/Contacts/ContactTaskHTML.h"

#include "Common/xFileUtil.h"
#include "Common/xTemplate.h"
#include "Converter/Mail/Contacts/ContactFields.h"
#include "Platform/Office/OfficeHtml.h"

#include <QScopeGuard>
#include <QUrl>

TConvertResult TContactTaskHTML::ConvertContact(const QString& Dest)
{
    // The pictures go beside the document the card ends up in.
    const QString Document = OutputDocument(Dest);
    FPictureFolder = ExtractPathEx(Document);
    const QString Text = BuildContactHTML(ExtractFileBaseName(Document, false) + QLatin1Char('_'));
    // The pictures first: the card never points at a file that isn't there.
    for (auto It = FImages.cbegin(); It != FImages.cend(); ++It) {
        WriteOutputFile(FPictureFolder + It.key(), It.value());
        FDestinations << FPictureFolder + It.key();
    }
    WriteOutputFile(Dest, Text.toUtf8());
    FDestinations.prepend(Dest);
    return crOK;
}

QString TContactTaskHTML::SelfContainedCard(const IContactPtr& Contact, TMailTask* MailTask)
{
    FContact = Contact;
    FMailTask = MailTask;
    FPictureFolder.clear();
    // Joined into a document of several items, the card's font is its
    // own, not the whole document's: every message after it took the card's
    // smaller font. The office program reads no font of a container, so a
    // Word document keeps it on the body.
    FCardStyle = Properties()->ConvertType() == cctDOC ? QStringLiteral("body") : QStringLiteral(".contact-card");
    const auto LetGo = qScopeGuard([this] {
        FContact.reset();
        FCardStyle = QStringLiteral("body");
    });
    const QString Card = BuildContactHTML(QString());
    return SelfContainedHtml(Card, [this](const QString& Reference, QByteArray& Data) {
        const auto It = FImages.constFind(QUrl::fromPercentEncoding(Reference.toUtf8()));
        if (It == FImages.cend()) return false;
        Data = It.value();
        return true;
    });
}

QString TContactTaskHTML::BuildContactHTML(const QString& Prefix)
{
    FImages.clear();
    TTemplate T(Properties()->GetContactTemplate(), QStringLiteral("[]:"));
    for (TMacro& M : T) {
        if (M.IsName(QStringLiteral("card_style"))) {
            M.Value = FCardStyle;
            continue;
        }
        if (M.IsName(QStringLiteral("avatar"))) {
            const QByteArray Picture = ContactPictureJPEG(ContactAvatarBytes(*FContact));
            if (Picture.isEmpty()) {
                // No picture: an empty frame rather than a broken image.
                M.Value = QStringLiteral("data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7");
                continue;
            }
            QString Name = Prefix + QStringLiteral("ContactPicture.jpg");
            if (!FPictureFolder.isEmpty()) Name = ExtractNameEx(UniqueFileName(FPictureFolder + Name));
            FImages.insert(Name, Picture);
            // A relative address: only the characters an address may hold.
            M.Value = QString::fromLatin1(QUrl::toPercentEncoding(Name));
            continue;
        }
        const QString Value = FieldText(GetFieldIndex(M.Name));
        if (Value.isEmpty()) {
            M.Value = QStringLiteral("&nbsp;");
            continue;
        }
        // Every value is text, the notes too: nothing in a card is markup of
        // the contact's, so nothing in it can run or load.
        M.Value = ContactTextToHTML(Value);
    }
    return T.Value();
}
