#include "Converter/Mail/MailTaskOther.h"

#include "Common/StopSignals.h"
#include "Common/xFileUtil.h"
#include "Common/XMLLog.h"
#include "Common/xUtils.h"
#include "Converter/Core/HTMProp.h"
#include "Converter/Core/PDFComment.h"
#include "Converter/Core/cmTranslate.h"
#include "Converter/HTML/HCL/hclHTMTIFFTask.h"
#include "Converter/HTML/HTMTask.h"
#include "Converter/HTML/MailHCLTask.h"
#include "Converter/HTML/PDFLibrary.h"
#include "Converter/HTML/WordConvert.h"
#include "Converter/Mail/MailContextMgr.h"
#include "Converter/Mail/MailHTMLImage.h"
#include "Converter/Mail/MailLayoutAhead.h"
#include "Converter/Mail/RtfLinks.h"
#include "Platform/Office/OfficeHtml.h"
#include "Platform/Office/OfficeSession.h"
#include "Platform/Pdf/xPDF7.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
// The CJK font of page headers and footers in Chinese (package
// fonts-noto-cjk), for characters of every Chinese code page.
constexpr const char* kCJKFontFamily = "Noto Sans CJK SC";
} // namespace

namespace {

// The form in which an attachment's path appears in the HTML: URL-encoded,
// "+" written as "%20".
QString EncodeAttachURL(const QString& S)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(S)).replace(QLatin1Char('+'), QStringLiteral("%20"));
}

} // namespace

TMailTaskOther::TMailTaskOther(TCustomProperties* Properties)
    : TMailHTMLTask(Properties)
{
    ProcessPageCounter() = 0;
    TMailProperties& P = *this->Properties();
    THTMLConvertProperties& H = *P.HTMLProperties();
    // The route task never combines by itself: joining is this task's.
    H.SetCombineFiles(false);
    H.SetDefFontName(QStringLiteral("Arial Unicode MS"));
    H.Paper()->SetOptions(TPaperOptions{ppoFitToPage, ppoAutosize});
    THTMViewOptions View = H.ViewOptions();
    if (P.Attach().Contains(aotFitImages)) View.Include(htvFitImages);
    else View.Exclude(htvFitImages);
    H.SetViewOptions(View);
    FHTMTask = CreateHTMTask();
    if (auto* Route = dynamic_cast<TMailHCLTask*>(FHTMTask.get())) {
        Route->SetOnGetStrings([this](const QString&, QStringList& Lines) {
            Lines = FRenderContext ? FRenderContext->Lines : QStringList();
        });
        Route->SetOnGetStream([this](const QString&, std::unique_ptr<QIODevice>& Stream) {
            auto B = std::make_unique<QBuffer>();
            B->setData((FRenderContext ? FRenderContext->Lines.join(QStringLiteral("\r\n")) : QString()).toUtf8());
            B->open(QIODevice::ReadOnly);
            Stream = std::move(B);
        });
        Route->SetOnGetImage([this](TObject*, const QString& SRC, QIODevice*& Stream) { Stream = GetImageStream(SRC); });
        if (THTMTask* Office = OfficeTask()) {
            Office->OnPictureLeftOut = [this](const TOfficePicture& Picture) { TellPictureLeftOut(Picture); };
            Office->OnPagesAsPictures = [this](const QString& Why) { TellPagesAsPictures(Why); };
        }
    }
}

TMailTaskOther::~TMailTaskOther()
{
    // Layouts ahead go while the tasks that serve them are there.
    FLayoutAhead.reset();
}

std::unique_ptr<TCustomTask> TMailTaskOther::CreateHTMTask()
{
    return std::make_unique<TMailHCLTask>(Properties()->HTMLProperties());
}

THTMTask* TMailTaskOther::OfficeTask()
{
    auto* Route = dynamic_cast<TMailHCLTask*>(FHTMTask.get());
    return Route ? dynamic_cast<THTMTask*>(Route->LayoutTask()) : nullptr;
}

ThclHTMLImageTask* TMailTaskOther::PictureTask()
{
    auto* Route = dynamic_cast<TMailHCLTask*>(FHTMTask.get());
    return Route ? dynamic_cast<ThclHTMLImageTask*>(Route->LayoutTask()) : nullptr;
}

std::unique_ptr<THtmlLayoutAhead> TMailTaskOther::LayOutAhead(const IMailMessagePtr& Msg, int Index,
                                                              const TMailTaskOther& Run,
                                                              std::unique_ptr<TObject>& Context)
{
    // The state ConvertMessage and Commit set up for a message, as far as
    // the document depends on it.
    FMsg = Msg;
    FFileIndex = Index;
    FCounter = Run.FCounter;
    FAttachFolder = Run.FAttachFolder;
    FAttachNameGenerator->Clear();
    FAttachUniqueNames.clear();
    // Attachment names are worked out against those the run has handed out
    // and kept apart from them: the run names each attachment in its turn,
    // and a name taken here would give it another.
    const auto* RunNames = dynamic_cast<const TAttachFileNames*>(Run.FAttachFileNames.get());
    FAttachFileNames =
        std::make_shared<TAttachFileNames>(RunNames ? RunNames->UniqueChar() : QLatin1Char('~'), Run.FAttachFileNames);
    FAttachURLs.reset();
    FHandedOut.clear();
    ReleaseAttachLists();
    if (std::dynamic_pointer_cast<IContact>(Msg) || std::dynamic_pointer_cast<IFakeMailMessage>(Msg) || IsRTFOnlyMessage())
        return nullptr;
    if (NeedsSortedAttachments()) SortAttachments();
    Context = CreateContext();
    if (ConvertMail(Context.get()) != crOK) return nullptr;
    FRenderContext = static_cast<TMailHTMLContext*>(Context.get());
    if (FRenderContext->Lines.isEmpty()) return nullptr;
    auto* Route = dynamic_cast<TMailHCLTask*>(FHTMTask.get());
    ThclHTMTask* Layout = Route ? Route->LayoutTask() : nullptr;
    return Layout ? Layout->LayOutAhead(QString()) : nullptr;
}

bool TMailTaskOther::IsRTFOnlyMessage() const
{
    return Properties()->ConvertType() != mctHTML && OnlyBodyIsRTF();
}

bool TMailTaskOther::HasPDFAttachments(bool Current) const
{
    if (!Properties()->Attach().Contains(aotAttachPDF)) return false;
    if (Current) return FAttaches && FAttaches->Count() > 0;
    TMailContextManager* M = CurrentMailContextManager();
    TMailAttachFiles* Files = M ? M->Attaches(const_cast<TMailTaskOther*>(this)) : nullptr;
    return Files && Files->Count() > 0;
}

