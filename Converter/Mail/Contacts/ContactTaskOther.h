#pragma once
// A contact rendered from its HTML card into a paged document (PDF; DOC,
// TIFF, JPEG and EMF as their renderers come) by the route task of the
// rendered outputs.

#include "Converter/Mail/Contacts/ContactTaskHTML.h"

class TMailHCLTask;

class TContactTaskOther : public TContactTaskHTML {
public:
    explicit TContactTaskOther(TCustomProperties* Properties);
    ~TContactTaskOther() override;
    TConvertResult ConvertContact(const QString& Dest) override;

private:
    std::unique_ptr<TMailHCLTask> FHTMTask;
    QStringList FContactStrings;
    std::unique_ptr<QIODevice> FImage; // the picture handed to the renderer
};
