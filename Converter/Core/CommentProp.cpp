/*
 * Holds the settings of page headers and footers, expands the macros in their text and paints the
 * result. A page title owns both comments and one page numeration, which the comments reach
 * through a pointer back to the title, so both show the same page number. For each page the
 * numeration is advanced with NextPage first, then Caption builds the text, and the caller hands
 * that text to PaintTo. Caption also remembers its last result, which the title's Log reports. The
 * property tables publish the settings by name, with sizes and margins as text.
 */
#include "Converter/Core/CommentProp.h"

#include "Common/xFileUtil.h"
#include "Common/xToken.h"
#include "Converter/Core/PaperProp.h"
#include "Converter/Core/cmTranslate.h"

#include <QFileInfo>

#include <cmath>

namespace {

// A 32-bit float as decimal text of up to 15 significant digits, with ".".
QString ShortFloat(float V)
{
    // Widening to double brings out the rounding of the 32-bit value: 0.2 is written as
    // 0.200000002980232, not as 0.2.
    return QString::number(static_cast<double>(V), 'g', 15);
}

// V changes only when the whole text, apart from outer spaces, is a number; on empty or bad text
// it keeps its earlier value, and the setters below rely on that.
bool ReadFloat(const QString& S, float& V)
{
    bool Ok = false;
    const float F = S.trimmed().toFloat(&Ok);
    if (Ok) V = F;
    return Ok;
}

// "X" + "x" + "Y"; without an "x" the whole text is Y.
void ReadShift(const QString& Value, TCommentShift& Shift)
{
    // Only a small "x" splits. "2x3" sets both, "3" sets Y and leaves X, and "x3" also leaves X
    // because its left half is empty.
    const qsizetype X = Value.indexOf(QLatin1Char('x'));
    if (X < 0) {
        ReadFloat(Value, Shift.Y);
        return;
    }
    ReadFloat(Value.left(X), Shift.X);
    ReadFloat(Value.mid(X + 1), Shift.Y);
}

} // namespace

// ---- TFontProperties -------------------------------------------------------

const TPropTable& TFontProperties::ClassPropTable()
{
    using C = TFontProperties;
    // Built once, on the first call, and shared by all objects of the class.
    static const TPropTable T = TPropTableBuilder<C>(QStringLiteral("TFontProperties"), &TPersistent::ClassPropTable())
        .Prop(QStringLiteral("IsSetup"), &C::IsSetup, &C::SetIsSetup).Default(QStringLiteral("False"))
        .Prop(QStringLiteral("Name"), &C::Name, &C::SetName).Default(QStringLiteral("Tahoma"))
        .Prop(QStringLiteral("Style"), &C::Style, &C::SetStyle).Default(QString())
        .Prop(QStringLiteral("Size"), &C::Size, &C::SetSize).Default(QStringLiteral("10"))
        .Prop(QStringLiteral("Color"), &C::Color, &C::SetColor).Default(QStringLiteral("0"))
        .Prop(QStringLiteral("PDFEmbedding"), &C::PDFEmbedding, &C::SetPDFEmbedding).Default(QStringLiteral("False"))
        .Build();
    return T;
}

// Like the size and colour setters, marks the font as set up, even when the value is the one it
// already had.
void TFontProperties::SetName(const QString& Value)
{
    FName = Value;
    FIsSetup = true;
}

void TFontProperties::SetSize(int Value)
{
    FSize = Value;
    FIsSetup = true;
}

void TFontProperties::SetColor(TColor Value)
{
    FColor = Value;
    FIsSetup = true;
}

// Copies the fields directly instead of through the setters, so taking over another font does not
// turn FIsSetup on.
void TFontProperties::Assign(const TPersistent& Source)
{
    if (auto* F = dynamic_cast<const TFontProperties*>(&Source)) {
        FName = F->FName;
        FSize = F->FSize;
        FStyle = F->FStyle;
        FColor = F->FColor;
        return;
    }
    if (auto* F = dynamic_cast<const TFont*>(&Source)) {
        FName = F->Name;
        FSize = F->Size;
        FStyle = F->Style;
        FColor = F->Color;
        return;
    }
    // A source of another kind is left to the base class.
    TPersistent::Assign(Source);
}

void TFontProperties::AssignTo(TFont& Dest) const
{
    Dest.Name = FName;
    Dest.Size = FSize;
    Dest.Style = FStyle;
    Dest.Color = FColor;
}

// ---- TCommentImage ---------------------------------------------------------