TConvertResult TMailTaskOther::ConvertMail(TObject* Context)
{
    if (IsRTFOnlyMessage()) {
        // A document of its own: Commit writes it, or tells why not.
        if (!JoinsAnotherDocument()) return crOK;
        const TMailProperties& P = *Properties();
        // An attached message joined to its parent's document, which is
        // made from HTML: its RTF is a document of its own beside it.
        if (FEmbedded && !P.CombineFiles() && (P.ConvertType() == mctDOC || P.ConvertType() == mctRTF)) {
            WriteRTFBody(FDestination);
            FDestinations << FDestination;
            return crOK;
        }
        return ConvertRTFOnly();
    }
    auto* C = static_cast<TMailHTMLContext*>(Context);
    const qsizetype Before = C ? C->Lines.size() : 0;
    const TConvertResult R = TMailHTMLTask::ConvertMail(Context);
    if (R != crOK || !C || !WritesOneDocument()) return R;
    // The one document is made after the last message, when only that
    // message's attachments are at hand: each message's pictures go into
    // its HTML now ("data:" addresses), whatever way it refers to them.
    // The office program gets inert HTML; the layout engine the message's.
    const TOfficePictureLookup Pictures = [this](const QString& Reference, QByteArray& Data) {
        QIODevice* Stream = GetImageStream(Reference);
        if (!Stream) return false;
        if (!Stream->isSequential()) Stream->seek(0);
        Data = Stream->readAll();
        return true;
    };
    const bool Word = WritesOneWordDocument();
    QList<TOfficePicture> Met;
    for (qsizetype i = Before; i < C->Lines.size(); ++i)
        C->Lines[i] = Word ? SelfContainedHtml(C->Lines[i], Pictures, &Met) : HtmlWithPicturesInside(C->Lines[i], Pictures);
    FHandedOut.clear();
    // A picture our decoders can't read is told now, as the message's; the
    // others are known by their names in the document until it is made.
    for (const TOfficePicture& P : std::as_const(Met)) {
        const QString Shown = ShownPictureName(P.Reference);
        if (P.LeftOut.isEmpty()) FPictureNames.insert(P.Name, Shown);
        else Properties()->AddLog(liWarning, GetSourcePath(), THTMTask::PictureLeftOutText(Shown, P.LeftOut));
    }
    return R;
}

bool TMailTaskOther::WritesOneWordDocument() const
{
    const TMailProperties& P = *Properties();
    return P.CombineFiles() && (P.ConvertType() == mctDOC || P.ConvertType() == mctRTF);
}

bool TMailTaskOther::WritesOneDocument() const
{
    const TMailProperties& P = *Properties();
    return WritesOneWordDocument() || (P.CombineFiles() && (P.ConvertType() == mctJPEG || P.ConvertType() == mctEMF));
}

bool TMailTaskOther::JoinsContactCards() const
{
    return WritesOneDocument();
}

TConvertResult TMailTaskOther::ConvertContactItem(const IContactPtr& Contact, const QString& FileName)
{
    // The card becomes part of the document's HTML (AppendConvertedContact),
    // not a document of its own.
    if (JoinsContactCards()) return crOK;
    return TMailHTMLTask::ConvertContactItem(Contact, FileName);
}

TConvertResult TMailTaskOther::AppendConvertedContact(const QString& FileName, TObject* Context)
{
    if (!JoinsContactCards()) return TMailHTMLTask::AppendConvertedContact(FileName, Context);
    const IContactPtr Contact = std::dynamic_pointer_cast<IContact>(FMsg);
    auto* C = static_cast<TMailHTMLContext*>(Context);
    if (!Contact || !C) return crOK;
    const QString Card = ContactDocumentHTML(Contact);
    if (!Card.isEmpty()) C->Lines << Card;
    return crOK;
}

IMailAttachPtr TMailTaskOther::ImageAttach(const QString& SRC, bool* MemoryOnly)
{
    if (MemoryOnly) *MemoryOnly = false;
    if (SRC.startsWith(QLatin1String("attach://"), Qt::CaseInsensitive)) {
        // A number outside the list, or no number, names no image.
        bool Ok = false;
        const int N = SRC.mid(9).toInt(&Ok);
        if (!Ok || !FAttachImages || N < 0 || N >= FAttachImages->Count()) return nullptr;
        return FAttachImages->GetAttach(N);
    }
    if (FHTMLImages) {
        for (int i = 0; i < FHTMLImages->Count(); ++i) {
            const IMailAttachPtr A = FHTMLImages->GetAttach(i);
            if (MatchAttachReference(SRC, A)) return A;
        }
        return nullptr;
    }
    if (!FAttachImages) return nullptr;
    if (!FAttachURLs) {
        FAttachURLs = std::make_unique<QHash<QString, IMailAttachPtr>>();
        for (int i = 0; i < FAttachImages->Count(); ++i) {
            const IMailAttachPtr A = FAttachImages->GetAttach(i);
            FAttachURLs->insert(EncodeAttachURL(GetAttachURL(A, i + 1)), A);
        }
    }
    if (MemoryOnly) *MemoryOnly = true;
    IMailAttachPtr A = FAttachURLs->value(EncodeAttachURL(SRC));
    if (!A) A = FAttachURLs->value(ExtractNameEx(SRC));
    return A;
}

QIODevice* TMailTaskOther::GetImageStream(const QString& SRC)
{
    bool MemoryOnly = false;
    const IMailAttachPtr A = ImageAttach(SRC, &MemoryOnly);
    if (!A) return nullptr;
    // A damaged archive item: the page goes without the picture. The task
    // keeps what it hands out until the next document.
    const std::shared_ptr<QIODevice> C = AttachContent(A);
    if (!C || (MemoryOnly && !dynamic_cast<QBuffer*>(C.get()))) return nullptr;
    FHandedOut.push_back(C);
    return C.get();
}

QString TMailTaskOther::ShownPictureName(const QString& SRC)
{
    const IMailAttachPtr A = ImageAttach(SRC);
    return A && !A->FileName().isEmpty() ? A->FileName() : THTMTask::ShownPicture(SRC);
}

void TMailTaskOther::TellPictureLeftOut(const TOfficePicture& Picture)
{
    TMailProperties& P = *Properties();
    if (!LaysOutOneDocument()) {
        P.AddLog(liWarning, GetSourcePath(),
                 THTMTask::PictureLeftOutText(ShownPictureName(Picture.Reference), Picture.LeftOut));
        return;
    }
    // The one document of a combined run, made after the last entry: the
    // picture is told as the entry's whose lines show it (by its name
    // there), as each entry's when several do.
    const QString Text = THTMTask::PictureLeftOutText(
        FPictureNames.value(Picture.Name, THTMTask::ShownPicture(Picture.Reference)), Picture.LeftOut);
    if (FPartAlone) {
        TellEntry(*FPartAlone, Text);
        return;
    }
    const QString Shown = QStringLiteral("name=\"") + Picture.Name + u'"';
    const TMailHTMLContext& C = *FRenderContext;
    bool Told = false;
    for (size_t i = 0; i < C.Parts.size(); ++i) {
        const auto From = C.Lines.begin() + C.Parts[i].First;
        const auto To = i + 1 < C.Parts.size() ? C.Lines.begin() + C.Parts[i + 1].First : C.Lines.end();
        if (std::none_of(From, To, [&](const QString& Line) { return Line.contains(Shown); })) continue;
        TellEntry(C.Parts[i], Text);
        Told = true;
    }
    if (!Told) P.AddLog(liWarning, P.Destination(), Text);
}

