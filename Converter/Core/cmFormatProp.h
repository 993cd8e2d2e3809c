#pragma once
// Base of the option groups of one output format (paper, PDF, TIFF, ...),
// held by an options object in a published object property.

#include "Converter/Core/PropInfo.h"

#include <QString>

class TCustomProperties;

class TCustomFormatProperties : public TPersistent {
    WENDLORE_PUBLISHED()

public:
    explicit TCustomFormatProperties(TCustomProperties* AOwner) : FOwner(AOwner) {}
    TCustomProperties* Owner() const { return FOwner; }
    // Whether the wizard shows the page of this group; true in the base.
    virtual bool ShowWizardPage(const QString& Page, TCustomProperties* Properties) { return true; }
    // Copies the saved properties of AProps (a group of the same kind).
    void Assign(const TPersistent& AProps) override;

private:
    TCustomProperties* FOwner;
};
