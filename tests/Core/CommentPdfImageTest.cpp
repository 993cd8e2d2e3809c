#include "OptionGroupsFixtures.h"

#include "Converter/Core/PDFComment.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Creates an empty file. That is enough here, because the options ask only whether the picture
// exists and the recording PDF reports a fixed picture size.
QString TouchFile(const QTemporaryDir& Dir, const char* Name)
{
    const QString F = Dir.filePath(QString::fromLatin1(Name));
    QFile Out(F);
    Out.open(QIODevice::WriteOnly);
    return F;
}

} // namespace

// ---- Page comments -------------------------------------------------------------

TEST(PageComments, MacrosAndNumbering)
{
    TPageTitle T;
    TCommentProperties& H = T.Header();
    H.SetText(QStringLiteral("[PAGE]/[Total Pages] [nn] [n:3] [File Name] [file caption] [File Path] [Contents] [odd]"));
    // Two digits apply to the page number, so page 3 prints as 03. [nn] and [n:3] carry their own
    // width and print the file index 4 as 04 and 004.
    T.Numeration().SetLen(2);
    T.Numeration().SetStartFileIndex(4);
    T.Numeration().NextPage(3);
    // Macro names match in any letter case. [Contents] yields its own name, and the unknown [odd]
    // yields nothing, which leaves the blank before it at the end of the caption.
    EXPECT_EQ(H.Caption(3, 12, QStringLiteral("/a/b.pdf")),
              QStringLiteral("03/12 04 004 b.pdf b /a/b.pdf Contents "));
    EXPECT_EQ(H.LastCaption(), H.Caption(3, 12, QStringLiteral("/a/b.pdf")));

    // The handler gets the file, page and count given to Caption. A macro it leaves without a
    // value, such as [other], becomes empty text.
    T.SetOnGetMacro([](TObject*, PMacro M, const QString& File, int Page, int Count) {
        if (M->IsName(QStringLiteral("received"))) M->Value = QStringLiteral("%1 %2 %3").arg(File).arg(Page).arg(Count);
    });
    T.Footer().SetText(QStringLiteral("[Received] [other]"));
    EXPECT_EQ(T.Footer().Caption(2, 9, QStringLiteral("m.eml")), QStringLiteral("m.eml 2 9 "));
    // The log repeats the last captions of both parts and doesn't build them anew, so Caption has
    // to run first.
    EXPECT_EQ(T.Log(), QStringLiteral("\r\n\tHeader: ") + H.LastCaption() + QStringLiteral("\r\n\tFooter: m.eml 2 9 "));
}

TEST(PageComments, StartAndContinuedNumbering)
{
    TPageNumeration N;
    N.SetStart(5);
    N.NextPage(1);
    // The first page carries the start number itself: 5 + 1 - 1 = 5.
    EXPECT_EQ(N.TotalPages(), 5);
    N.NextPage(2);
    EXPECT_EQ(N.TotalPages(), 6);
    // From here a page 1 no longer goes back to the start number; it follows the 6 already reached
    // and gives 7.
    N.SetContinuePrevDoc(true);
    N.NextPage(1); // the next document runs on
    EXPECT_EQ(N.TotalPages(), 7);
}

TEST(PageComments, VisibilityAndPictures)
{
    QTemporaryDir Dir;
    TPageTitle T;
    TCommentProperties& H = T.Header();
    EXPECT_FALSE(T.IsComment());
    H.SetVisible(false);
    H.SetText(QStringLiteral("x"));
    EXPECT_TRUE(H.Visible()); // a text shows a hidden comment again
    // VisibleOFF is stronger than Visible: a new text doesn't bring the comment back.
    H.SetVisibleOFF(true);
    H.SetText(QStringLiteral("y"));
    EXPECT_FALSE(H.IsComment());
    H.SetText(QStringLiteral("  "));
    H.Image().SetFileName(Dir.filePath(QStringLiteral("missing.png")));
    EXPECT_FALSE(H.IsComment());
    // VisibleOFF is still set, so the picture alone makes this a comment. It counts once its file
    // exists, which missing.png did not.
    H.Image().SetFileName(TouchFile(Dir, "h.png"));
    EXPECT_TRUE(H.IsComment());
    H.Image().SetEnabled(false);
    EXPECT_FALSE(T.IsComment());
}