const TPropTable& TCommentImage::ClassPropTable()
{
    using C = TCommentImage;
    static const TPropTable T = TPropTableBuilder<C>(QStringLiteral("TCommentImage"), &TPersistent::ClassPropTable())
        .Prop(QStringLiteral("FileName"), &C::FileName, &C::SetFileName).Default(QString())
        .Prop(QStringLiteral("SizeStr"), &C::SizeStr, &C::SetSizeStr).Default(QStringLiteral("0,0"))
        .Prop(QStringLiteral("Position"), &C::Position, &C::SetPosition).Default(QStringLiteral("cpLeft"))
        .Prop(QStringLiteral("MarginsStr"), &C::MarginsStr, &C::SetMarginsStr).Default(QStringLiteral("0x0"))
        .Prop(QStringLiteral("Enabled"), &C::Enabled, &C::SetEnabled).Default(QStringLiteral("True"))
        .Build();
    return T;
}

// Looks at the disk on each call, so the answer changes when the file appears or goes. A folder of
// that name does not count.
bool TCommentImage::IsImage() const
{
    return FEnabled && !FFileName.isEmpty() && QFileInfo(FFileName).isFile();
}

QString TCommentImage::SizeStr() const
{
    // The numbers use "." as decimal point in any locale, so the comma can only be the separator.
    return ShortFloat(Size.cx) + QLatin1Char(',') + ShortFloat(Size.cy);
}

void TCommentImage::SetSizeStr(const QString& Value)
{
    // Text around the numbers is cut from both ends up to the first digit or separator: "(10x20)"
    // becomes "10x20" and gives 10 and 20. A part that is not a number leaves its old dimension in
    // place.
    const CharSet Seps{u',', u';', u'x'};
    auto Keep = [&](QChar C) { return C.isDigit() || (C.unicode() < 256 && Seps.Contains(C.unicode())); };
    qsizetype B = 0, E = Value.size();
    while (B < E && !Keep(Value[B])) ++B;
    while (E > B && !Keep(Value[E - 1])) --E;
    const QString S = Value.mid(B, E - B);
    ReadFloat(ExtractWord(S, 1, Seps), Size.cx);
    ReadFloat(ExtractWord(S, 2, Seps), Size.cy);
}

QString TCommentImage::MarginsStr() const
{
    // Joined with the same "x" that ReadShift splits on, so the text reads back as the same pair.
    return ShortFloat(Margins.X) + QLatin1Char('x') + ShortFloat(Margins.Y);
}

void TCommentImage::SetMarginsStr(const QString& Value)
{
    ReadShift(Value, Margins);
}

// ---- TPageNumeration -------------------------------------------------------

const TPropTable& TPageNumeration::ClassPropTable()
{
    using C = TPageNumeration;
    static const TPropTable T = TPropTableBuilder<C>(QStringLiteral("TPageNumeration"), &TPersistent::ClassPropTable())
        .Prop(QStringLiteral("Start"), &C::Start, &C::SetStart).Default(QStringLiteral("1"))
        .Prop(QStringLiteral("Len"), &C::Len, &C::SetLen).Default(QStringLiteral("1"))
        .Prop(QStringLiteral("ContinuePrevDoc"), &C::ContinuePrevDoc, &C::SetContinuePrevDoc).Default(QStringLiteral("False"))
        .Prop(QStringLiteral("FileIndex"), &C::FileIndex, &C::SetFileIndex).CmdIgnore().Default(QStringLiteral("0"))
        .Prop(QStringLiteral("StartFileIndex"), &C::StartFileIndex, &C::SetStartFileIndex).CmdIgnore().Default(QStringLiteral("1"))
        .Build();
    return T;
}

void TPageNumeration::SetStart(int Value)
{
    FStart = Value;
    // One below the start, because NextPage adds one before the page is shown: with Start 5 the
    // count stands at 4 and the first continued page is 5. Setting Start again restarts the count.
    FTotalPages = Value - 1;
}

// When numbering continues over documents, CurrentPage is ignored and each call counts one page,
// so call this once a page, not once for the header and again for the footer. Otherwise the number
// follows from CurrentPage, counted from 1: with Start 5, page 3 shows 7, and a repeated call does
// no harm.
void TPageNumeration::NextPage(int CurrentPage)
{
    if (FContinuePrevDoc) ++FTotalPages;
    else FTotalPages = CurrentPage + FStart - 1;
}

// ---- TCommentProperties ----------------------------------------------------

