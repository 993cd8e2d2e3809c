#pragma once
// Options of combined PDF output: how bookmark entries are titled and
// nested, the table-of-contents page in front, and its cover page.

#include "Common/FormatSettings.h"
#include "Common/Types.h"
#include "Converter/Core/cmFont.h"

#include <QString>
#include <QStringList>

#include <array>
#include <memory>

enum TBookmarkType { btNone, btTitle, btFile, btList };
WENDLORE_ENUM_NAMES(TBookmarkType, "btNone", "btTitle", "btFile", "btList")

enum TFileBookmarkType { fbtFolders, fbtPDFBookmarks, fbtNoFileName };
WENDLORE_ENUM_NAMES(TFileBookmarkType, "fbtFolders", "fbtPDFBookmarks", "fbtNoFileName")
using TFileBookmarks = TEnumSet<TFileBookmarkType>;

// The leader line between a contents entry and its page number.
enum TLineStyle { lsNone, lsDot, lsSolid };
WENDLORE_ENUM_NAMES(TLineStyle, "lsNone", "lsDot", "lsSolid")

enum TContentMargin { cmLeft, cmTop, cmRight, cmBottom };

enum TPDFCoverPageStyle { cpsNone, cpsFirstPage, cpsCustom };
WENDLORE_ENUM_NAMES(TPDFCoverPageStyle, "cpsNone", "cpsFirstPage", "cpsCustom")

// What the cover page needs of the PDF library; the rendering side installs it.
class IPDFCoverTools {
public:
    virtual ~IPDFCoverTools() = default;
    // The page count of a PDF file; -1 when it cannot be opened.
    virtual int PageCount(const QString& FileName) = 0;
    // Writes page Page (from 1) of Source as a one-page PDF Dest.
    virtual bool ExtractPage(const QString& Source, int Page, const QString& Dest) = 0;
    // Joins the files, in order, into Dest.
    virtual bool Merge(const QStringList& Files, const QString& Dest) = 0;
};
const std::shared_ptr<IPDFCoverTools>& PDFCoverTools();
void SetPDFCoverTools(std::shared_ptr<IPDFCoverTools> Value);

class TPDFBookmarkProperties : public TPersistent {
    WENDLORE_PUBLISHED()

public:
    TPDFBookmarkProperties();
    TBookmarkType BType() const { return FBType; }
    void SetBType(TBookmarkType Value) { FBType = Value; }
    const QString& BFile() const { return FBFile; }
    // A list file of titles, one per line; assigning it chooses btList.
    void SetBFile(const QString& Value);
    TFileBookmarks FileBookmarks() const { return FFileBookmarks; }
    void SetFileBookmarks(TFileBookmarks Value) { FFileBookmarks = Value; }

private:
    QString FBFile;
    TFileBookmarks FFileBookmarks{fbtFolders, fbtPDFBookmarks};
    TBookmarkType FBType = btTitle;
};

class TPDFCoverPage : public TPersistent {
    WENDLORE_PUBLISHED()

public:
    TPDFCoverPage() = default;
    ~TPDFCoverPage() override;
    TPDFCoverPage(const TPDFCoverPage&) = delete;
    TPDFCoverPage& operator=(const TPDFCoverPage&) = delete;

    TPDFCoverPageStyle Style() const { return FStyle; }
    void SetStyle(TPDFCoverPageStyle Value) { FStyle = Value; }
    const QString& FilePath() const { return FFilePath; }
    void SetFilePath(const QString& Value) { FFilePath = Value; }
    // Sets the file and chooses cpsCustom.
    void SetCmdFilePath(const QString& Value);
    // 1 when the first page of the output or a usable cover file serves as cover, else 0.
    int CoverPages();
    // The one-page cover PDF: FilePath itself, or its first page in a
    // temporary file; empty when there is none. Examined once.
    QString GetCoverFile();
    // Puts the cover page in front of the PDF file FileName.
    void AddCover(const QString& FileName);

private:
    QString FFilePath;
    TPDFCoverPageStyle FStyle = cpsNone;
    QString FTempPDF;
    bool FCoverChecked = false;
    QString FCoverFile; // what the examination found
};

class TPDFContentProperties : public TPersistent {
    WENDLORE_PUBLISHED()

public:
    TPDFContentProperties();
    // Copies everything but the cover page from another contents object.
    void Assign(const TPersistent& Source) override;

    double GetMarginIdx(TContentMargin Index) const { return FMargins[Index]; }
    void SetMarginIdx(TContentMargin Index, double Value) { FMargins[Index] = Value; }
    // A margin in inches as text: written with "." whatever the locale, so
    // that settings read back the same everywhere; read with "." or ",",
    // blanks and thousands separators ignored, "mm" for millimetres.
    QString MarginStr(TContentMargin Index) const;
    void SetMarginStr(TContentMargin Index, const QString& Value);
    // The margin for display, with the decimal separator of Settings.
    QString MarginDisplayText(TContentMargin Index, const TFormatSettings& Settings) const;
    // "[left,top,right,bottom]" in inches with two decimals.
    QString CmdMargins() const;
    void SetCmdMargins(const QString& Value);
    // "[name,size,colour]".
    QString CmdFont() const;
    void SetCmdFont(const QString& Value);
    QString CmdLineColor() const;
    void SetCmdLineColor(const QString& Value);

    TLineStyle LineStyle() const { return FLineStyle; }
    void SetLineStyle(TLineStyle Value) { FLineStyle = Value; }
    TColor LineColor() const { return FLineColor; }
    void SetLineColor(TColor Value) { FLineColor = Value; }
    TFont& Font() const { return *FFont; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value) { FVisible = Value; }
    bool AddOddPage() const { return FAddOddPage; }
    void SetAddOddPage(bool Value) { FAddOddPage = Value; }
    TPDFCoverPage& Cover() const { return *FCover; }

private:
    std::array<double, 4> FMargins{0.8, 0.8, 0.8, 0.8};
    TColor FLineColor = 12632256;
    std::unique_ptr<TFont> FFont;
    TLineStyle FLineStyle = lsDot;
    bool FVisible = false;
    bool FAddOddPage = false;
    std::unique_ptr<TPDFCoverPage> FCover;
};