void TMailTaskOther::TellPagesAsPictures(const QString& Why)
{
    const QString Text = THTMTask::PagesAsPicturesText(Why);
    if (FPartAlone) {
        TellEntry(*FPartAlone, Text);
    } else if (LaysOutOneDocument() && FRenderContext && !FRenderContext->Parts.empty()) {
        // The one document is pictures: so is every entry.
        for (const TMailHTMLContext::TPart& Part : FRenderContext->Parts) TellEntry(Part, Text);
    } else {
        Properties()->AddLog(liWarning, GetSourcePath(), Text);
    }
}

void TMailTaskOther::LeaveOutEntry(const TMailHTMLContext::TPart& Entry, const QString& Error)
{
    // The entry was recorded when it was converted: it is skipped now.
    ShowMessageFor(Entry.Source, Error, mtError);
    TXMLLog::SetConvertResult(Entry.Log, lcrSkip, Error);
}

void TMailTaskOther::TellEntry(const TMailHTMLContext::TPart& Entry, const QString& Text)
{
    // The entry was recorded when it was converted: its result follows.
    Properties()->AddLog(liWarning, Entry.Source, Text);
    TXMLLog::SetConvertResult(Entry.Log, lcrWarning, Text);
}

void TMailTaskOther::AfterMessage()
{
    TMailHTMLTask::AfterMessage();
    FAttachURLs.reset();
    // In a combined run a message's or contact's file is a temporary one:
    // its bookmark shows the name the file-name template gives it instead.
    TMailProperties& P = *Properties();
    if (P.CombineFiles() && !FEmbedded && FMsg && !FCombineNames.contains(FDestination)) {
        QString Shown = P.GetFileNameByTemplate(FMsg, FFileIndex + FCounter);
        if (Shown.isEmpty()) Shown = FMsg->Subject();
        FCombineNames.insert(FDestination, Shown);
    }
}

void TMailTaskOther::DiscardRouteOutputs(TCustomTask& Route)
{
    for (const QString& F : std::as_const(Route.Destinations())) QFile::remove(F);
    Route.Destinations().clear();
}

TConvertResult TMailTaskOther::LayoutFailed(TCustomTask& Route, const QString& Error)
{
    // Whatever the route wrote of the message is no document. The one
    // document of a combined run is no entry's: the error names it, and
    // its entries take it as their reason.
    DiscardRouteOutputs(Route);
    if (!LaysOutOneDocument()) return ShowMessageFor(GetSourcePath(), Error, mtError);
    FCombineSkipReason = Error;
    return ShowMessageFor(Properties()->Destination(), Error, mtError);
}

bool TMailTaskOther::LaysOutOneDocument() const
{
    return Properties()->CombineFiles() && !JoinsOutputFiles() && !FEmbedded;
}

TConvertResult TMailTaskOther::ConvertMessage(TObject* Context, const IMailMessagePtr& Msg, const QString& FileName)
{
    auto* C = LaysOutOneDocument() ? static_cast<TMailHTMLContext*>(Context) : nullptr;
    const qsizetype Before = C ? C->Lines.size() : 0;
    const TConvertResult R = TMailHTMLTask::ConvertMessage(Context, Msg, FileName);
    // The lines of its attached messages and its card are the entry's too.
    if (C && C->Lines.size() > Before) C->Parts.push_back({Before, GetSourcePath(), FXMLLogNode});
    return R;
}

TConvertResult TMailTaskOther::LayOut(TCustomTask& Route, const QString& FileName, QString& Error)
{
    // The layout process ended under the message (killed, its engine
    // failing), or its renderer stalled on it (a busy machine, an engine
    // that hung): the message is laid out once more, on a new one.
    for (bool Again = true;; Again = false) {
        try {
            return Route.Convert(QString(), FileName, nullptr);
        } catch (const EHtmlLayoutProcessLost& E) {
            Error = E.Message();
            if (!Again) return crSkip;
        } catch (const EHtmlLayoutStalled& E) {
            Error = E.Message();
            if (!Again) return crSkip;
        } catch (const EHtmlLayoutUnavailable& E) {
            // An entry of the one document of a combined run fares no
            // better than the document: the document fails.
            if (LaysOutOneDocument()) throw;
            Error = E.Message();
            return crSkip;
        } catch (const EHtmlLayoutError& E) {
            // The layout engine did not finish this message (it took too
            // long, or its renderer was lost) and is ready for the next
            // one: the message fails alone.
            Error = E.Message();
            return crSkip;
        }
        DiscardRouteOutputs(Route);
        Error.clear();
    }
}

TConvertResult TMailTaskOther::LayOutOneDocument(TCustomTask& Route, const QString& FileName, QString& Error)
{
    // A renderer or layout process lost while the document is laid out
    // (killed, out of memory, killed while it started) costs no entry at
    // once: the document is laid out again, on a new one. Lost once more,
    // each entry is laid out alone; one that fails (lost both times, or
    // not finished in time) is left out, named, and the others are laid out
    // again as one document. When no entry alone fails, the losses were
    // none of theirs (the process was killed from outside, twice): the
    // document is laid out again all the same. Only when that happens a
    // second time does the document fail as a message does. Another error
    // of the engine (a time limit) lays the entries out alone at once, and
    // fails the document when none of them fails alone; an engine that
    // can't serve at all fails it at once.
    bool Again = true;
    bool Cleared = false; // a round of entries alone lost none
    bool Lost = false;    // the last error was a lost renderer or layout process
    // A Word document the office program fails on is made of its entries
    // apart (ConvertEntriesApart); without an office program at all no
    // entry fares better alone: the document is pictures of its pages.
    THTMTask* Office = WritesOneWordDocument() ? OfficeTask() : nullptr;
    bool Apart = false, AsPictures = !Office;
    for (;;) {
        try {
            Error.clear();
            if (Apart) return ConvertEntriesApart(Route, FileName);
            if (!AsPictures) Office->PagesAsPicturesWhenOfficeFails = false;
            const auto Restore = qScopeGuard([Office] {
                if (Office) Office->PagesAsPicturesWhenOfficeFails = true;
            });
            return Route.Convert(QString(), FileName, nullptr);
        } catch (const EOfficeNotStarted&) {
            if (AsPictures) throw;
            AsPictures = true;
            Apart = false;
            continue;
        } catch (const EOfficeError& E) {
            if (AsPictures || Apart || FRenderContext->Parts.empty()) throw;
            Properties()->AddLog(liDebug, Properties()->Destination(), E.Message());
            Apart = true;
            continue;
        } catch (const EHtmlLayoutUnavailable& E) {
            Error = E.Message();
            return crSkip;
        } catch (const EHtmlRendererLost& E) {
            Error = E.Message();
            Lost = true;
        } catch (const EHtmlLayoutError& E) {
            Error = E.Message();
            Lost = false;
        }
        DiscardRouteOutputs(Route);
        if (Lost && std::exchange(Again, false)) continue;
        bool LeftOut = false;
        try {
            // A document that is pictures of its pages is tried as such.
            if (Office) Office->TriesPagesAsPictures = AsPictures;
            const auto Restore = qScopeGuard([Office] {
                if (Office) Office->TriesPagesAsPictures = false;
            });
            LeftOut = LeaveOutEntriesThatFail();
        } catch (const EHtmlLayoutUnavailable& E) {
            Error = E.Message();
            return crSkip;
        }
        if (!LeftOut && (!Lost || std::exchange(Cleared, true))) return crSkip;
        // Every entry left out: there is no document.
        if (FRenderContext->Lines.isEmpty()) {
            Error.clear();
            return crSkip;
        }
        Again = true;
    }
}

