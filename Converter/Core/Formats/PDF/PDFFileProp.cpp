/*
 * Holds the PDF output settings and applies them to documents through the TxPDF interface. The
 * property tables tie names and defaults to fields or setters, and TPDFFileProperties owns the
 * sub-objects for signing, encryption, information and view. Methods given a TxPDF change a
 * document that is already open; those given a file name work on the file in place, with an
 * instance from TxPDFFactory or, in FixProducer without passwords, an installed procedure.
 */
#include "Converter/Core/Formats/PDF/PDFFileProp.h"

#include "Common/xUtils.h"
#include "Converter/Core/cmProp.h"

namespace {

const QString Dunmarrow = QStringLiteral("Dunmarrow");

QString OrDunmarrow(const QString& S)
{
    return S.isEmpty() ? Dunmarrow : S;
}

} // namespace

// ---- Sub-objects -------------------------------------------------------------

const TPropTable& TPDFSignProperties::ClassPropTable()
{
    using C = TPDFSignProperties;
    static const TPropTable T = TPropTableBuilder<C>(QStringLiteral("TPDFSignProperties"), &TPersistent::ClassPropTable())
        .Field(QStringLiteral("PFXFile"), &C::PFXFile).Default(QString())
        .Field(QStringLiteral("PFXPassword"), &C::PFXPassword).Secret().Default(QString())
        .Field(QStringLiteral("Location"), &C::Location).Default(QString())
        .Field(QStringLiteral("Contact"), &C::Contact).Default(QString())
        .Field(QStringLiteral("Reason"), &C::Reason).Default(QString())
        .Field(QStringLiteral("SignName"), &C::SignName).Default(QString())
        .Build();
    return T;
}

const TPropTable& TPDFEncryptProperties::ClassPropTable()
{
    using C = TPDFEncryptProperties;
    // The passwords go through their setters, not straight to the fields, so a non-empty one
    // assigned through the table also turns IsEncrypt on.
    static const TPropTable T = TPropTableBuilder<C>(QStringLiteral("TPDFEncryptProperties"), &TPersistent::ClassPropTable())
        .Field(QStringLiteral("IsEncrypt"), &C::IsEncrypt).Default(QStringLiteral("False"))
        .Field(QStringLiteral("UserPermissions"), &C::UserPermissions).Default(QString())
        .Prop(QStringLiteral("OwnerPassword"), &C::OwnerPassword, &C::SetOwnerPassword).Secret().Default(QString())
        .Prop(QStringLiteral("UserPassword"), &C::UserPassword, &C::SetUserPassword).Secret().Default(QString())
        .Field(QStringLiteral("Strength"), &C::Strength).Default(QStringLiteral("es128RC"))
        .Build();
    return T;
}

void TPDFEncryptProperties::SetUserPassword(const QString& Value)
{
    FUserPassword = Value;
    // Only switches on: clearing the password leaves IsEncrypt as it was.
    if (!Value.isEmpty()) IsEncrypt = true;
}

void TPDFEncryptProperties::SetOwnerPassword(const QString& Value)
{
    FOwnerPassword = Value;
    if (!Value.isEmpty()) IsEncrypt = true;
}

int TPDFEncryptProperties::EncodePermissions(TxPDF& PDF) const
{
    const TPDFUserPermissions& P = UserPermissions;
    // The eight flags go by position, so the compiler would not notice a swapped pair.
    return PDF.EncodePermissions(P.Contains(eupPrint), P.Contains(eupCopy), P.Contains(eupModify), P.Contains(eupAnnotation),
                                 P.Contains(eupFormFill), P.Contains(eupAccessibility), P.Contains(eupDocAssembly),
                                 P.Contains(eupHighResPrint));
}

const TPropTable& TPDFInfoProperties::ClassPropTable()
{
    using C = TPDFInfoProperties;
    static const TPropTable T = TPropTableBuilder<C>(QStringLiteral("TPDFInfoProperties"), &TPersistent::ClassPropTable())
        .Field(QStringLiteral("Author"), &C::Author).Default(Dunmarrow)
        .Field(QStringLiteral("Creator"), &C::Creator).Default(Dunmarrow)
        .Field(QStringLiteral("Keywords"), &C::Keywords).Default(QString())
        .Field(QStringLiteral("Subject"), &C::Subject).Default(QString())
        .Field(QStringLiteral("Title"), &C::Title).Default(QString())
        .Field(QStringLiteral("Producer"), &C::Producer).Default(Dunmarrow)
        .Build();
    return T;
}

bool TPDFInfoProperties::IsInfo() const
{
    // The shared default does not count as information: Author "Dunmarrow" with all else empty
    // gives false, while a title alone gives true. Producer is not looked at.
    return (!Author.isEmpty() && Author != Dunmarrow) || !Title.isEmpty() || !Subject.isEmpty()
           || (!Creator.isEmpty() && Creator != Dunmarrow) || !Keywords.isEmpty();
}