TEST(PageComments, MarginAndSizeTexts)
{
    TCommentProperties C(nullptr);
    // The margins are floats printed with 15 significant digits, so the default 0.2 shows its
    // rounding error.
    EXPECT_EQ(C.MarginsStr(), QStringLiteral("0.200000002980232x0.200000002980232"));
    struct Case {
        const char* Text;
        float X, Y;
    };
    // A lone number sets Y and leaves X alone. A part that is empty or unreadable keeps the value
    // from before: "4x" sets X to 4, and Y stays 0.2.
    const Case Margins[] = {{"0.5", 0.2f, 0.5f}, {"1 x 2", 1, 2}, {"abc x 3", 0.2f, 3}, {"4x", 4, 0.2f}};
    for (const Case& M : Margins) {
        // Back to the defaults, since a part that can't be read keeps whatever the case before it
        // had set.
        C.SetMargins(0.2f, 0.2f);
        C.SetMarginsStr(QString::fromLatin1(M.Text));
        EXPECT_FLOAT_EQ(C.Margins.X, M.X) << M.Text;
        EXPECT_FLOAT_EQ(C.Margins.Y, M.Y) << M.Text;
    }
    // The order of these cases matters, because one picture object takes them in turn. "7" sets
    // only the width, and the height 6 is left from "(5, 6)". A lone number goes to the first
    // value here, not to the second as with margins.
    const Case Sizes[] = {{"1.5,2", 1.5f, 2}, {"1.5;2", 1.5f, 2}, {"3x4 in", 3, 4}, {"(5, 6)", 5, 6}, {"7", 7, 6}};
    TCommentImage I;
    for (const Case& S : Sizes) {
        I.SetSizeStr(QString::fromLatin1(S.Text));
        EXPECT_FLOAT_EQ(I.Size.cx, S.X) << S.Text;
        EXPECT_FLOAT_EQ(I.Size.cy, S.Y) << S.Text;
    }
    EXPECT_EQ(I.SizeStr(), QStringLiteral("7,6"));
}

TEST(PageComments, FontMarksExplicitChanges)
{
    TFontProperties F;
    EXPECT_FALSE(F.IsSetup());
    // A style alone does not mark the font as set up, but a size does.
    F.SetStyle({fsBold});
    EXPECT_FALSE(F.IsSetup());
    F.SetSize(12);
    EXPECT_TRUE(F.IsSetup());
    TFontProperties G;
    F.SetPDFEmbedding(true);
    // Assign copies size and style. The mark of an explicit change and the PDF embedding stay
    // behind.
    G.Assign(F);
    EXPECT_EQ(G.Size(), 12);
    EXPECT_EQ(G.Style(), TFontStyles{fsBold});
    EXPECT_FALSE(G.IsSetup());
    EXPECT_FALSE(G.PDFEmbedding());
    // The letters come in a fixed order, whatever the order in which the styles were given.
    EXPECT_EQ(FontStyleToStr({fsStrikeOut, fsBold, fsItalic}), QStringLiteral("BIS"));
    // Letters are read in either case, and characters that name no style are passed over.
    EXPECT_EQ(StrToFontStyle(QStringLiteral("u-b?")), (TFontStyles{fsBold, fsUnderline}));
}

TEST(PageComments, PaintsTextAtItsPlace)
{
    TPageTitle T;
    T.Header().SetText(QStringLiteral("t"));
    T.Header().SetMargins(10, 5);
    TRecordingCanvas Canvas; // text 100 x 20
    const TRect B{0, 0, 600, 800};
    T.Header().PaintTo(Canvas, 192, B, QStringLiteral("Page 1"), true);
    T.Header().SetPosition(cpRight);
    T.Header().PaintTo(Canvas, 96, B, QStringLiteral("Page 1"), false);
    // Centred text starts at (600 - 100) / 2 = 250, and right-aligned text at 600 - 100 - 10 =
    // 490. The last argument picks the edge: 5 from the top, or 800 - 20 - 5 = 775 for the bottom.
    // The font size follows the resolution, 20 at 192 and 10 at 96, while the margins are used as
    // they are.
    EXPECT_EQ(Canvas.Calls, (QStringList{QStringLiteral("TextOut 250 5 Page 1 [Tahoma 20] 0 255"),
                                         QStringLiteral("TextOut 490 775 Page 1 [Tahoma 10] 0 255")}));
    EXPECT_EQ(T.MacroList().split(QStringLiteral("\r\n")).size(), 12);
}