TConvertResult TMailTaskOther::ConvertEntriesApart(TCustomTask& Route, const QString& FileName)
{
    // Each entry becomes a document of its own, pictures of its pages where
    // the office program fails on it alone, told as its own; the documents
    // are joined in their order, the first one's paper kept. Lines before
    // the first entry go with it. An entry the layout engine can't finish
    // either (its pictures too) is laid out as a message of a run of
    // documents apart is, and left out as such a message is: named with
    // the reason in both logs.
    TMailHTMLContext& C = *FRenderContext;
    const QStringList All = C.Lines;
    const QString Folder = GetNewTempFolderName();
    MakeFolder(Folder);
    const auto Restore = qScopeGuard([&] {
        C.Lines = All;
        FPartAlone = nullptr;
        DeleteFolder(Folder, true, true);
    });
    const bool Rtf = Properties()->ConvertType() == mctRTF;
    QStringList Documents;
    for (size_t i = 0; i < C.Parts.size(); ++i) {
        const qsizetype First = i == 0 ? 0 : C.Parts[i].First;
        const qsizetype End = i + 1 < C.Parts.size() ? C.Parts[i + 1].First : All.size();
        C.Lines = All.mid(First, End - First);
        FPartAlone = &C.Parts[i];
        // Named as the document: the route's messages name it so.
        const QString Document = Folder + u'/' + QString::number(i) + u'/' + ExtractNameEx(FileName);
        MakeFolder(ExtractPathEx(Document));
        QString Error;
        const TConvertResult R = LayOut(Route, Document, Error);
        if (!Error.isEmpty()) {
            DiscardRouteOutputs(Route);
            LeaveOutEntry(C.Parts[i], Error);
            continue;
        }
        Route.Destinations().clear();
        if (R == crCancel) return R;
        if (R == crOK && QFileInfo::exists(Document)) Documents << Document;
    }
    // What the merge takes out is told by the lines of the whole document.
    C.Lines = All;
    FPartAlone = nullptr;
    if (Documents.isEmpty()) return crSkip;
    const TOfficeLeftOut LeftOut = TOfficeSession::Instance().Merge(Documents.mid(1), {}, Documents.front(), FileName,
                                                                     Rtf ? TOfficeFormat::RTF : TOfficeFormat::DOCX, false, false);
    // The parts are the office program's own documents: it reads every
    // picture of them, but what it can't read is told all the same.
    for (const QString& Name : LeftOut.Unreadable)
        TellPictureLeftOut({FPictureNames.value(Name, Name), Name, OfficeLeftOutReason(LeftOut, Name)});
    return crOK;
}

bool TMailTaskOther::LeaveOutEntriesThatFail()
{
    auto* Route = dynamic_cast<TMailHCLTask*>(FHTMTask.get());
    ThclHTMTask* Layout = Route ? Route->LayoutTask() : nullptr;
    TMailHTMLContext& C = *FRenderContext;
    if (!Layout || C.Parts.empty()) return false;
    const QStringList All = C.Lines;
    // The document stays whole when the engine can't serve at all.
    auto Whole = qScopeGuard([&] { C.Lines = All; });
    // The route reads the context's lines: each entry's alone, in turn.
    // Why the entry failed, empty when it did not; Lost tells whether its
    // renderer or layout process was lost, which may be none of its doing.
    const auto Fails = [&](bool& Lost) {
        Lost = false;
        try {
            Layout->TryLayout(QString());
            return QString();
        } catch (const EHtmlLayoutUnavailable&) {
            throw;
        } catch (const EHtmlRendererLost& E) {
            Lost = true;
            return E.Message();
        } catch (const EHtmlLayoutError& E) {
            return E.Message();
        }
    };
    QStringList Kept = All.first(C.Parts.front().First);
    std::vector<TMailHTMLContext::TPart> KeptParts;
    bool Any = false;
    for (size_t i = 0; i < C.Parts.size(); ++i) {
        const TMailHTMLContext::TPart& Part = C.Parts[i];
        const qsizetype End = i + 1 < C.Parts.size() ? C.Parts[i + 1].First : All.size();
        const QStringList Own = All.mid(Part.First, End - Part.First);
        C.Lines = Own;
        bool Lost = false;
        QString Error = Fails(Lost);
        if (Lost) Error = Fails(Lost);
        if (!Error.isEmpty()) {
            LeaveOutEntry(Part, Error);
            Any = true;
            continue;
        }
        KeptParts.push_back({Kept.size(), Part.Source, Part.Log});
        Kept << Own;
    }
    Whole.dismiss();
    C.Lines = Kept;
    C.Parts = std::move(KeptParts);
    return Any;
}

bool TMailTaskOther::WritesOutputName() const
{
    return Properties()->ConvertType() != mctEMF;
}