const TPropTable& TPDFViewProperties::ClassPropTable()
{
    using C = TPDFViewProperties;
    static const TPropTable T = TPropTableBuilder<C>(QStringLiteral("TPDFViewProperties"), &TPersistent::ClassPropTable())
        .Field(QStringLiteral("PageLayout"), &C::PageLayout).Default(QStringLiteral("plNoPreference"))
        .Field(QStringLiteral("PageMode"), &C::PageMode).Default(QStringLiteral("ppmNormalView"))
        .Field(QStringLiteral("PageZoom"), &C::PageZoom).Default(QStringLiteral("pzmDefault"))
        .Build();
    return T;
}

int TPDFViewProperties::ZoomCode(TPDFZoomMode Zoom)
{
    // Indexed by the enum's value, so the order must follow TPDFZoomMode: value 5 gives 50. A mode
    // added to the enum needs its entry here, since the eleven codes are read without a range
    // check.
    static const int Codes[] = {0, -1, -2, 10, 25, 50, 75, 100, 150, 200, 400};
    return Codes[Zoom];
}

void TPDFViewProperties::UpdateDocument(TxPDF& PDF) const
{
    PDF.SetPageMode(PageMode);
    PDF.SetPageLayout(PageLayout);
    // The default zoom means no open action at all, so one left in the document is removed.
    if (PageZoom == pzmDefault) PDF.RemoveOpenAction();
    else PDF.SetOpenActionDestination(1, ZoomCode(PageZoom));
}

void TPDFViewProperties::UpdateDocument(const QString& FileName) const
{
    // TxPDFFactory() returns the installed factory and the second pair of parentheses below runs
    // it. Without a factory or an instance the file stays as it is and no error is raised.
    if (!TxPDFFactory()) return;
    std::unique_ptr<TxPDF> PDF = TxPDFFactory()();
    if (!PDF) return;
    // The zoom is set as an open action on a loaded document, so the file is loaded and saved
    // whole. Mode and layout alone go through a file handle, and that path does not touch an
    // existing open action.
    if (PageZoom != pzmDefault) {
        if (PDF->LoadFromFile(FileName) == 0) return;
        UpdateDocument(*PDF);
        PDF->SaveToFile(FileName);
        return;
    }
    // Zero or a negative handle means the open failed; a valid one has to be closed again below.
    const int H = PDF->DAOpenFile(FileName);
    if (H <= 0) return;
    PDF->DASetPageMode(H, PageMode);
    PDF->DASetPageLayout(H, PageLayout);
    PDF->DACloseFile(H);
}

// ---- TPDFFileProperties ----------------------------------------------------

const TPropTable& TPDFFileProperties::ClassPropTable()
{
    using C = TPDFFileProperties;
    // The .Prop entries are assigned through setters, so a Version text is normalised on its way
    // in. Sub-objects are handed out by address, so edits reach the ones owned here. cmdSplitSize
    // is the text form of the split size.
    static const TPropTable T = TPropTableBuilder<C>(QStringLiteral("TPDFFileProperties"),
                                                     &TCustomFormatProperties::ClassPropTable())
        .Prop(QStringLiteral("PDFA"), &C::PDFA, &C::SetPDFA).Default(QStringLiteral("False"))
        .Prop(QStringLiteral("Version"), &C::Version, &C::SetVersion).Default(QString())
        .Object(QStringLiteral("Sign"), [](const C& O) { return &O.Sign(); })
        .Object(QStringLiteral("Encrypt"), [](const C& O) { return &O.Encrypt(); })
        .Object(QStringLiteral("Info"), [](const C& O) { return &O.Info(); })
        .Prop(QStringLiteral("Compression"), &C::Compression, &C::SetCompression).Default(QStringLiteral("hcMaximum"))
        .Prop(QStringLiteral("Options"), &C::Options, &C::SetOptions).Default(QStringLiteral("poFitToPage"))
        .Prop(QStringLiteral("FontEmbedding"), &C::FontEmbedding, &C::SetFontEmbedding).Default(QStringLiteral("feNone"))
        .Object(QStringLiteral("View"), [](const C& O) { return &O.View(); })
        .Prop(QStringLiteral("SplitSize"), &C::SplitSize, &C::SetSplitSize).Default(QStringLiteral("0"))
        .Prop(QStringLiteral("cmdSplitSize"), &C::cmdSplitSize, &C::SetcmdSplitSize).CmdIgnore()
        .Build();
    return T;
}