TEST(PageComments, PicturesDrawnOnPdfPages)
{
    QTemporaryDir Dir;
    TPageTitle T;
    T.Header().Image().SetFileName(TouchFile(Dir, "h.png"));
    T.Header().Image().SetPosition(cpCenter);
    T.Header().Image().SetMargins(1, 0.5f);
    T.Footer().Image().SetFileName(TouchFile(Dir, "f.png"));
    T.Footer().Image().SetPosition(cpRight);
    T.Footer().Image().SetMargins(1, 1);
    // A height of 0 leaves the picture's own height in force. It is not scaled along with the
    // width.
    T.Footer().Image().Size = {2, 0};
    TRecordingPDF PDF; // picture 96 x 48 pixels, page 612 x 792 points
    TPDFComment C(&PDF, &T);
    EXPECT_EQ(C.ImageID(0), 1);
    EXPECT_EQ(C.ImageID(1), 2);
    // Asking for the ids has already loaded the pictures; the list is cleared so that it holds the
    // drawing only.
    PDF.Calls.clear();
    C.PaintImages();
    // Positions are in points, 72 to the inch. The header picture is 96 x 48 pixels, so 72 x 36
    // points, centred at (612 - 72) / 2 = 270 and half an inch down, 36. The footer picture is 2
    // inches wide, so 144, and starts at 612 - 144 - 72 = 396 and 792 - 36 - 72 = 684.
    EXPECT_EQ(PDF.Calls, (QStringList{QStringLiteral("SetOrigin 1"), QStringLiteral("SelectImage 1"),
                                      QStringLiteral("DrawImage 270 36 72 36"), QStringLiteral("SetOrigin 1"),
                                      QStringLiteral("SelectImage 2"), QStringLiteral("DrawImage 396 684 144 36")}));
    TPageTitle None;
    TRecordingPDF Empty;
    TPDFComment N(&Empty, &None);
    N.PaintImages();
    // Without a picture the document is not touched at all, not even its origin.
    EXPECT_TRUE(Empty.Calls.isEmpty());
}

// ---- PDF options ---------------------------------------------------------------

TEST(PdfOptions, VersionTexts)
{
    // The last digit decides and the first always becomes 1, so "5" gives 1.5 and "2.2" gives 1.2.
    // The digits 1 and 7, and text without a number, fall back to 1.4.
    const std::pair<const char*, const char*> Cases[] = {
        {"1.7", "1.4"}, {"1.1", "1.4"}, {"1.3", "1.3"}, {"5", "1.5"}, {"abc", "1.4"}, {"1.6", "1.6"}, {"2.2", "1.2"},
    };
    for (const auto& [In, Out] : Cases) {
        TPDFFileProperties P;
        P.SetVersion(QString::fromLatin1(In));
        EXPECT_EQ(P.Version(), QString::fromLatin1(Out)) << In;
    }
    TPDFFileProperties P;
    EXPECT_EQ(P.VersionInt(), 4);
    P.SetVersion(QStringLiteral("1.6"));
    EXPECT_EQ(P.VersionInt(), 6);
}