TConvertResult TMailTaskOther::Commit(TObject* Context, const QString& FileName)
{
    TMailProperties& P = *Properties();
    FRenderContext = static_cast<TMailHTMLContext*>(Context);
    FHandedOut.clear();
    if (IsRTFOnlyMessage()) {
        if (P.ConvertType() == mctDOC || P.ConvertType() == mctRTF) {
            WriteRTFBody(FileName);
            return crOK;
        }
        return ConvertRTFOnly();
    }
    if (!FRenderContext || FRenderContext->Lines.isEmpty()) return crOK;

    TCustomTask& Route = *FHTMTask;
    if (P.Preview()) Route.Properties()->SetPropertyOptions(P.PropertyOptions());
    Route.SetController(FController);
    Route.SetOnProgress(FOnProgress);
    Route.SetDestination(FileName);
    // A TIFF is rendered as one file of all its pages: joining, stamping and
    // splitting into one file per page are this task's (FinishTIFF).
    TTIFFileProperties& Tiff = *P.TIFF();
    const bool Multipage = Tiff.Multipage();
    if (P.ConvertType() == mctTIFF) Tiff.SetMultipage(true);
    // A run of several threads lays out the messages that come next
    // meanwhile.
    if (!FLayoutAheadAsked && !FEmbedded) {
        FLayoutAheadAsked = true;
        const int Threads = TMailLayoutAhead::DepthFor(P.ThreadCount());
        if (Threads > 1 && ReadAhead()) FLayoutAhead = std::make_unique<TMailLayoutAhead>(*this, Threads);
    }
    const bool Ahead = FLayoutAhead && !FEmbedded;
    if (Ahead) FLayoutAhead->Advance(FFileIndex);
    ThclHTMLImageTask* Pictures = StampsTIFFAsDrawn(FileName) ? PictureTask() : nullptr;
    if (Pictures) {
        TTiffPageFormat Format = ThclHTMTIFFTask::TIFFFormat(Tiff);
        Format.Dpi = Tiff.DPI() > 0 ? Tiff.DPI() : 96;
        Pictures->SetOnPagePicture([this, Format, FileName](int Page, int Count, QImage& Picture) {
            Picture = StampTIFFPage(Picture, Page + 1, Count, FileName, Format);
        });
    }
    FStampedAsDrawn = false;
    TConvertResult R = crOK;
    QString LayoutError;
    {
        const auto Restore = qScopeGuard([&] {
            Tiff.SetMultipage(Multipage);
            if (Pictures) Pictures->SetOnPagePicture(nullptr);
            if (Ahead) FLayoutAhead->Done(FFileIndex);
        });
        R = LaysOutOneDocument() ? LayOutOneDocument(Route, FileName, LayoutError) : LayOut(Route, FileName, LayoutError);
    }
    if (!LayoutError.isEmpty()) return LayoutFailed(Route, LayoutError);
    FStampedAsDrawn = Pictures && R == crOK;
    if (Route.IsCanceled()) return crCancel;
    if (!Route.Destinations().isEmpty()) {
        // The document comes first, its further pages after it.
        if (WritesOutputName()) FDestinations << FileName;
        FDestinations << Route.Destinations();
        Route.Destinations().clear();
    }
    if (R != crOK) return R;

    RegisterPDFAttachments();
    const TAttachOptions A = P.Attach();
    switch (P.ConvertType()) {
    case mctPDF:
    case mctXPS: {
        const bool JoinsParent = FEmbedded && !(A.Contains(aotConvertMsg) && A.Contains(aotSeparateMsg));
        if (!JoinsParent && !A.Contains(aotOneAttachPerMail)) R = CombineMessagePDF(FileName);
        // A message kept apart from its attached messages is finished too:
        // otherwise it would miss its encryption, signature or XPS form.
        else if (!JoinsParent && !P.CombineFiles()) R = FinishMessagePDF(FileName);
        break;
    }
    case mctJPEG: {
        QString Named = FileName;
        if (NameWaitsForPages(FileName)) R = SettlePageNames(Named, JpegPageCount(FileName));
        break;
    }
    case mctTIFF:
        // An attached message's file is joined into its parent's, which is
        // stamped as a whole; one output per attached message finishes its
        // outputs itself.
        if (FEmbedded) break;
        R = CombineMessageTIFF(FileName);
        if (R == crOK && !P.CombineFiles() && !A.Contains(aotOneAttachPerMail) && QFileInfo::exists(FileName))
            R = FinishTIFF(FileName);
        break;
    default: break;
    }
    return R;
}

void TMailTaskOther::WriteRTFBody(const QString& FileName)
{
    // The body holds the RTF's bytes one to a character; anything beyond a
    // byte can only be a Unicode escape of RTF.
    QByteArray Bytes;
    for (const QChar C : FMsg->Body(mbtRTF)) {
        if (C.unicode() < 0x100) Bytes += char(C.unicode());
        else Bytes += "\\u" + QByteArray::number(qint16(C.unicode())) + '?';
    }
    // Its links lead where those of every other output do.
    Bytes = RtfWithSafeLinks(Bytes);
    auto Write = [](const QString& Name, const QByteArray& Data) {
        TOutputFile F(Name);
        if (!F.Open() || F.write(Data) != Data.size() || !F.Commit())
            throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2").arg(Name, F.errorString()));
    };
    if (Properties()->ConvertType() == mctRTF) {
        Write(FileName, Bytes);
        return;
    }
    // DOC: the RTF in the temporary folder, converted into the output,
    // which is replaced only by the whole document.
    const QString Temp = GetTempFileNameEx(QStringLiteral("rtf"));
    auto Remove = qScopeGuard([&] { QFile::remove(Temp); });
    Write(Temp, Bytes);
    ConvertRTFFileToDocx(Temp, FileName, true);
}

void TMailTaskOther::RegisterPDFAttachments()
{
    if (Properties()->ConvertType() != mctPDF || !HasPDFAttachments(true)) return;
    TMailContextManager* M = CurrentMailContextManager();
    if (!M) return;
    // The files to embed are copies of the task's own under the names the
    // header links to: the list deletes its files once they are embedded,
    // and attachments saved beside the output stay where they are.
    if (FPDFAttachFolder.isEmpty()) FPDFAttachFolder = GetNewTempFolderName();
    for (int i = 0; i < FAttaches->Count(); ++i) {
        const IMailAttachPtr A = FAttaches->GetAttach(i);
        // A damaged archive item is left out; the document is still written.
        const std::shared_ptr<QIODevice> Content = AttachContent(A);
        if (!Content || Content->size() == 0) continue;
        const QString Copy = GetUniqueFileName(FPDFAttachFolder + QLatin1Char('/') + ExtractNameEx(AttachFilePath(A, i + 1)));
        TOutputFile F(Copy);
        if (!F.Open()) continue;
        Content->seek(0);
        bool Ok = true;
        while (Ok && !Content->atEnd()) {
            const QByteArray Chunk = Content->read(1 << 20);
            Ok = !Chunk.isEmpty() && F.write(Chunk) == Chunk.size();
        }
        if (Ok && F.Commit()) M->Attaches(this)->Add(Copy, A->ContentType());
    }
}

