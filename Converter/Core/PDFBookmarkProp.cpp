/*
 * Keeps the options for bookmarks, contents page and cover page of combined PDFs, and puts a cover
 * in front of a finished file. Each class describes its properties in a table of names with
 * getters and setters; some extra entries take a bracketed text or a boolean and write to the same
 * fields. Cover work goes through one shared IPDFCoverTools object, which must be installed with
 * SetPDFCoverTools before a cover is first looked up, because the outcome of that lookup is kept.
 * AddCover then merges the cover into the output.
 */
#include "Converter/Core/PDFBookmarkProp.h"

#include "Common/xFileUtil.h"
#include "Converter/Core/PaperProp.h"
#include "Converter/Core/WatermarkProp.h"
#include "Converter/Core/cmPathUtil.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Both accessors below reach this one static pointer. It is empty until SetPDFCoverTools has been
// called, so users have to test it.
std::shared_ptr<IPDFCoverTools>& CoverToolsHolder()
{
    static std::shared_ptr<IPDFCoverTools> P;
    return P;
}

// The bracketed list form of the command line: "[a,b,c]" or "a,b,c".
QStringList CmdItems(const QString& Value)
{
    QString S = Value.trimmed();
    // An opening bracket is taken to have its partner at the end, so the first and last characters
    // go together: "[a,b]" has five characters and mid(1, 3) leaves "a,b". Items are not trimmed,
    // and empty ones keep their place: "a,,c" gives three.
    if (S.startsWith(QLatin1Char('['))) S = S.mid(1, S.size() - 2);
    return S.split(QLatin1Char(','));
}

} // namespace

const std::shared_ptr<IPDFCoverTools>& PDFCoverTools() { return CoverToolsHolder(); }
void SetPDFCoverTools(std::shared_ptr<IPDFCoverTools> Value) { CoverToolsHolder() = std::move(Value); }

// ---- TPDFBookmarkProperties -------------------------------------------------

const TPropTable& TPDFBookmarkProperties::ClassPropTable()
{
    using C = TPDFBookmarkProperties;
    // Presents one member of the set as a boolean property. M is captured by value because the
    // parameter is gone once Member returns, while the accessors are called later.
    auto Member = [](TFileBookmarkType M) {
        return std::make_pair([M](const C& O) { return O.FFileBookmarks.Contains(M); },
                              [M](C& O, bool V) {
                                  if (V) O.FFileBookmarks.Include(M);
                                  else O.FFileBookmarks.Exclude(M);
                              });
    };
    const auto Folders = Member(fbtFolders);
    const auto PDF = Member(fbtPDFBookmarks);
    static const TPropTable T = TPropTableBuilder<C>(QStringLiteral("TPDFBookmarkProperties"), &TPersistent::ClassPropTable())
        .Prop(QStringLiteral("BType"), &C::BType, &C::SetBType).Default(QStringLiteral("btTitle"))
        .Prop(QStringLiteral("BFile"), &C::BFile, &C::SetBFile).Default(QString())
        .Prop(QStringLiteral("FileBookmarks"), &C::FileBookmarks, &C::SetFileBookmarks).Default(QStringLiteral("fbtFolders,fbtPDFBookmarks"))
        .Prop(QStringLiteral("cmdFileBookmarkFolders"), Folders.first, Folders.second).CmdIgnore()
        .Prop(QStringLiteral("cmdFileBookmarkPDF"), PDF.first, PDF.second).CmdIgnore()
        .Build();
    return T;
}

TPDFBookmarkProperties::TPDFBookmarkProperties()
{
    // SetBFile switches the type to btList even for an empty name, so btTitle has to be set after
    // it.
    SetBFile(QString());
    FBType = btTitle;
}

void TPDFBookmarkProperties::SetBFile(const QString& Value)
{
    FBFile = Value;
    FBType = btList;
}

// ---- TPDFCoverPage ----------------------------------------------------------

const TPropTable& TPDFCoverPage::ClassPropTable()
{
    using C = TPDFCoverPage;
    static const TPropTable T = TPropTableBuilder<C>(QStringLiteral("TPDFCoverPage"), &TPersistent::ClassPropTable())
        .Prop(QStringLiteral("Style"), &C::Style, &C::SetStyle).Default(QStringLiteral("cpsNone"))
        .Prop(QStringLiteral("FilePath"), &C::FilePath, &C::SetFilePath).Default(QString())
        .Prop(QStringLiteral("CmdFilePath"), &C::FilePath, &C::SetCmdFilePath).Default(QString()).CmdIgnore()
        .Build();
    return T;
}

TPDFCoverPage::~TPDFCoverPage()
{
    // FTempPDF holds a file made by GetCoverFile, never FFilePath, so the user's own cover is not
    // deleted. The class cannot be copied, so no second object removes the same file.
    if (!FTempPDF.isEmpty()) QFile::remove(FTempPDF);
}