TEST(PdfOptions, SplitSizeTexts)
{
    // Units count in steps of 1024, so "1.5K" is 1536 bytes. A number without a unit is bytes and
    // is written back plain. 3 GB no longer fits into 32 bits, hence the 64-bit value.
    const std::tuple<const char*, qint64, const char*> Cases[] = {
        {"2 MB", 2097152, "2.00 MB"}, {"1000", 1000, "1000"}, {"1.5K", 1536, "1.50 KB"},
        {"3 GB", 3221225472LL, "3.00 GB"},
    };
    for (const auto& [In, Bytes, Out] : Cases) {
        TPDFFileProperties P;
        P.SetcmdSplitSize(QString::fromLatin1(In));
        EXPECT_EQ(P.SplitSize(), Bytes) << In;
        EXPECT_EQ(P.cmdSplitSize(), QString::fromLatin1(Out)) << In;
        TPDFFileProperties Q;
        // The saved form has to keep the exact byte count, not the rounded text with two decimals.
        SaveLoad(P, Q);
        EXPECT_EQ(Q.SplitSize(), Bytes) << In;
    }
}

TEST(PdfOptions, PasswordsSwitchEncryptionOn)
{
    TPDFEncryptProperties E;
    E.SetOwnerPassword(QStringLiteral("o"));
    EXPECT_TRUE(E.IsEncrypt);
    // Clearing the password does not switch encryption off again. Code that wants that has to
    // reset IsEncrypt itself.
    E.SetOwnerPassword(QString());
    EXPECT_TRUE(E.IsEncrypt);
    TPDFEncryptProperties F;
    // An empty password set on new options does not switch encryption on.
    F.SetUserPassword(QString());
    EXPECT_FALSE(F.IsEncrypt);

    TPDFInfoProperties I;
    EXPECT_FALSE(I.IsInfo());
    // A producer alone does not count as document information, but a title does.
    I.Producer = QStringLiteral("p");
    EXPECT_FALSE(I.IsInfo());
    I.Title = QStringLiteral("t");
    EXPECT_TRUE(I.IsInfo());

    TPDFSignProperties S;
    S.PFXFile = QStringLiteral("c.pfx");
    S.SignName = QStringLiteral("n");
    // A signature needs the certificate file and its password; a name does not stand in for the
    // password.
    EXPECT_FALSE(S.IsSign());
    S.PFXPassword = QStringLiteral("p");
    EXPECT_TRUE(S.IsSign());
}

TEST(PdfOptions, InformationWrittenThroughTheDocument)
{
    TPDFFileProperties P;
    P.Info().Creator.clear();
    P.Info().Title = QStringLiteral("T");
    TRecordingPDF PDF;
    P.SetInfo(PDF);
    // Six values are written whatever was set. Empty ones go out as empty text, and the cleared
    // creator does not shorten the list.
    EXPECT_EQ(PDF.Calls, (QStringList{QStringLiteral("SetInformation 1 Dunmarrow"), QStringLiteral("SetInformation 5 Dunmarrow"),
                                      QStringLiteral("SetInformation 4 "), QStringLiteral("SetInformation 3 "),
                                      QStringLiteral("SetInformation 2 T"), QStringLiteral("SetInformation 6 Dunmarrow")}));
    PDF.Calls.clear();
    P.DASetInfo(PDF, 3);
    EXPECT_EQ(PDF.Calls.size(), 6);
    // The direct-access way uses names where the other uses numbers, and puts the file handle,
    // here 3, first.
    EXPECT_EQ(PDF.Calls[4], QStringLiteral("DASetInformation 3 Title T"));
    // A result of 0 from the library means failure and has to surface as an exception.
    PDF.DAInfoResult = 0;
    EXPECT_THROW(P.DASetInfo(PDF, 3), Exception);
}