namespace {

// Every web-link annotation of the document whose address is a file
// ("file://" and a URL-encoded name): Replace gets the decoded name and the
// link's area, may put something in the link's place and answers whether
// the link goes. Links of a page are looked at from the last.
void ReplaceFileLinks(TxPDF& Document, const std::function<bool(const QString& Name, const TxPDFRect& Rect)>& Replace)
{
    Document.SetOrigin(1);
    for (int Page = 1; Page <= Document.PageCount(); ++Page) {
        if (!Document.SelectPage(Page)) continue;
        QList<int> Gone;
        for (int i = Document.AnnotationCount() - 1; i >= 0; --i) {
            const QString Url = Document.GetAnnotActionURL(i);
            if (!Url.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)) continue;
            if (Replace(QUrl::fromPercentEncoding(Url.mid(7).toUtf8()), Document.GetAnnotRect(i))) Gone << i;
        }
        // New annotations went to the end: the indexes found stay right.
        for (int i : Gone) Document.DeleteAnnotation(i);
    }
}

} // namespace

TConvertResult TMailTaskOther::CombineMessagePDF(const QString& FileName)
{
    TMailProperties& P = *Properties();
    TMailContextManager* M = CurrentMailContextManager();
    TMailCombineList* L = M ? M->CombineList(this) : nullptr;
    if (!L) return P.CombineFiles() ? crOK : FinishMessagePDF(FileName);
    // The message's own file and the documents of its attached messages,
    // in the order the conversion put them.
    QStringList Files = L->Files();
    const QStringList Names = ShownPartNames(Files, L->Map);
    TPDFCombineOptions O = InitPDFCombineOptions(true, &Files, TFileBookmarks{fbtPDFBookmarks}, &Names);
    O.OnMergeFailed = [this](const QString& F, const QString& S, const QString& D) { KeepUnmergedDocument(F, S, D); };
    O.OnMergeReport = [this](TGUIPDFMergeData& Data) { ShowMergeReport(Data); };
    O.OnBeforeSave = [this](const TPDFCombineOptions& Options, TPDFCombineInstuctions& I, TxPDF& D) {
        RetargetDocumentLinks(Options, I, D);
    };
    O.ShowReport = !P.CombineFiles();
    FCombineState.ShowContent = !P.CombineFiles();
    TConvertResult R = CombinePDF(*this, FileName, O);
    // What the join took out of its list leaves the combine list too.
    for (const QString& F : QStringList(L->Files()))
        if (!Files.contains(F)) L->Remove(F);
    if (!P.CombineFiles()) {
        const TConvertResult Post = FinishMessagePDF(FileName);
        if (R == crOK) R = Post;
    } else if (L->Count() == 1 && R != crCancel) {
        PostProcessPDF(FileName);
    }
    L->Remove(FileName);
    return R;
}

TConvertResult TMailTaskOther::FinishMessagePDF(const QString& FileName)
{
    // Its pages are final now: joined, with any contents page.
    QString Named = FileName;
    if (NameWaitsForPages(FileName))
        if (const TConvertResult R = SettlePageNames(Named, PdfPageCount(FileName)); R != crOK) return R;
    return PostProcessPDF(Named);
}

int TMailTaskOther::PdfPageCount(const QString& FileName)
{
    int Pages = 0;
    std::unique_ptr<TxPDF> Counter = NewPDF();
    if (const int H = Counter->DAOpenFile(FileName); H > 0) {
        Pages = Counter->DAGetPageCount(H);
        Counter->DACloseFile(H);
    }
    return Pages;
}

QStringList TMailTaskOther::ShownPartNames(const QStringList& Files, const QStringList& Names)
{
    QStringList Shown = Names;
    for (qsizetype i = 0; i < Shown.size() && i < Files.size(); ++i)
        if (NameWaitsForPages(Shown[i]))
            Shown[i] = ResolveLastPage(ResolvePageMacros(Shown[i], false), PdfPageCount(Files[i]));
    return Shown;
}

void TMailTaskOther::KeepUnmergedDocument(const QString& FileName, const QString& Status, const QString& Dest)
{
    const QString Target = ExtractFileBaseName(Dest, true) + QStringLiteral(" - ") + ExtractNameEx(FileName);
    bool Ok = !FileOrFolderExists(Target);
    // Renamed, or copied whole to another file system.
    QString Error;
    if (Ok) Ok = (Error = MoveFileTo(FileName, Target)).isEmpty();
    if (!Ok) Properties()->AddLog(liError, FileName, Error.isEmpty() ? GetLastErrorText() : Error);
}

void TMailTaskOther::ShowMergeReport(TGUIPDFMergeData& Data)
{
    if (FEmbedded || !FController) return;
    TGUIPDFMergeData Copy = Data;
    Copy.AutoClose = true;
    Copy.Info = QString::number(FFileIndex) + QStringLiteral(" - ") + (FMsg ? FMsg->Subject() : QString());
    TConvertResult Answer = crOK;
    FController->CustomEvent(this, guiPDFMerge, &Copy, Answer);
}

void TMailTaskOther::RetargetDocumentLinks(const TPDFCombineOptions& Options, TPDFCombineInstuctions&, TxPDF& Document)
{
    if (!Options.List || !Options.Names) return;
    // Where each joined document begins, by the name it is shown under.
    QHash<QString, int> Starts;
    int Page = 1;
    for (qsizetype i = 0; i < Options.List->size(); ++i) {
        const QString& F = Options.List->at(i);
        if (QFileInfo(F).size() < 1) continue;
        if (i < Options.Names->size()) Starts.insert(Options.Names->at(i), Page);
        Page += PdfPageCount(F);
    }
    ReplaceFileLinks(Document, [&](const QString& Name, const TxPDFRect& Rect) {
        auto It = Starts.constFind(Name);
        return It != Starts.constEnd() && Document.AddLinkToPage(Rect, *It, 0) > 0;
    });
}

void TMailTaskOther::ProcessCombineInstructions(TCombineInstructions* Instructions)
{
    TMailHTMLTask::ProcessCombineInstructions(Instructions);
    if (!FCombineState.ShowContent) return;
    if (auto* I = dynamic_cast<TPDFCombineInstuctions*>(Instructions)) I->Content().Assign(*Properties()->TOC());
}

TConvertResult TMailTaskOther::WriteCombined(const QString& Dest)
{
    const TConvertResult R = TMailHTMLTask::WriteCombined(Dest);
    return R != crOK ? R : FinishCombine(Dest);
}

