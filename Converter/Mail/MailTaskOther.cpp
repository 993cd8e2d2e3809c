#include "Converter/Mail/MailTaskOther.h"

#include "Common/xFileUtil.h"
#include "Common/xTemplate.h"
#include "Converter/Core/HTMProp.h"
#include "Converter/HTML/MailHCLTask.h"
#include "Converter/Mail/MailContextMgr.h"
#include "Converter/Mail/MailHTMLImage.h"
#include "Platform/Pdf/PdfJoin.h"

#include <QBuffer>
#include <QFileInfo>
#include <QUrl>

int& ProcessPageCounter()
{
    static int Counter = 0;
    return Counter;
}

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
    }
}

TMailTaskOther::~TMailTaskOther() = default;

std::unique_ptr<TCustomTask> TMailTaskOther::CreateHTMTask()
{
    return std::make_unique<TMailHCLTask>(Properties()->HTMLProperties());
}

bool TMailTaskOther::IsRTFOnlyMessage() const
{
    return FMsg && Properties()->ConvertType() != mctHTML && !FMsg->Body(mbtRTF).isEmpty()
           && FMsg->Body(mbtHTML).isEmpty() && FMsg->Body(mbtText).isEmpty();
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
    if (IsRTFOnlyMessage()) return crOK;
    return TMailHTMLTask::ConvertMail(Context);
}