TEST(PdfOptions, ViewAppliedToDocumentsAndFiles)
{
    TPDFViewProperties V;
    TRecordingPDF PDF;
    V.UpdateDocument(PDF);
    // With the default zoom an open action already in the document is removed, so that the
    // viewer's own setting applies.
    EXPECT_EQ(PDF.Calls, (QStringList{QStringLiteral("SetPageMode 0"), QStringLiteral("SetPageLayout 6"),
                                      QStringLiteral("RemoveOpenAction")}));
    PDF.Calls.clear();
    V.PageZoom = pzmFitWidth;
    V.PageMode = ppmShowOutlines;
    V.UpdateDocument(PDF);
    // Fit to width is passed as -2, while a fixed zoom is passed as its percentage, as with 150
    // below.
    EXPECT_EQ(PDF.Calls.last(), QStringLiteral("SetOpenActionDestination 1 -2"));

    QStringList Calls;
    // UpdateDocument with a file name makes its own PDF object through this factory, so the test
    // can read the calls only through Sink.
    TxPDFFactory() = [&] {
        auto P = std::make_unique<TRecordingPDF>();
        P->Sink = &Calls;
        return P;
    };
    // A zoom needs an open action, and for that the file is loaded whole and saved again.
    V.PageZoom = pzm150;
    V.UpdateDocument(QStringLiteral("/x.pdf"));
    EXPECT_EQ(Calls.first(), QStringLiteral("LoadFromFile /x.pdf"));
    EXPECT_TRUE(Calls.contains(QStringLiteral("SetOpenActionDestination 1 150")));
    EXPECT_EQ(Calls.last(), QStringLiteral("SaveToFile /x.pdf"));

    // Without a zoom only page mode and layout change, so the file is opened for direct access and
    // never loaded. 7 is the handle the recording object gave out.
    V.PageZoom = pzmDefault;
    V.UpdateDocument(QStringLiteral("/y.pdf"));
    EXPECT_EQ(Calls, (QStringList{QStringLiteral("DAOpenFile /y.pdf"), QStringLiteral("DASetPageMode 7 1"),
                                  QStringLiteral("DASetPageLayout 7 6"), QStringLiteral("DACloseFile 7")}));
    // The factory refers to the local Calls and must not outlive this test.
    TxPDFFactory() = nullptr;
}

TEST(PdfOptions, FixProducerEncryptsOrFixesTheProducer)
{
    QStringList Calls;
    int Made = 0;
    TxPDFFactory() = [&] {
        auto P = std::make_unique<TRecordingPDF>();
        P->Sink = &Calls;
        ++Made;
        return P;
    };
    QStringList Fixed;
    FixPDFProducerProc() = [&](const QString& F, bool Wait) { Fixed << F + (Wait ? QStringLiteral(" wait") : QString()); };
    TPDFFileProperties P;
    P.FixProducer(QStringLiteral("/a.pdf"));
    // Without encryption only the hook runs, told not to wait, and no PDF object is made.
    EXPECT_EQ(Fixed, QStringList{QStringLiteral("/a.pdf")});
    EXPECT_EQ(Made, 0);

    P.Encrypt().SetUserPassword(QStringLiteral("u"));
    P.Encrypt().UserPermissions = {eupPrint, eupCopy, eupHighResPrint};
    P.FixProducer(QStringLiteral("/b.pdf"));
    ASSERT_EQ(Made, 1);
    // The value made by EncodePermissions goes on to Encrypt. The two blanks after "Encrypt"
    // enclose the empty owner password.
    EXPECT_EQ(Calls.mid(0, 3), (QStringList{QStringLiteral("LoadFromFile /b.pdf"), QStringLiteral("EncodePermissions 131"),
                                                  QStringLiteral("Encrypt  u 2 131")}));
    EXPECT_EQ(Calls.last(), QStringLiteral("SaveToFile /b.pdf"));
    TxPDFFactory() = nullptr;
    FixPDFProducerProc() = nullptr;
}

// ---- Wizard pages ----------------------------------------------------------------

