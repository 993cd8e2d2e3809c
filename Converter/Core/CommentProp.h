/*
 * Holds the settings of the header and footer and the calls that turn them into text on a page. A
 * TPageTitle owns the page numbering, both comments and a helper, and each comment owns its font
 * and picture while pointing back to its title. Caption expands a comment's text for one page and
 * PaintTo draws whatever text it is handed, so a caller expands first and paints after. The title
 * also keeps the handler for macros that a comment cannot fill.
 */
#pragma once
// Page comments: a header and a footer line, each with an optional picture,
// stamped on the pages of PDF and multi-page TIFF output, and the page
// numbering their macros use.

#include "Common/FormatSettings.h"
#include "Common/Types.h"
#include "Common/xTemplate.h"
#include "Converter/Core/cmFont.h"

#include <functional>
#include <memory>

// The names in the macro stand in the order of the enumerators, so a new position needs its name
// at the same place.
enum TCommentPosition { cpLeft, cpCenter, cpRight };
WENDLORE_ENUM_NAMES(TCommentPosition, "cpLeft", "cpCenter", "cpRight")
enum TCommentTextOptionType { ctoWordWrap };
WENDLORE_ENUM_NAMES(TCommentTextOptionType, "ctoWordWrap")
using TCommentTextOptions = TEnumSet<TCommentTextOptionType>;

struct TCommentShift {
    float X = 0;
    float Y = 0;
};

struct TSizeF {
    float cx = 0;
    float cy = 0;
};

// Fills the value of a macro that the comment itself does not know.
using TCommentMacroEvent =
    std::function<void(TObject* Sender, PMacro Macro, const QString& FileName, int CurrentPage, int PageCount)>;

class TPageTitle;

class TFontProperties : public TPersistent {
    WENDLORE_PUBLISHED()

public:
    // Copies name, size, style and colour from a TFontProperties or a TFont.
    void Assign(const TPersistent& Source) override;
    void AssignTo(TFont& Dest) const;

    // A plain flag: SetStyle and SetPDFEmbedding do not raise it, so code that changes those and
    // counts on the flag has to set it too.
    bool IsSetup() const { return FIsSetup; }
    void SetIsSetup(bool Value) { FIsSetup = Value; }
    QString Name() const { return FName; }
    void SetName(const QString& Value);
    TFontStyles Style() const { return FStyle; }
    void SetStyle(TFontStyles Value) { FStyle = Value; }
    int Size() const { return FSize; }
    void SetSize(int Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    bool PDFEmbedding() const { return FPDFEmbedding; }
    void SetPDFEmbedding(bool Value) { FPDFEmbedding = Value; }

private:
    QString FName = QStringLiteral("Tahoma");
    TColor FColor = 0;
    int FSize = 10;
    TFontStyles FStyle;
    bool FIsSetup = false;
    bool FPDFEmbedding = false;
};

class TCommentImage : public TPersistent {
    WENDLORE_PUBLISHED()

public:
    bool IsImage() const;
    void SetMargins(float X, float Y) { Margins = {X, Y}; }

    QString FileName() const { return FFileName; }
    void SetFileName(const QString& Value) { FFileName = Value; }
    QString SizeStr() const;
    void SetSizeStr(const QString& Value);
    TCommentPosition Position() const { return FPosition; }
    void SetPosition(TCommentPosition Value) { FPosition = Value; }
    QString MarginsStr() const;
    void SetMarginsStr(const QString& Value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value) { FEnabled = Value; }

    TCommentShift Margins; // inches
    TSizeF Size;           // inches; 0 means the picture's own size

private:
    QString FFileName;
    bool FEnabled = true;
    TCommentPosition FPosition = cpLeft;
};

class TPageNumeration : public TPersistent {
    WENDLORE_PUBLISHED()

public:
    void NextPage(int CurrentPage);
    // The count has a getter and no setter, so it changes from inside the class alone.
    int TotalPages() const { return FTotalPages; }
    int Start() const { return FStart; }
    void SetStart(int Value);
    int Len() const { return FLen; }
    void SetLen(int Value) { FLen = Value; }
    bool ContinuePrevDoc() const { return FContinuePrevDoc; }
    void SetContinuePrevDoc(bool Value) { FContinuePrevDoc = Value; }
    int FileIndex() const { return FFileIndex; }
    void SetFileIndex(int Value) { FFileIndex = Value; }
    int StartFileIndex() const { return FStartFileIndex; }
    void SetStartFileIndex(int Value) { FStartFileIndex = Value; }

private:
    bool FContinuePrevDoc = false;
    int FStart = 1;
    int FTotalPages = 0;
    int FLen = 1;
    int FFileIndex = 0;
    int FStartFileIndex = 1;
};

class TCommentProperties : public TPersistent {
    WENDLORE_PUBLISHED()

public:
    // AOwner is kept as a plain pointer and is not owned: the title has to outlive the comment, as
    // it does when it holds the comment itself.
    explicit TCommentProperties(TPageTitle* AOwner);