// The FilePath entry of the table uses SetFilePath, which leaves the style alone; a path given as
// CmdFilePath takes effect without a separate Style.
void TPDFCoverPage::SetCmdFilePath(const QString& Value)
{
    FFilePath = Value;
    FStyle = cpsCustom;
}

// cpsFirstPage counts without looking at a file. With cpsCustom the first call may open the PDF
// and write a temporary file, so the method cannot be const.
int TPDFCoverPage::CoverPages()
{
    if (FStyle == cpsFirstPage) return 1;
    if (FStyle == cpsCustom && !GetCoverFile().isEmpty()) return 1;
    return 0;
}

QString TPDFCoverPage::GetCoverFile()
{
    // The temporary file is tested first: a cover taken from a longer PDF leaves FCoverFile empty,
    // and the next test alone would report no cover.
    if (!FTempPDF.isEmpty()) return FTempPDF;
    if (FCoverChecked) return FCoverFile;
    // Set before the checks, so that each early return below is remembered as no cover. FFilePath
    // therefore has to be final before the first call.
    FCoverChecked = true;
    FCoverFile.clear();
    // A file that is missing or cannot be opened gives no cover for this
    // object's life; the setting itself is kept, so a file that is away for
    // a moment does not lose the user's choice.
    const QFileInfo Info(FFilePath);
    if (FFilePath.isEmpty() || !Info.isFile() || Info.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0)
        return QString();
    const auto& Tools = PDFCoverTools();
    // Without installed tools the count is -1 and the method returns, so Tools can be dereferenced
    // further down.
    const int Pages = Tools ? Tools->PageCount(FFilePath) : -1;
    if (Pages < 1) return QString();
    if (Pages == 1) {
        FCoverFile = FFilePath;
        return FCoverFile;
    }
    const QString Temp = GetTempFileNameEx(QStringLiteral(".pdf"));
    if (!Tools->ExtractPage(FFilePath, 1, Temp)) {
        // FTempPDF is still empty here, so the destructor would not remove what a failed
        // extraction left behind.
        QFile::remove(Temp);
        return QString();
    }
    FTempPDF = Temp;
    return FTempPDF;
}

// With cpsFirstPage the output already starts with its cover, so there is nothing to merge. A
// missing cover, absent tools or a failed merge leave the document as it was, and the caller is
// not told.
void TPDFCoverPage::AddCover(const QString& FileName)
{
    if (FStyle != cpsCustom) return;
    const QString Cover = GetCoverFile();
    const auto& Tools = PDFCoverTools();
    if (Cover.isEmpty() || !Tools) return;
    // FileName is itself an input of the merge, so the result first goes to a new "~" file in the
    // same folder.
    const QString Merged = GetUniqueNameByPattern(ExtractPathEx(FileName) + QLatin1Char('~')
                                                  + ExtractFileNameNoExt(FileName) + QStringLiteral("???")
                                                  + ExtractFileExt(FileName));
    if (!Tools->Merge({Cover, FileName}, Merged)) {
        QFile::remove(Merged);
        return;
    }
    // The document with its cover replaces it in one step, or not at all.
    if (!MoveFileTo(Merged, FileName).isEmpty()) QFile::remove(Merged);
}

// ---- TPDFContentProperties --------------------------------------------------

const TPropTable& TPDFContentProperties::ClassPropTable()
{
    using C = TPDFContentProperties;
    auto Margin = [](TContentMargin M) {
        return std::make_pair([M](const C& O) { return O.MarginStr(M); },
                              [M](C& O, const QString& V) { O.SetMarginStr(M, V); });
    };
    const auto Top = Margin(cmTop), Bottom = Margin(cmBottom), Left = Margin(cmLeft), Right = Margin(cmRight);
    static const TPropTable T = TPropTableBuilder<C>(QStringLiteral("TPDFContentProperties"), &TPersistent::ClassPropTable())
        .Prop(QStringLiteral("LineStyle"), &C::LineStyle, &C::SetLineStyle).Default(QStringLiteral("lsDot"))
        .Prop(QStringLiteral("LineColor"), &C::LineColor, &C::SetLineColor).Default(QStringLiteral("12632256"))
        .Object(QStringLiteral("Font"), &C::FFont)
        .Prop(QStringLiteral("Visible"), &C::Visible, &C::SetVisible).Default(QStringLiteral("False"))
        .Prop(QStringLiteral("AddOddPage"), &C::AddOddPage, &C::SetAddOddPage).Default(QStringLiteral("False"))
        .Object(QStringLiteral("Cover"), &C::FCover)
        .Prop(QStringLiteral("TopMarginStr"), Top.first, Top.second).Default(QStringLiteral("0.8"))
        .Prop(QStringLiteral("BottomMarginStr"), Bottom.first, Bottom.second).Default(QStringLiteral("0.8"))
        .Prop(QStringLiteral("LeftMarginStr"), Left.first, Left.second).Default(QStringLiteral("0.8"))
        .Prop(QStringLiteral("RightMarginStr"), Right.first, Right.second).Default(QStringLiteral("0.8"))
        .Prop(QStringLiteral("CmdLineColor"), &C::CmdLineColor, &C::SetCmdLineColor).CmdIgnore()
        .Prop(QStringLiteral("CmdFont"), &C::CmdFont, &C::SetCmdFont).CmdIgnore()
        .Prop(QStringLiteral("CmdMargins"), &C::CmdMargins, &C::SetCmdMargins).CmdIgnore()
        .Build();
    return T;
}

