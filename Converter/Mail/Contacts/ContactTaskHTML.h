#pragma once
// A contact as an HTML card: the card template filled with the contact's
// fields, every value encoded as text, its picture saved beside the card.

#include "Converter/Mail/Contacts/ContactTask.h"

#include "Converter/Mail/Contacts/ContactFields.h"

class TContactTaskHTML : public TContactTask {
public:
    using TContactTask::TContactTask;
    // Writes Dest and, when the contact has a picture, Dest's name + "_" +
    // "ContactPicture.jpg" beside it.
    TConvertResult ConvertContact(const QString& Dest) override;
    // The card; its picture is named Prefix + "ContactPicture.jpg" (made
    // unique among the run's outputs when the card is saved to a folder).
    QString BuildContactHTML(const QString& Prefix);
    // The card of Contact (handed over by MailTask) as one document that
    // carries its picture ("data:" address) and loads nothing.
    QString SelfContainedCard(const IContactPtr& Contact, TMailTask* MailTask);
    const TContactImages& Images() const { return FImages; }

protected:
    TContactImages FImages;
    // Where the pictures are saved; empty when the card is rendered.
    QString FPictureFolder;
    // What the card's font and wrapping apply to: the document's body, or
    // the card's container in a document of several items.
    QString FCardStyle = QStringLiteral("body");
};
