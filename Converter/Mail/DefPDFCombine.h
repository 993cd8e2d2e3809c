#pragma once
// Joining PDF files into one: bookmarks for the joined files, an optional
// table of contents, a report of the files that could not be joined, and a
// last look at the joined document before it is written. Serves the end of
// a combined run ("PDF" combine function) and the joins of the rendered-
// output mail task.

#include "Converter/Core/ConvMan.h"
#include "Converter/Core/Formats/PDF/TxPDF.h"
#include "Converter/Core/GUIMan.h"
#include "Converter/Core/PDFBookmarkProp.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TPDFCombineInstuctions : public TCombineInstructions {
public:
    TPDFCombineInstuctions();
    ~TPDFCombineInstuctions() override;
    TPDFBookmarkProperties& Bookmarks() const { return *FBookmarks; }
    TPDFContentProperties& Content() const { return *FContent; }

private:
    std::unique_ptr<TPDFBookmarkProperties> FBookmarks;
    std::unique_ptr<TPDFContentProperties> FContent;
};

struct TPDFCombineOptions;

using TPDFMergeFailedEvent = std::function<void(const QString& FileName, const QString& Status, const QString& Dest)>;
using TPDFMergeReportEvent = std::function<void(TGUIPDFMergeData& Data)>;
using TPDFBeforeSaveEvent =
    std::function<void(const TPDFCombineOptions& Options, TPDFCombineInstuctions& Instructions, TxPDF& Document)>;

struct TPDFCombineOptions {
    // An existing destination that is not in the list is joined first.
    bool PrependDestination = false;
    // After a partial join, raise GUI event 6 when there is no OnMergeReport.
    bool ShowReport = false;
    // The files to join, in order; null for the task's combine list. An entry
    // equal to the destination may be taken out of it.
    QStringList* List = nullptr;
    // Per entry of List, the name shown for it; may be null.
    const QStringList* Names = nullptr;
    TPDFMergeFailedEvent OnMergeFailed;
    TPDFMergeReportEvent OnMergeReport;
    TFileBookmarks FileBookmarks;
    TPDFBeforeSaveEvent OnBeforeSave;
};

TPDFCombineOptions InitPDFCombineOptions(bool PrependDestination, QStringList* List, TFileBookmarks FileBookmarks,
                                         const QStringList* Names);

TConvertResult CombinePDF(TCustomTask& Task, const QString& Dest, const TPDFCombineOptions& Options);
// The combine function of "PDF": the task's list, the documents' own
// outlines, no bookmark per file.
TConvertResult DefaultPDFCombine(TCustomTask& Task, const QString& Dest);