TPDFContentProperties::TPDFContentProperties()
    : FFont(std::make_unique<TFont>()), FCover(std::make_unique<TPDFCoverPage>())
{
    FFont->Name = QStringLiteral("Calibri");
    FFont->Size = 11;
    FFont->Color = 0;
    FFont->Style = {fsUnderline};
}

void TPDFContentProperties::Assign(const TPersistent& Source)
{
    auto* S = dynamic_cast<const TPDFContentProperties*>(&Source);
    if (!S) {
        TPersistent::Assign(Source);
        return;
    }
    FMargins = S->FMargins;
    FLineColor = S->FLineColor;
    // The values go into the font this object already owns, so references handed out by Font()
    // stay valid.
    FFont->Assign(*S->FFont);
    FLineStyle = S->FLineStyle;
    FVisible = S->FVisible;
    FAddOddPage = S->FAddOddPage;
}

QString TPDFContentProperties::MarginStr(TContentMargin Index) const { return FloatToText(FMargins[Index]); }

QString TPDFContentProperties::MarginDisplayText(TContentMargin Index, const TFormatSettings& Settings) const
{
    return FloatToDisplayText(FMargins[Index], Settings);
}

void TPDFContentProperties::SetMarginStr(TContentMargin Index, const QString& Value)
{
    // Blanks go, "m" marks millimetres, "." and "," are the decimal point, so
    // the text means the same in every locale.
    QString S;
    bool MM = false;
    for (QChar Ch : Value) {
        if (Ch.isSpace()) continue;
        if (Ch == QLatin1Char('m') || Ch == QLatin1Char('M')) {
            MM = true;
            continue;
        }
        S += Ch == QLatin1Char(',') ? QLatin1Char('.') : Ch;
    }
    bool Ok = false;
    double V = S.toDouble(&Ok);
    if (!Ok) throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(Value));
    // For "20 mm" S is "20" and MM is set, however many "m" there are: 20 / 25.4 is about 0.787
    // inches. Empty text does not parse and throws; the margin is written last, so a failed text
    // leaves it unchanged.
    if (MM) V /= 25.4;
    FMargins[Index] = V;
}

QString TPDFContentProperties::CmdMargins() const
{
    QStringList L;
    for (TContentMargin M : {cmLeft, cmTop, cmRight, cmBottom}) L << QString::number(FMargins[M], 'f', 2);
    return QLatin1Char('[') + L.join(QLatin1Char(',')) + QLatin1Char(']');
}

// Items go by position, which matches the order of TContentMargin. An item that is missing or not
// a number keeps its margin: "[1,,0.5]" sets left to 1 and right to 0.5. The comma separates items
// here, so decimals need ".".
void TPDFContentProperties::SetCmdMargins(const QString& Value)
{
    const QStringList L = CmdItems(Value);
    for (int i = 0; i < 4 && i < L.size(); ++i) {
        bool Ok = false;
        const double V = L[i].trimmed().toDouble(&Ok);
        if (Ok) FMargins[i] = V;
    }
}

QString TPDFContentProperties::CmdFont() const
{
    return QLatin1Char('[') + FFont->Name + QLatin1Char(',') + QString::number(FFont->Size) + QLatin1Char(',')
           + ColorToText(FFont->Color) + QLatin1Char(']');
}

// Each part is applied by itself: "[,14]" keeps the name and colour and sets the size to 14, and a
// size that is not a whole number is ignored. The font style is not part of the text and stays as
// it is.
void TPDFContentProperties::SetCmdFont(const QString& Value)
{
    const QStringList L = CmdItems(Value);
    if (!L.value(0).trimmed().isEmpty()) FFont->Name = L[0].trimmed();
    if (L.size() > 1) {
        bool Ok = false;
        const int Size = L[1].trimmed().toInt(&Ok);
        if (Ok) FFont->Size = Size;
    }
    if (L.size() > 2) FFont->Color = ColorFromText(L[2].trimmed());
}

QString TPDFContentProperties::CmdLineColor() const { return ColorToText(FLineColor); }
void TPDFContentProperties::SetCmdLineColor(const QString& Value) { FLineColor = ColorFromText(Value); }
