#pragma once
// Loads the header and footer pictures of page comments into a PDF document
// and draws them on its pages.

#include "Converter/Core/CommentProp.h"
#include "Converter/Core/Formats/PDF/TxPDF.h"

#include <array>

class TPDFComment : public TObject {
public:
    TPDFComment(TxPDF* APDF, TPageTitle* AProperties);
    // Draws the header picture, then the footer picture, on the selected page.
    void PaintImages();
    int ImageID(int Index) const { return FImageID[Index]; }

private:
    TxPDF* FPDF;
    TPageTitle* FProperties;
    std::array<int, 2> FImageID{0, 0};
};
