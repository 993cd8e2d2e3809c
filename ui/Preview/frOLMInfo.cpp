/*
 * Shows a focused contact as a card: TContactInfo builds its HTML and pictures, and the base
 * frame's body view displays them.
 */
#include "ui/Preview/frOLMInfo.h"

#include "Converter/Mail/Contacts/ContactInfo.h"

TOLMMailInfoFrame::TOLMMailInfoFrame(QWidget* Parent) : TMailInfoFrame(Parent) {}

TOLMMailInfoFrame::~TOLMMailInfoFrame() = default;

void TOLMMailInfoFrame::ShowContact()
{
    TMailInfoFrame::ShowContact();
    const auto Contact = std::dynamic_pointer_cast<IContact>(FMsg);
    if (!Contact) return;
    if (!FContactInfo) FContactInfo = std::make_unique<TContactInfo>();
    TContactImages Images;
    const QString Html = FContactInfo->BuildHTML(*Contact, Images);
    // The pictures are in place before ShowBody, ready for the view's first request.
    for (auto It = Images.cbegin(); It != Images.cend(); ++It) FItemImages.insert(It.key(), It.value());
    ShowBody(Html);
}