TConvertResult TMailTaskOther::FinishCombine(const QString& Dest)
{
    TMailProperties& P = *Properties();
    const bool Pdf = P.ConvertType() == mctPDF || P.ConvertType() == mctXPS;
    if (!P.CombineFiles() || !FCombineFiles || FCombineFiles->empty()) {
        if (Pdf) PostProcessPDF(Dest);
        return crOK;
    }
    if (P.Destination().isEmpty()) return crCancel;
    if (P.ConvertType() == mctTIFF) {
        QStringList Files;
        for (const TCombineFile& F : *FCombineFiles) Files << F.FileName;
        ForceFolder(ExtractPathEx(Dest));
        const TConvertResult R = CombineTIFF(Files, Dest);
        if (R == crOK && QFileInfo::exists(Dest)) FinishTIFF(Dest);
        return R;
    }
    if (!Pdf) return crOK;
    // Each message's bookmark: its folders in the source (below the list's
    // common folder) and the name of its own document, which the file-name
    // template made; matched by the file, so skipped messages shift nothing.
    const QString Base = P.List().BasePath();
    QStringList Names, Files;
    for (const TCombineFile& F : *FCombineFiles) {
        QString Source = F.Source ? F.Source->SourceFile() : QString();
        if (!Base.isEmpty() && Source.startsWith(Base)) Source = Source.mid(Base.size());
        Names << ExtractPathEx(Source) + FCombineNames.value(F.FileName, ExtractNameEx(F.FileName));
        Files << F.FileName;
    }
    Names = ShownPartNames(Files, Names);
    TPDFCombineOptions O = InitPDFCombineOptions(false, nullptr, TFileBookmarks{fbtFolders, fbtPDFBookmarks}, &Names);
    O.ShowReport = !FEmbedded;
    FCombineState.ShowContent = !FEmbedded;
    const TConvertResult R = CombinePDF(*this, Dest, O);
    if (R == crCancel) return R;
    CheckStopped();
    PostProcessPDF(Dest);
    return R;
}

// ---- Post-processing -----------------------------------------------------------

QString TMailTaskOther::OpenPassword() const
{
    const TPDFEncryptProperties& E = Properties()->PDF()->Encrypt();
    if (!E.IsEncrypt) return QString();
    return E.OwnerPassword().isEmpty() ? E.UserPassword() : E.OwnerPassword();
}

int TMailTaskOther::GetPermissions(TxPDF& Document) const
{
    return Properties()->PDF()->Encrypt().EncodePermissions(Document);
}

void TMailTaskOther::ReplaceDestination(const QString& FileName, const QStringList& Outputs)
{
    const qsizetype i = FDestinations.indexOf(FileName);
    if (i < 0) return;
    FDestinations.removeAt(i);
    for (qsizetype k = 0; k < Outputs.size(); ++k) FDestinations.insert(i + k, Outputs[k]);
}

void TMailTaskOther::ApplyInitialView(const QString& FileName)
{
    const TPDFViewProperties& View = Properties()->PDF()->View();
    std::unique_ptr<TxPDF> Document = NewPDF();
    const int H = Document->DAOpenFile(FileName);
    if (H <= 0) {
        Properties()->AddLog(liWarning, FileName, QStringLiteral("Can not set initial view.") + Document->LastErrorStr());
        return;
    }
    Document->DASetPageMode(H, View.PageMode);
    Document->DASetPageLayout(H, View.PageLayout);
    Document->DACloseFile(H);
}

void TMailTaskOther::EncryptPDFFile(const QString& FileName, bool WithView)
{
    const TPDFFileProperties& PDF = *Properties()->PDF();
    const TPDFEncryptProperties& E = PDF.Encrypt();
    if (!E.IsEncrypt) return;
    // The file is written once: with its view settings, when they change too.
    std::unique_ptr<TxPDF> Document = NewPDF();
    bool Ok = Document->LoadFromFile(FileName);
    if (Ok && WithView) {
        Document->SetPageMode(PDF.View().PageMode);
        Document->SetPageLayout(PDF.View().PageLayout);
    }
    if (Ok) {
        Document->Encrypt(E.OwnerPassword(), E.UserPassword(), E.Strength, GetPermissions(*Document));
        // A document that was to be encrypted is not left readable by all
        // when the encrypted one can't be written.
        if (!Document->SaveToFile(FileName)) {
            const QString Error = Document->LastErrorStr();
            Document.reset();
            QFile::remove(FileName);
            throw EOutputWriteError(Error);
        }
    }
    if (!Ok) Properties()->AddLog(liWarning, FileName, Document->LastErrorStr());
}

QString TMailTaskOther::PrepareCommentCaption(TxPDF& Document, TCommentProperties& Comment, int Page,
                                              const QString& FileName, int PageWidth, QHash<QString, int>& Fonts, double& X)
{
    // One font object per font and style. A caption in Chinese with a font
    // the user did not choose is written in the CJK font, whole; otherwise
    // the PDF writer finds the glyphs of other scripts in other fonts.
    const QString Caption = Comment.Caption(Page, Document.PageCount(), FileName);
    const TFontProperties& F = Comment.Font();
    const bool Bold = F.Style().Contains(fsBold), Italic = F.Style().Contains(fsItalic);
    const bool CJK = !F.IsSetup() && NeedsChineseCodePage(Caption);
    const QString Family = CJK ? QString::fromLatin1(kCJKFontFamily) : F.Name();
    const QString Key = (CJK ? QStringLiteral("CJKFont(1)") : F.Name())
                        + (Bold && Italic ? QStringLiteral(" [Bold], [Italic]") : Bold ? QStringLiteral(" [Bold]")
                           : Italic                   ? QStringLiteral(" [Italic]")
                                                      : QString());
    int& ID = Fonts[Key];
    if (ID <= 0) ID = Document.AddTrueTypeFont(Family, Bold, Italic, F.IsSetup() || F.PDFEmbedding() || CJK);
    Document.SelectFont(ID);
    Document.SetTextUnderline(F.IsSetup() && F.Style().Contains(fsUnderline));
    Document.SetTextSize(F.Size());
    const TColor C = F.Color();
    Document.SetTextColor((C & 0xFF) / 255.0, ((C >> 8) & 0xFF) / 255.0, ((C >> 16) & 0xFF) / 255.0);
    X = std::lround(Comment.Margins.X * 96);
    const long W = std::lround(Document.GetTextWidth(Caption));
    if (Comment.Position() == cpCenter) X = (PageWidth - W) / 2;
    else if (Comment.Position() == cpRight) X = PageWidth - W - X;
    return Caption;
}

void TMailTaskOther::StampPages(TxPDF& Document, const QString& FileName)
{
    TPageTitle& Title = *Properties()->Title();
    TPDFComment Painter(&Document, &Title);
    QHash<QString, int> Fonts;
    struct TPlace {
        TCommentProperties& Comment;
        int Origin; // the header from the top, the footer from the bottom
    };
    const TPlace Places[] = {{Title.Header(), 1}, {Title.Footer(), 0}};
    for (int Page = 1; Page <= Document.PageCount(); ++Page) {
        // A document of many pages takes its time: a stop ends it between two.
        CheckStopped();
        if (!Document.SelectPage(Page)) continue;
        Document.NormalizePage(0);
        Painter.PaintImages();
        Document.SetTextSize(10);
        Document.SetTextColor(0, 0, 0);
        const int Width = int(std::lround(Document.PageWidth()));
        ++ProcessPageCounter();
        Title.Numeration().NextPage(Page);
        for (const TPlace& Place : Places) {
            TCommentProperties& C = Place.Comment;
            if (!C.Visible() || C.Text().isEmpty()) continue;
            Document.SetOrigin(Place.Origin);
            double X = 0;
            const QString Caption = PrepareCommentCaption(Document, C, Page, FileName, Width, Fonts, X);
            const double Y = C.Margins.Y * 96;
            Document.DrawText(X, Y, Caption);
            // "[Contents]" makes the line a link to the first page (where a
            // table of contents is), over the text itself.
            if (C.Text().toUpper().contains(QLatin1String("[CONTENT"))) {
                const double Ascent = Document.GetTextBound(2);
                Document.AddLinkToPage({X, Place.Origin == 1 ? Y - Ascent : Y + Ascent, Document.GetTextWidth(Caption),
                                        Document.GetTextHeight()},
                                       1, 0);
            }
        }
    }
}