TEST(OptionGroupsWizard, PagesByConvertType)
{
    struct Case {
        const char* Group;
        const char* Page;
        TGroupConvertType Type;
        bool Shown;
    };
    // The PDF group shows whatever page is asked for, as long as the type is PDF. The others check
    // the page too, in any letter case, and treat gctTIF like gctTIFF. Pages that hang on another
    // setting are hidden under the defaults: TIFFJPEGQuality needs a JPEG compression, JPEGPages
    // the paging feature.
    const Case Cases[] = {
        {"PDF", "PDFOptions", gctPDF, true},         {"PDF", "Anything", gctPDF, true},
        {"PDF", "PDFOptions", gctTIFF, false},       {"TIFF", "TIFFColors", gctTIFF, true},
        {"TIFF", "TIFFColors", gctTIF, true},        {"TIFF", "TIFFColors", gctPDF, false},
        {"TIFF", "TIFFJPEGQuality", gctTIFF, false}, {"TIFF", "TIFFPhotometInterpret", gctTIFF, true},
        {"JPEG", "JPEGQuality", gctJPG, true},       {"JPEG", "JPEGPages", gctJPEG, false},
        {"JPEG", "JPEGQuality", gctPNG, false},      {"Picture", "PictureSize", gctPNG, true},
        {"Picture", "picturesize", gctTIF, true},    {"Picture", "PictureSize", gctPDF, false},
        {"Picture", "PictureDPI", gctPNG, false},
    };
    for (const Case& C : Cases) {
        TGroupOptions O;
        O.ConvertType = C.Type;
        auto* G = dynamic_cast<TCustomFormatProperties*>(O.FindProperty(QString::fromLatin1(C.Group)));
        // Stops here, since a group that was not found would be used as a null pointer on the next
        // line.
        ASSERT_NE(G, nullptr);
        EXPECT_EQ(G->ShowWizardPage(QString::fromLatin1(C.Page), &O), C.Shown) << C.Group << " " << C.Page << " " << C.Type;
    }
    TGroupOptions O;
    O.ConvertType = gctTIFF;
    // These compressions write black and white only, so there is no photometric choice to offer.
    for (TIOTIFFCompression C : {ioTIFF_CCITT1D, ioTIFF_G3FAX1D, ioTIFF_G3FAX2D, ioTIFF_G4FAX}) {
        O.TIFF->SetCompression(C);
        EXPECT_FALSE(O.TIFF->ShowWizardPage(QStringLiteral("TIFFPhotometInterpret"), &O)) << C;
    }
    O.TIFF->SetCompression(ioTIFF_JPEG);
    EXPECT_TRUE(O.TIFF->ShowWizardPage(QStringLiteral("tiffjpegcolorspace"), &O));
    O.ConvertType = gctJPEG;
    O.JPEG->SetImageFeatures({iffBreakByPages});
    EXPECT_TRUE(O.JPEG->ShowWizardPage(QStringLiteral("JPEGPages"), &O));
}

// ---- Image, picture, TIFF, JPEG, DOC -------------------------------------------

TEST(ImageOptions, PagingFollowsTheFeatures)
{
    TImageFormatProperties I;
    // An option without the matching feature is dropped, so the set stays empty until the feature
    // is there.
    I.SetImageOptions({iffBreakByPages});
    EXPECT_TRUE(I.ImageOptions().IsEmpty());
    EXPECT_FALSE(I.CmdBreakByPages());
    EXPECT_TRUE(I.CmdMakeOneFile());
    I.SetImageFeatures({iffBreakByPages});
    I.SetCmdBreakByPages(true);
    EXPECT_TRUE(I.CmdBreakByPages());
    // One file and a file for each page are two views of one option; setting the first clears the
    // second.
    I.SetCmdMakeOneFile(true);
    EXPECT_TRUE(I.ImageOptions().IsEmpty());
}

TEST(PictureOptions, SizeTextsAndResolution)
{
    TGroupOptions O;
    TPictureProperties& P = *O.Picture;
    EXPECT_EQ(P.SizeCmd(), QString());
    struct Case {
        const char* Text;
        int W, H;
    };
    // One object takes the cases in order. A single number makes a square, and an unreadable or
    // empty part keeps the earlier value: "abcx600" keeps the width 1024, and "640x" keeps the
    // height 600.
    const Case Cases[] = {{"800", 800, 800}, {"1024x768", 1024, 768}, {"abcx600", 1024, 600}, {"640x", 640, 600}};
    for (const Case& C : Cases) {
        P.SetSizeCmd(QString::fromLatin1(C.Text));
        EXPECT_EQ(P.Width(), C.W) << C.Text;
        EXPECT_EQ(P.Height(), C.H) << C.Text;
        EXPECT_EQ(P.SizeType(), pstSize);
    }
    EXPECT_EQ(P.SizeCmd(), QStringLiteral("640x600"));
    // The size is given in inches: 8.5 * 96 = 816 and 11 * 96 = 1056.
    P.InitSize(8.5, 11, 96);
    EXPECT_EQ(P.Width(), 816);
    EXPECT_EQ(P.Height(), 1056);
    // The resolution is passed on to the TIFF and JPEG groups of the same owner and counts there
    // as the user's own choice.
    P.SetDPI(150);
    EXPECT_EQ(O.TIFF->DPI(), 150);
    EXPECT_TRUE(O.TIFF->IsUserDPI());
    EXPECT_EQ(O.JPEG->DPI(), 150);
}

