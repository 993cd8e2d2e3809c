#include "Converter/HTML/PDFLibrary.h"

#include "Converter/Core/Formats/PDF/TxPDF.h"
#include "Converter/Core/PDFBookmarkProp.h"
#include "Platform/Pdf/xPDF7.h"

namespace {

class TPDFCoverTools : public IPDFCoverTools {
public:
    int PageCount(const QString& FileName) override
    {
        std::unique_ptr<TxPDF> D = NewPDF();
        const int H = D->DAOpenFile(FileName);
        if (H <= 0) return -1;
        const int Count = D->DAGetPageCount(H);
        D->DACloseFile(H);
        return Count;
    }
    bool ExtractPage(const QString& Source, int Page, const QString& Dest) override
    {
        return ExtractPDFPages(Source, Page, Page, Dest);
    }
    bool Merge(const QStringList& Files, const QString& Dest) override
    {
        std::unique_ptr<TxPDF> D = NewPDF();
        QStringList Results;
        return D->MergeFileList(Files, Results) == Files.size() && D->SaveToFile(Dest);
    }
};

} // namespace

void InstallPDFLibrary()
{
    TxPDFFactory() = [] { return NewPDF(); };
    FixPDFProducerProc() = FixPDFProducer;
    SetPDFCoverTools(std::make_shared<TPDFCoverTools>());
}
