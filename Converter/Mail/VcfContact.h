#pragma once
// A contact file (.vcf) read as one contact: the first card of the file.

#include "Converter/Mail/IdVCard.h"
#include "Converter/Mail/MailIntf.h"

#include <QString>

class TVcfContact : public IContact {
public:
    // Reads and parses the file at once; raises EFOpenError when it cannot
    // be read.
    explicit TVcfContact(const QString& FileName);
    QVariant GetField(TContactField Index) override;

    const TIdVCard& Card() const { return FContact; }

private:
    TIdVCard FContact;
    QString FFileName;
};