const TPropTable& TCommentProperties::ClassPropTable()
{
    using C = TCommentProperties;
    // The MarginsStr default is 0.2 in the exact form ShortFloat gives it; a shorter "0.2x0.2"
    // would differ from the text MarginsStr() returns.
    static const TPropTable T = TPropTableBuilder<C>(QStringLiteral("TCommentProperties"), &TPersistent::ClassPropTable())
        .Prop(QStringLiteral("Position"), &C::Position, &C::SetPosition).Default(QStringLiteral("cpCenter"))
        .Prop(QStringLiteral("Text"), &C::Text, &C::SetText).Default(QString())
        .Prop(QStringLiteral("TextOptions"), &C::TextOptions, &C::SetTextOptions).Default(QStringLiteral("ctoWordWrap"))
        .Prop(QStringLiteral("Visible"), &C::Visible, &C::SetVisible).Default(QStringLiteral("True"))
        .Object(QStringLiteral("Font"), [](const C& O) { return &O.Font(); })
        .Prop(QStringLiteral("VisibleOFF"), &C::VisibleOFF, &C::SetVisibleOFF).Default(QStringLiteral("False"))
        .Object(QStringLiteral("Image"), [](const C& O) { return &O.Image(); })
        .Prop(QStringLiteral("MarginsStr"), &C::MarginsStr, &C::SetMarginsStr).Default(QStringLiteral("0.200000002980232x0.200000002980232"))
        .Build();
    return T;
}

TCommentProperties::TCommentProperties(TPageTitle* AOwner)
    : FOwner(AOwner), FFont(std::make_unique<TFontProperties>()), FImage(std::make_unique<TCommentImage>())
{
}

TPageNumeration* TCommentProperties::Numeration() const
{
    // Null for a comment made without a title; Caption then leaves the page number empty and
    // counts files from 0.
    return FOwner ? &FOwner->Numeration() : nullptr;
}

void TCommentProperties::SetText(const QString& Value)
{
    FText = Value;
    // Giving a text also shows the comment, unless VisibleOFF was set before; that choice holds
    // whichever text comes later.
    if (!FVisibleOff) FVisible = true;
}

void TCommentProperties::SetVisibleOFF(bool Value)
{
    FVisible = !Value;
    // Set for either value: once visibility has been given this way, SetText no longer changes it.
    FVisibleOff = true;
}

QString TCommentProperties::MarginsStr() const
{
    return ShortFloat(Margins.X) + QLatin1Char('x') + ShortFloat(Margins.Y);
}

void TCommentProperties::SetMarginsStr(const QString& Value)
{
    ReadShift(Value, Margins);
}

bool TCommentProperties::IsComment() const
{
    // Blank text does not count as a comment. An existing image does, even while FVisible is off.
    return (FVisible && !FText.trimmed().isEmpty()) || FImage->IsImage();
}

QString TCommentProperties::Caption(int CurrentPage, int PageCount, const QString& FileName,
                                    const TFormatSettings& Settings)
{
    // The text passes through translation first: the program's own header
    // ("Page [page]") reads in the interface language, a text of the user's
    // own is not in the catalogues and stays as written.
    TTemplate T(Translate(FText), QStringLiteral("[]:"));
    const TPageNumeration* N = Numeration();
    for (TMacro& M : T) {
        // True when the macro goes by one of the listed names, so aliases share a branch. The
        // built-in names are tested first; the title's event is asked only about names that no
        // branch takes.
        auto Is = [&](std::initializer_list<const char*> Names) {
            for (const char* Name : Names)
                if (M.IsName(QString::fromLatin1(Name))) return true;
            return false;
        };
        if (Is({"page", "page counter"})) {
            // The number comes from the numeration and not from CurrentPage, so NextPage must have
            // run for this page. Len is a minimum width: with Len 3, page 7 gives "007" and page
            // 1234 stays whole.
            M.Value = N ? QString::number(N->TotalPages()).rightJustified(N->Len(), QLatin1Char('0')) : QString();
        } else if (Is({"File Name"})) {
            M.Value = ExtractNameEx(FileName);
        } else if (Is({"File Path"})) {
            M.Value = FileName;
        } else if (Is({"File caption"})) {
            M.Value = ExtractFileBaseName(FileName, false);
        } else if (Is({"nn", "File Index", "n"})) {
            // FileIndex counts from 0 when the first file is to show StartFileIndex: 0 + 1 gives
            // 1.
            M.Value = M.Get(N ? N->FileIndex() + N->StartFileIndex() : 0);
            // Only "nn" pads to two digits: "7" becomes "07", "12" stays.
            if (M.IsName(QStringLiteral("nn")) && M.Value.size() == 1) M.Value.prepend(QLatin1Char('0'));
        } else if (Is({"pages", "total pages", "count", "page count"})) {
            M.Value = QString::number(PageCount);
        } else if (Is({"contents", "content"})) {
            M.Value = Translate(M.Name);
        } else if (Is({"date", "current date"})) {
            // The clock is read at each call, so captions made on both sides of midnight show
            // different dates.
            M.Value = M.GetDate(DateTimeUtil::Now(), Settings);
        } else if (FOwner && FOwner->OnGetMacro()) {
            // The handler gets the macro itself and may fill in its value.
            FOwner->OnGetMacro()(FOwner, &M, FileName, CurrentPage, PageCount);
        }
    }
    // Kept for TPageTitle::Log, which has no page or file name to expand the text again.
    FLastCaption = T.Value();
    return FLastCaption;
}

