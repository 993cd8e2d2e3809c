/*
 * Loads the header and footer pictures once, in the constructor, and draws them with each
 * PaintImages call, reading position, size and margins from the properties at that time. The
 * document and the properties are not owned and must outlive those calls.
 */
#include "Converter/Core/PDFComment.h"

TPDFComment::TPDFComment(TxPDF* APDF, TPageTitle* AProperties)
    : FPDF(APDF), FProperties(AProperties)
{
    TCommentProperties* C[2] = {&FProperties->Header(), &FProperties->Footer()};
    for (int i = 0; i < 2; ++i)
        if (C[i]->Image().IsImage()) FImageID[i] = FPDF->AddImageFromFile(C[i]->Image().FileName(), 0);
}

void TPDFComment::PaintImages()
{
    TCommentProperties* C[2] = {&FProperties->Header(), &FProperties->Footer()};
    for (int i = 0; i < 2; ++i) {
        if (FImageID[i] <= 0) continue;
        const TCommentImage& Img = C[i]->Image();
        FPDF->SetOrigin(1);
        FPDF->SelectImage(FImageID[i]);
        double W = FPDF->ImageWidth() * 72 / 96, H = FPDF->ImageHeight() * 72 / 96;
        // A size above 0 is in inches and replaces the natural size for that side alone; otherwise
        // 480 pixels give 360 points.
        if (Img.Size.cx > 0) W = Img.Size.cx * 72.0;
        if (Img.Size.cy > 0) H = Img.Size.cy * 72.0;
        const double PW = FPDF->PageWidth(), PH = FPDF->PageHeight();
        // A footer 72 points high with a 0.5 inch margin on a page 842 high gets 842 - 36 - 72 =
        // 734.
        const double Top = i == 0 ? Img.Margins.Y * 72.0 : PH - Img.Margins.Y * 72.0 - H;
        double Left = Img.Margins.X * 72.0;
        if (Img.Position() == cpCenter) Left = (PW - W) / 2;
        else if (Img.Position() == cpRight) Left = PW - W - Img.Margins.X * 72.0;
        FPDF->DrawImage(Left, Top, W, H);
    }
}