// The sub-objects exist from construction on, which is why SetInfo and FixProducer use them
// without a null check.
TPDFFileProperties::TPDFFileProperties(TCustomProperties* AOwner)
    : TCustomFormatProperties(AOwner),
      FSign(std::make_unique<TPDFSignProperties>()),
      FInfo(std::make_unique<TPDFInfoProperties>()),
      FEncrypt(std::make_unique<TPDFEncryptProperties>()),
      FView(std::make_unique<TPDFViewProperties>())
{
}

TPDFFileProperties::~TPDFFileProperties() = default;

bool TPDFFileProperties::ShowWizardPage(const QString& Page, TCustomProperties* Properties)
{
    // The page name plays no part, and null Properties gives false.
    return Properties && Properties->IsConvertTo(QStringLiteral("PDF"));
}

void TPDFFileProperties::SetVersion(const QString& Value)
{
    // Only the part after the first point counts: "1.5" and "5" both give "1.5". Outside 2 to 6,
    // or when it is no number, 4 is used, so "1.7" becomes "1.4".
    const qsizetype Dot = Value.indexOf(QLatin1Char('.'));
    bool Ok = false;
    int N = (Dot < 0 ? Value : Value.mid(Dot + 1)).toInt(&Ok);
    if (!Ok || N < 2 || N > 6) N = 4;
    FVersion = QStringLiteral("1.") + QString::number(N);
}

int TPDFFileProperties::VersionInt() const
{
    // One digit after "1." is enough for what SetVersion stores: "1.6" gives 6. Text of another
    // form gives 4.
    if (FVersion.size() > 2 && FVersion.startsWith(QLatin1String("1.")) && FVersion[2].isDigit())
        return FVersion[2].digitValue();
    return 4;
}

void TPDFFileProperties::SetInfo(TxPDF& PDF) const
{
    // The number picks the field, as paired here. Author is passed on even when empty, unlike
    // Creator and Producer, which fall back to the shared name.
    PDF.SetInformation(1, FInfo->Author);
    PDF.SetInformation(5, OrDunmarrow(FInfo->Creator));
    PDF.SetInformation(4, FInfo->Keywords);
    PDF.SetInformation(3, FInfo->Subject);
    PDF.SetInformation(2, FInfo->Title);
    PDF.SetInformation(6, OrDunmarrow(FInfo->Producer));
}

void TPDFFileProperties::DASetInfo(TxPDF& PDF, int Handle) const
{
    // Fields go by name here. Only this first call is checked, and a refusal stops the method
    // before another field is written.
    if (PDF.DASetInformation(Handle, QStringLiteral("Author"), FInfo->Author) != 1)
        throw Exception(QStringLiteral("Assertion failed (Converter/Core/Formats/PDF/PDFFileProp)"));
    PDF.DASetInformation(Handle, QStringLiteral("Creator"), OrDunmarrow(FInfo->Creator));
    PDF.DASetInformation(Handle, QStringLiteral("Keywords"), FInfo->Keywords);
    PDF.DASetInformation(Handle, QStringLiteral("Subject"), FInfo->Subject);
    PDF.DASetInformation(Handle, QStringLiteral("Title"), FInfo->Title);
    PDF.DASetInformation(Handle, QStringLiteral("Producer"), OrDunmarrow(FInfo->Producer));
}

void TPDFFileProperties::FixProducer(const QString& FileName) const
{
    const TPDFEncryptProperties& E = *FEncrypt;
    // The passwords decide, not IsEncrypt. Without them the installed procedure, if there is one,
    // does the work; with them the document is loaded, encrypted and given all six information
    // fields, not just the producer.
    if (E.OwnerPassword().isEmpty() && E.UserPassword().isEmpty()) {
        if (FixPDFProducerProc()) FixPDFProducerProc()(FileName, false);
        return;
    }
    // Unlike in UpdateDocument, a missing library is an error here.
    if (!TxPDFFactory()) throw Exception(QStringLiteral("No PDF library"));
    std::unique_ptr<TxPDF> PDF = TxPDFFactory()();
    PDF->LoadFromFile(FileName);
    PDF->Encrypt(E.OwnerPassword(), E.UserPassword(), 2, E.EncodePermissions(*PDF));
    SetInfo(*PDF);
    PDF->SaveToFile(FileName);
}

// A split size of 500 gives "500", while 1024 and above are formatted by FormatFileSize.
QString TPDFFileProperties::cmdSplitSize() const
{
    // Below 1 KiB the plain number, without a thousands separator, so that
    // the text reads back.
    if (FSplitSize < 1024) return QString::number(FSplitSize);
    return FormatFileSize(FSplitSize, true);
}

void TPDFFileProperties::SetcmdSplitSize(const QString& Value)
{
    FSplitSize = StrToFileSize(Value);
}