// Draws Text as given and expands no macros; the caller passes the result of Caption.
void TCommentProperties::PaintTo(IPaintCanvas& Canvas, int DPI, const TRect& Bounds, const QString& Text,
                                 bool IsHeader) const
{
    if (!IsComment()) return;
    TFont F;
    FFont->AssignTo(F);
    const int ScreenPPI = static_cast<int>(std::lround(72 * PointsToPixels()));
    // Scales the font from screen to target resolution: size 10 at 300 DPI with a 96 DPI screen
    // gives 3000 / 96, cut to 31. The product is taken in 64 bits so that a large size and DPI
    // cannot overflow, and a screen value of 0 leaves the size unscaled.
    F.Size = ScreenPPI > 0 ? static_cast<int>(qint64(FFont->Size()) * DPI / ScreenPPI) : FFont->Size();
    const TSize E = Canvas.TextExtent(Text, F);
    const int MX = static_cast<int>(std::lround(Margins.X)), MY = static_cast<int>(std::lround(Margins.Y));
    // A header hangs from the top edge; a footer is placed by its lower edge, so its height is
    // taken off too: bottom 1000, margin 10 and height 30 give 960.
    const int Top = IsHeader ? Bounds.Top + MY : Bounds.Bottom - MY - E.cy;
    int Left = Bounds.Left + MX;
    // Centring ignores the horizontal margin: text 200 wide in bounds 0 to 800 starts at 300.
    // Right-aligned with a margin of 10 it starts at 590.
    if (FPosition == cpCenter) Left = (Bounds.Left + Bounds.Right - E.cx) / 2;
    else if (FPosition == cpRight) Left = Bounds.Right - MX - E.cx;
    Canvas.TextOut(Left, Top, Text, F, 0, 255);
}

// ---- TCommentHelper and TPageTitle -----------------------------------------

QString TCommentHelper::MacroList() const
{
    // One suggestion a line. A new name in brackets needs a branch in Caption or an OnGetMacro
    // handler to get a value.
    return QStringLiteral("[Page Counter]\r\n[Page Counter] of [Total Pages]\r\n[Current Date]\r\n[File Name] \r\n"
                          "[File Path]\r\n[File Caption]\r\nBack to [Contents]\r\nconfidential\r\n"
                          "highly confidential\r\nfor attorneys eyes only\r\ncommercially sensitive\r\n"
                          "other________________");
}

const TPropTable& TPageTitle::ClassPropTable()
{
    using C = TPageTitle;
    static const TPropTable T = TPropTableBuilder<C>(QStringLiteral("TPageTitle"), &TPersistent::ClassPropTable())
        .Object(QStringLiteral("Header"), [](const C& O) { return &O.Header(); })
        .Object(QStringLiteral("Footer"), [](const C& O) { return &O.Footer(); })
        .Object(QStringLiteral("Numeration"), [](const C& O) { return &O.Numeration(); })
        // The event is published for the table's sake; read-only, it is not saved.
        .ReadOnly(QStringLiteral("OnGetMacro"), [](const C&) { return QStringLiteral("TCommentMacroEvent"); })
        .Build();
    return T;
}

// Both comments keep a plain pointer to this title, so they must not outlive it. A null Helper is
// replaced by a plain TCommentHelper, which leaves FHelper set either way.
TPageTitle::TPageTitle(std::unique_ptr<TCommentHelper> Helper)
    : FNumeration(std::make_unique<TPageNumeration>()),
      FHeader(std::make_unique<TCommentProperties>(this)),
      FFooter(std::make_unique<TCommentProperties>(this)),
      FHelper(Helper ? std::move(Helper) : std::make_unique<TCommentHelper>())
{
}

TPageTitle::~TPageTitle() = default;

// Reports the captions as last expanded, so a comment appears only after Caption has run for it.
// Each part starts with its own line break and tab, ready to append to a log entry; with nothing
// to tell the result is empty.
QString TPageTitle::Log() const
{
    QString S;
    if (FHeader->IsComment() && !FHeader->LastCaption().isEmpty())
        S += QStringLiteral("\r\n\tHeader: ") + FHeader->LastCaption();
    if (FFooter->IsComment() && !FFooter->LastCaption().isEmpty())
        S += QStringLiteral("\r\n\tFooter: ") + FFooter->LastCaption();
    return S;
}
