/*
 * Shows the TIFF options' multi-page setting as a check box with the opposite meaning.
 */
#include "ui/Wizard/frFileFormatTIFF.h"

#include "Converter/Core/TIFFileProp.h"
#include "Converter/Core/cmTranslate.h"

#include <QCheckBox>
#include <QVBoxLayout>

TFileFormatTIFFFrame::TFileFormatTIFFFrame(QWidget* Parent) : TCommonFileFormatFrame(Parent)
{
    setObjectName(QStringLiteral("FileFormatTIFFFrame"));
    auto* Root = new QVBoxLayout(this);
    Root->setContentsMargins(0, 0, 0, 0);
    cbTiffSeparatePages = new QCheckBox(N_("Separate TIFF pages"), this);
    cbTiffSeparatePages->setObjectName(QStringLiteral("cbTiffSeparatePages"));
    Root->addWidget(cbTiffSeparatePages);
}

void TFileFormatTIFFFrame::Load()
{
    // Multipage true leaves the box clear, and Save negates again. Both directions must stay
    // inverted, or a Load followed by a Save would flip the setting.
    if (auto* P = dynamic_cast<TTIFFileProperties*>(FProperties)) cbTiffSeparatePages->setChecked(!P->Multipage());
}

void TFileFormatTIFFFrame::Save()
{
    if (auto* P = dynamic_cast<TTIFFileProperties*>(FProperties)) P->SetMultipage(!cbTiffSeparatePages->isChecked());
}