    void SetMargins(float X, float Y) { Margins = {X, Y}; }
    bool IsComment() const;
    // The text expanded for one page; kept as LastCaption.
    QString Caption(int CurrentPage, int PageCount, const QString& FileName,
                    const TFormatSettings& Settings = TFormatSettings::User());
    // Draws Text in one line at the comment's place within Bounds.
    void PaintTo(IPaintCanvas& Canvas, int DPI, const TRect& Bounds, const QString& Text, bool IsHeader) const;

    TPageTitle* Owner() const { return FOwner; }
    TPageNumeration* Numeration() const;
    // A reference into this object, empty until Caption has run. The next call to Caption replaces
    // the text behind it, so copy it to keep it.
    const QString& LastCaption() const { return FLastCaption; }

    TCommentPosition Position() const { return FPosition; }
    void SetPosition(TCommentPosition Value) { FPosition = Value; }
    QString Text() const { return FText; }
    void SetText(const QString& Value);
    TCommentTextOptions TextOptions() const { return FTextOptions; }
    void SetTextOptions(TCommentTextOptions Value) { FTextOptions = Value; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value) { FVisible = Value; }
    // The font is reached through a pointer, so even a const comment hands out one that can be
    // changed.
    TFontProperties& Font() const { return *FFont; }
    // Worked out from FVisible at the call: right after SetVisible(false) it returns true.
    bool VisibleOFF() const { return !FVisible; }
    void SetVisibleOFF(bool Value);
    TCommentImage& Image() const { return *FImage; }
    QString MarginsStr() const;
    void SetMarginsStr(const QString& Value);

    // A new comment has margins of 0.2 both ways, whereas those of its picture start at 0.
    TCommentShift Margins{0.2f, 0.2f};

private:
    TPageTitle* FOwner;
    QString FText;
    TCommentPosition FPosition = cpCenter;
    bool FVisible = true;
    std::unique_ptr<TFontProperties> FFont;
    std::unique_ptr<TCommentImage> FImage;
    QString FLastCaption;
    TCommentTextOptions FTextOptions{ctoWordWrap};
    bool FVisibleOff = false;
};

// Supplies the sample comment texts a user can pick from.
class TCommentHelper : public TObject {
public:
    // Virtual so that a title can be given other texts, by passing a derived helper to its
    // constructor.
    virtual QString MacroList() const;
};

class TPageTitle : public TPersistent {
    WENDLORE_PUBLISHED()

public:
    // Takes over the helper. MacroList calls through FHelper without a test, so one has to be in
    // place even when nothing is passed.
    explicit TPageTitle(std::unique_ptr<TCommentHelper> Helper = nullptr);
    ~TPageTitle() override;

    bool IsComment() const { return FHeader->IsComment() || FFooter->IsComment(); }
    QString Log() const;
    QString MacroList() const { return FHelper->MacroList(); }

    TCommentProperties& Header() const { return *FHeader; }
    TCommentProperties& Footer() const { return *FFooter; }
    TPageNumeration& Numeration() const { return *FNumeration; }
    // Empty until a handler is set. Calling an empty std::function throws, so test it first.
    const TCommentMacroEvent& OnGetMacro() const { return FOnGetMacro; }
    void SetOnGetMacro(const TCommentMacroEvent& Value) { FOnGetMacro = Value; }

private:
    // Declared before the comments, so it is built before them and destroyed after them; members
    // go in the reverse order of this list.
    std::unique_ptr<TPageNumeration> FNumeration;
    std::unique_ptr<TCommentProperties> FHeader;
    std::unique_ptr<TCommentProperties> FFooter;
    TCommentMacroEvent FOnGetMacro;
    std::unique_ptr<TCommentHelper> FHelper;
};