void TMailTaskOther::EmbedAttachmentsInPDF(TxPDF& Document)
{
    TMailContextManager* M = CurrentMailContextManager();
    TMailAttachFiles* Files = M ? M->Attaches(this) : nullptr;
    if (!Files) return;
    const bool Info = Properties()->Attach().Contains(aotInfo);
    // With the attachments listed in the header, the links to them open the
    // embedded files; files no link names go to the document's attachments.
    std::vector<std::pair<QString, int>> Embedded;
    for (int i = 0; i < Files->Count(); ++i) {
        const TAttachFile* F = Files->GetFile(i);
        if (Info) {
            const int ID = Document.AddEmbeddedFile(F->FileName, F->ContentType);
            if (ID > 0) Embedded.emplace_back(ExtractNameEx(F->FileName), ID);
        } else {
            Document.EmbedFile(QStringLiteral("Attach ") + QString::number(i), F->FileName, F->ContentType);
        }
    }
    if (Info) {
        QSet<QString> Used;
        const QString Title = Translate(QStringLiteral("Open attached file"));
        // Every file link goes, made a link to its embedded file or not, so
        // that none points into the reader's disk.
        ReplaceFileLinks(Document, [&](const QString& Name, const TxPDFRect& Rect) {
            for (const auto& [File, ID] : Embedded)
                if (File == Name && Document.AddLinkToEmbeddedFile(Rect, ID, Title, File, 0, 100) > 0) {
                    Used.insert(File);
                    break;
                }
            return true;
        });
        for (const auto& [File, ID] : Embedded)
            if (!Used.contains(File)) Document.AddFileAttachment(File, ID);
    }
    Files->Clear();
}

TConvertResult TMailTaskOther::PostProcessPDF(const QString& FileName)
{
    TMailProperties& P = *Properties();
    TPDFFileProperties& PDF = *P.PDF();
    TPageTitle& Title = *P.Title();
    const TPDFViewProperties& View = PDF.View();
    const TPDFEncryptProperties& Encrypt = PDF.Encrypt();
    const bool Xps = P.ConvertType() == mctXPS;
    const bool Stamp = Title.Header().IsComment() || Title.Footer().IsComment();
    const bool Embed = HasPDFAttachments(false);
    // The renderer sets the layouts and modes up to these itself; "no
    // preference" is what a document without a layout says already.
    const bool SetView = (View.PageLayout > plTwoColumnsOddRight && View.PageLayout != plNoPreference)
                         || View.PageMode > ppmFullScreen;
    const bool Sign = !PDF.Sign().PFXFile.isEmpty();
    const bool Pictures = PDF.Options().Contains(poNoSearchable);

    // Nothing but view settings and encryption: the file is changed in
    // place, or not at all.
    if (!Stamp && !Embed && !Xps && PDF.SplitSize() == 0 && !Sign && !Pictures && PDF.Version().isEmpty()) {
        if (Encrypt.IsEncrypt) EncryptPDFFile(FileName, SetView);
        else if (SetView) ApplyInitialView(FileName);
        return crOK;
    }

    if (!QFileInfo::exists(FileName)) return crSkip;
    QString Output = ResolvePageMacros(FileName, false);
    std::unique_ptr<TxPDF> Document = NewPDF();
    if (!Document->LoadFromFileEx(FileName, QString())) {
        P.AddLog(liError, FileName, Document->LastErrorStr());
        return crSkip;
    }
    try {
        if (SetView) View.UpdateDocument(*Document);
        if (Stamp) StampPages(*Document, FileName);
        if (Pictures && !Xps) Document->MakeNonSearchable();
        Document->SetVersion(PDF.Version());
        if (Embed && !Xps) EmbedAttachmentsInPDF(*Document);
        Output = ResolvePageMacros(Output, true, Document->PageCount());
        if (const QString Log = Title.Log(); !Log.isEmpty()) P.AddLog(liMessage, Output, Log);
        CheckStopped();
        if (Xps) {
            if (!SaveAsXPS(*Document, Output)) {
                if (Document->LastErrorCode() == TxPDF::kPdfErrorOutput) throw EOutputWriteError(Document->LastErrorStr());
                throw EInOutError(QStringLiteral("XPS"));
            }
        } else {
            PDF.SetInfo(*Document);
            if (Encrypt.IsEncrypt)
                Document->Encrypt(Encrypt.OwnerPassword(), Encrypt.UserPassword(), Encrypt.Strength, GetPermissions(*Document));
            if (!Document->SaveToFile(Output)) throw EOutputWriteError(Document->LastErrorStr());
        }
    } catch (const EOutputWriteError&) {
        // What stands under the name is this run's unfinished document (the
        // PDF an XPS document is made of): it goes, and the run is told why.
        Document.reset();
        QFile::remove(FileName);
        throw;
    } catch (const ERunStopped&) {
        // Stopped: the unfinished document goes with the run as well.
        Document.reset();
        QFile::remove(FileName);
        throw;
    } catch (const std::exception&) {
        P.AddLog(liError, FileName, QStringLiteral("Problem document"));
        return crOK;
    }
    Document.reset();
    if (Output != FileName) {
        QFile::remove(FileName);
        ReplaceDestination(FileName, {Output});
    }
    QStringList Outputs{Output};
    if (!Xps && PDF.SplitSize() > 0 && QFileInfo(Output).size() > PDF.SplitSize()) {
        QString Parts;
        if (SplitPDFBySize(Output, Output, PDF.SplitSize(), Parts, OpenPassword())) {
            QFile::remove(Output);
            Outputs = Parts.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
            ReplaceDestination(Output, Outputs);
        }
    }
    // Signed last, each part on its own: a split would drop a signature.
    if (!Xps && Sign) {
        const TPDFSignProperties& S = PDF.Sign();
        for (const QString& F : Outputs) {
            QString Error;
            if (!SignPDFFile(F, OpenPassword(), S.SignName, F, S.PFXFile, S.PFXPassword, S.Reason, S.Location, S.Contact, &Error))
                P.AddLog(liError, F, Error);
        }
    }
    return crOK;
}