QIODevice* TMailTaskOther::GetImageStream(const QString& SRC)
{
    // The task keeps what it hands out until the next document.
    auto Opened = [this](const IMailAttachPtr& A, bool MemoryOnly = false) -> QIODevice* {
        std::shared_ptr<QIODevice> C = A ? A->Content() : nullptr;
        if (!C || (MemoryOnly && !dynamic_cast<QBuffer*>(C.get()))) return nullptr;
        FHandedOut.push_back(C);
        return C.get();
    };
    if (SRC.startsWith(QLatin1String("attach://"), Qt::CaseInsensitive)) {
        // A number outside the list, or no number, names no image.
        bool Ok = false;
        const int N = SRC.mid(9).toInt(&Ok);
        if (!Ok || !FAttachImages || N < 0 || N >= FAttachImages->Count()) return nullptr;
        return Opened(FAttachImages->GetAttach(N));
    }
    if (FHTMLImages) {
        for (int i = 0; i < FHTMLImages->Count(); ++i) {
            const IMailAttachPtr A = FHTMLImages->GetAttach(i);
            if (MatchAttachReference(SRC, A)) return Opened(A);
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
    IMailAttachPtr A = FAttachURLs->value(EncodeAttachURL(SRC));
    if (!A) A = FAttachURLs->value(ExtractNameEx(SRC));
    return Opened(A, true);
}

void TMailTaskOther::AfterMessage()
{
    TMailHTMLTask::AfterMessage();
    FAttachURLs.reset();
}

QString TMailTaskOther::ResolvePageMacros(const QString& Name, bool Final)
{
    if (!Name.contains(QLatin1Char('['))) return Name;
    if (Final) return UniqueOutputName(ResolveLastPage(Name), true);
    const TPageNumeration& N = Properties()->Title()->Numeration();
    const int Start = N.ContinuePrevDoc() ? N.TotalPages() + 1 : 1;
    TTemplate T(Name, QStringLiteral("[]="));
    for (TMacro& M : T) M.Value = M.IsName(QStringLiteral("page")) ? M.Get(Start) : M.Source().replace(QLatin1Char('='), QLatin1Char(':'));
    return T.Value();
}

TConvertResult TMailTaskOther::Commit(TObject* Context, const QString& FileName)
{
    TMailProperties& P = *Properties();
    FRenderContext = static_cast<TMailHTMLContext*>(Context);
    FHandedOut.clear();
    if (IsRTFOnlyMessage()) {
        if (P.ConvertType() == mctDOC || P.ConvertType() == mctRTF) {
            TOutputFile F(FileName);
            const QByteArray Bytes = FMsg->Body(mbtRTF).toUtf8();
            if (!F.Open() || F.write(Bytes) != Bytes.size() || !F.Commit())
                throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2").arg(FileName, F.errorString()));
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
    TConvertResult R = crOK;
    try {
        R = Route.Convert(QString(), FileName, nullptr);
    } catch (...) {
        Tiff.SetMultipage(Multipage);
        throw;
    }
    Tiff.SetMultipage(Multipage);
    if (Route.IsCanceled()) return crCancel;
    if (!Route.Destinations().isEmpty()) {
        FDestinations << FDestination;
        FDestinations << Route.Destinations();
        Route.Destinations().clear();
    }
    if (R != crOK) return R;

    RegisterPDFAttachments();
    const TAttachOptions A = P.Attach();
    switch (P.ConvertType()) {
    case mctPDF:
    case mctXPS:
        if (!(FEmbedded && !(A.Contains(aotConvertMsg) && A.Contains(aotSeparateMsg))) && !A.Contains(aotOneAttachPerMail))
            R = CombineMessagePDF(FileName);
        break;
    case mctTIFF:
        // An attached message's file is joined into its parent's, which is
        // stamped as a whole; one output per attached message finishes its
        // outputs itself.
        if (FEmbedded) break;
        R = CombineMessageTIFF(FileName);
        if (R == crOK && !P.CombineFiles() && !A.Contains(aotOneAttachPerMail) && QFileInfo::exists(FileName))
            FinishTIFF(FileName);
        break;
    default: break;
    }
    return R;
}

void TMailTaskOther::RegisterPDFAttachments()
{
    if (Properties()->ConvertType() != mctPDF || !HasPDFAttachments(true)) return;
    TMailContextManager* M = CurrentMailContextManager();
    if (!M) return;
    for (int i = 0; i < FAttaches->Count(); ++i) {
        const IMailAttachPtr A = FAttaches->GetAttach(i);
        M->Attaches(this)->Add(AttachFilePath(A, i + 1), A->ContentType());
    }
}

TConvertResult TMailTaskOther::CombineMessagePDF(const QString& FileName)
{
    TMailContextManager* M = CurrentMailContextManager();
    TMailCombineList* L = M ? M->CombineList(this) : nullptr;
    TConvertResult R = crOK;
    if (L) {
        // The message's own file and the documents of its attached
        // messages, in the order the conversion put them.
        QStringList Files;
        if (!L->Files().contains(FileName) && QFileInfo::exists(FileName)) Files << FileName;
        Files << L->Files();
        if (Files.size() > 1) {
            try {
                JoinPdfFiles(Files, FileName);
            } catch (const Exception& E) {
                Properties()->AddLog(liWarning, FileName, E.Message());
                R = crSkip;
            }
        }
        L->Remove(FileName);
    }
    return R;
}

TConvertResult TMailTaskOther::EndCombine(const QString& Dest)
{
    const TConvertResult R = TMailHTMLTask::EndCombine(Dest);
    return R != crOK ? R : FinishCombine();
}

TConvertResult TMailTaskOther::FinishCombine()
{
    TMailProperties& P = *Properties();
    if (!P.CombineFiles() || !FCombineFiles || FCombineFiles->empty()) return crOK;
    if (P.Destination().isEmpty()) return crCancel;
    if (P.ConvertType() == mctTIFF) {
        QStringList Files;
        for (const TCombineFile& F : *FCombineFiles) Files << F.FileName;
        ForceFolder(ExtractPathEx(P.Destination()));
        const TConvertResult R = CombineTIFF(Files, P.Destination());
        if (R == crOK && QFileInfo::exists(P.Destination())) FinishTIFF(P.Destination());
        return R;
    }
    if (P.ConvertType() != mctPDF && P.ConvertType() != mctXPS) return crOK;
    FCombineState.ShowContent = !FEmbedded;
    QStringList Files;
    for (const TCombineFile& F : *FCombineFiles) Files << F.FileName;
    try {
        ForceFolder(ExtractPathEx(P.Destination()));
        JoinPdfFiles(Files, P.Destination());
    } catch (const Exception& E) {
        P.AddLog(liWarning, P.Destination(), E.Message());
        return crSkip;
    }
    return crOK;
}