TEST(TiffOptions, ResolutionAndPages)
{
    TTIFFileProperties T;
    EXPECT_EQ(T.OnePageWidth(), 0);
    // Ignored without the paging feature, so features have to be set before this option.
    T.SetMultipage(true);
    EXPECT_FALSE(T.Multipage());
    T.SetImageFeatures({iffBreakByPages});
    T.SetMultipage(true);
    EXPECT_TRUE(T.Multipage());
    // InitDPI sets a default and SetDPI a choice. The same 200 marks the resolution as the user's
    // only through the second.
    T.InitDPI(200);
    EXPECT_FALSE(T.IsUserDPI());
    T.SetDPI(200);
    EXPECT_TRUE(T.IsUserDPI());
}

TEST(TiffOptions, WriterPreparedByCompressionAndColours)
{
    struct Case {
        TIOTIFFCompression C;
        TTIFFColorType Colors;
        const char* Tail;
    };
    // What follows the four common calls. Fax compressions force one bit whatever the colours say,
    // and JPEG forces 24-bit colour even for tctBW. Other compressions follow the colours, and
    // with tctAuto or ioTIFF_OLDJPEG nothing is added.
    const Case Cases[] = {
        {ioTIFF_G4FAX, tctTrueColor, "Bits 1|Samples 1|Photomet ioTIFF_WHITEISZERO"},
        {ioTIFF_CCITT1D, tct256, "Bits 1|Samples 1|Photomet ioTIFF_WHITEISZERO"},
        {ioTIFF_JPEG, tctBW, "Bits 8|Samples 3|To24Bit"},
        {ioTIFF_LZW, tct256, "Bits 8|Samples 1"},
        {ioTIFF_LZW, tct16, "Bits 4|Samples 1"},
        {ioTIFF_ZIP, tctGrayscale, "Bits 8|Samples 3|To24Bit|ToGray"},
        {ioTIFF_PACKBITS, tctBW, "Bits 1|Samples 1|Photomet ioTIFF_WHITEISZERO"},
        {ioTIFF_DEFLATE, tctAuto, ""},
        {ioTIFF_OLDJPEG, tctBW, ""},
    };
    for (const Case& C : Cases) {
        TTIFFileProperties T;
        T.SetCompression(C.C);
        T.SetColors(C.Colors);
        TRecordingTIFFWriter W;
        T.PrepareIO(W);
        const QStringList Head{QStringLiteral("Compression ") + EnumNames<TIOTIFFCompression>()[C.C],
                               QStringLiteral("ColorSpace ioJPEG_YCbCr"), QStringLiteral("Photomet ioTIFF_RGB"),
                               QStringLiteral("DPI 300")};
        EXPECT_EQ(W.Calls.mid(0, 4), Head);
        EXPECT_EQ(W.Calls.mid(4).join(QLatin1Char('|')), QString::fromLatin1(C.Tail)) << C.C << " " << C.Colors;
    }
}

TEST(JpegOptions, QualityIsUsedButNotSaved)
{
    TJPEGFileProperties A;
    EXPECT_TRUE(A.QualitySet());
    EXPECT_EQ(A.Quality(), 80);
    EXPECT_TRUE(A.IsUserDPI());
    // 35 is in force for this object only. It is not among the saved values, so B loads with the
    // default 80.
    A.SetQuality(35);
    TJPEGFileProperties B;
    SaveLoad(A, B);
    EXPECT_EQ(B.Quality(), 80);
    EXPECT_FALSE(SavedValues(A).join(QLatin1Char(' ')).contains(QStringLiteral("Quality")));
}
