#include "Converter/Mail/DefPDFCombine.h"

#include "Common/xFileUtil.h"
#include "Converter/Core/cmProp.h"
#include "Converter/HTML/PDFLibrary.h"
#include "Converter/Mail/PDFBookmarkTree.h"

#include <QFileInfo>

TPDFCombineInstuctions::TPDFCombineInstuctions()
    : FBookmarks(std::make_unique<TPDFBookmarkProperties>()), FContent(std::make_unique<TPDFContentProperties>())
{
}

TPDFCombineInstuctions::~TPDFCombineInstuctions() = default;

TPDFCombineOptions InitPDFCombineOptions(bool PrependDestination, QStringList* List, TFileBookmarks FileBookmarks,
                                         const QStringList* Names)
{
    TPDFCombineOptions O;
    O.PrependDestination = PrependDestination;
    O.List = List;
    O.FileBookmarks = FileBookmarks;
    O.Names = Names;
    return O;
}

namespace {

// The files of a join with the names shown for them.
struct TJoinList {
    QStringList Files;
    QStringList Sources; // of the task's own list: the source of each file

    bool Contains(const QString& F) const { return Files.contains(F); }
};

TJoinList JoinList(TCustomTask& Task, const TPDFCombineOptions& Options)
{
    TJoinList L;
    if (Options.List) {
        L.Files = *Options.List;
    } else if (std::vector<TCombineFile>* Own = Task.CombineFiles()) {
        for (const TCombineFile& F : *Own) {
            L.Files << F.FileName;
            L.Sources << (F.Source ? F.Source->SourceFile() : QString());
        }
    }
    return L;
}

// Takes Dest out of the list the join was given.
void RemoveFromList(TCustomTask& Task, const TPDFCombineOptions& Options, const QString& Dest)
{
    if (Options.List) {
        Options.List->removeAll(Dest);
    } else if (std::vector<TCombineFile>* Own = Task.CombineFiles()) {
        std::erase_if(*Own, [&](const TCombineFile& F) { return F.FileName == Dest; });
    }
}

} // namespace

TConvertResult CombinePDF(TCustomTask& Task, const QString& Dest, const TPDFCombineOptions& Options)
{
    const TJoinList L = JoinList(Task, Options);
    if (L.Files.isEmpty()) return crOK;
    TCustomProperties& P = *Task.Properties();
    auto RealFileName = [&](const QString& Entry) {
        const qsizetype i = L.Files.indexOf(Entry);
        if (Options.Names) return i >= 0 && i < Options.Names->size() ? Options.Names->at(i) : Entry;
        if (i >= 0 && i < L.Sources.size() && !L.Sources[i].isEmpty()) return L.Sources[i];
        return Entry;
    };

    ForceFolder(ExtractPathEx(Dest));
    std::unique_ptr<TxPDF> Document = NewPDF();
    TPDFCombineInstuctions Instructions;
    Instructions.Bookmarks().SetBType(btFile);
    Instructions.Bookmarks().SetFileBookmarks(Options.FileBookmarks);
    Task.ProcessCombineInstructions(&Instructions);
    TPDFBookmarkTree Tree(&Instructions.Bookmarks(), QString());

    QStringList MergeList;
    if (Options.PrependDestination && QFileInfo::exists(Dest) && !L.Contains(Dest)) {
        // The destination's pages come first: its bookmark too, so that the
        // others point at their own pages.
        if (Tree.Add(Dest)) MergeList << Dest;
    } else if (L.Files.size() == 1) {
        TConvertResult R = crOK;
        const QString& Entry = L.Files.front();
        // The one document becomes the combined one, whole: moved onto it,
        // or copied beside it first from another file system.
        if (Entry != Dest)
            if (const QString Error = MoveFileTo(Entry, Dest); !Error.isEmpty())
                R = Task.ShowMessage(RealFileName(Entry) + QStringLiteral(": ") + Error, mtError);
        RemoveFromList(Task, Options, Dest);
        return R;
    }
    for (const QString& Entry : L.Files) {
        if (QFileInfo(Entry).size() < 1) continue;
        Tree.Add(Entry, RealFileName(Entry), 0);
        MergeList << Entry;
    }

    QStringList Results;
    const int Count = Document->MergeFileList(MergeList, Results);
    if (Count == 0) {
        P.AddLog(liWarning, Dest, Document->LastErrorStr());
        return crSkip;
    }
    if (Count != MergeList.size() && Task.Controller()) {
        // Some files could not be joined: each is reported, the joined rest
        // replaces the destination only when its first file is there.
        QStringList Names, Statuses;
        for (qsizetype i = 0; i < MergeList.size(); ++i) {
            const QString& F = MergeList[i];
            const QString N = Options.Names && L.Contains(F) ? RealFileName(F) : F;
            const QString S = Results.value(i);
            const bool Ok = S.contains(QLatin1String("successfully"));
            Names << N;
            Statuses << S;
            P.AddLog(Ok ? liSuccess : liError, N, S);
            if (!Ok && Options.OnMergeFailed) Options.OnMergeFailed(F, S, Dest);
        }
        const bool FirstJoined = Results.value(0).contains(QLatin1String("successfully"));
        if (!Document->SaveToFile(FirstJoined ? Dest : Dest + QLatin1Char('~')))
            throw EOutputWriteError(Document->LastErrorStr());
        TGUIPDFMergeData Report;
        Report.Data.push_back(TGUIPDFMergeChunk{QString(), Names.join(QStringLiteral("\r\n")),
                                                Statuses.join(QStringLiteral("\r\n")), Count});
        if (Options.OnMergeReport) {
            Options.OnMergeReport(Report);
        } else if (Options.ShowReport) {
            TConvertResult Answer = crOK;
            Task.Controller()->CustomEvent(&Task, guiPDFMerge, &Report, Answer);
        }
        return crSkip;
    }
    // Every file joined: bookmarks, contents pages, the caller's last look,
    // then one write.
    Tree.Save(*Document);
    if (Instructions.Content().Visible()) Tree.PaintContent(&Instructions.Content(), *Document);
    if (Options.OnBeforeSave) Options.OnBeforeSave(Options, Instructions, *Document);
    // A combined document that can't be written is no document: the run
    // is told why (the system's reason), and nothing stands under its name.
    if (!Document->SaveToFile(Dest)) throw EOutputWriteError(Document->LastErrorStr());
    return crOK;
}

TConvertResult DefaultPDFCombine(TCustomTask& Task, const QString& Dest)
{
    TPDFCombineOptions O = InitPDFCombineOptions(false, nullptr, TFileBookmarks{fbtPDFBookmarks, fbtNoFileName}, nullptr);
    O.ShowReport = true;
    return CombinePDF(Task, Dest, O);
}
