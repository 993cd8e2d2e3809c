#pragma once
// The bookmarks of a joined PDF: one per joined document (named by its
// file, its title or a list), grouped under folder bookmarks when asked and
// extended by the outlines the document had, each with its page in the
// joined document; written as the document's outlines, and listed on
// "Table of Contents" pages put near its front, every entry a link to its
// page.

#include "Common/TObject.h"
#include "Converter/Core/Formats/PDF/TxPDF.h"
#include "Converter/Core/PDFBookmarkProp.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

struct TPDFBookmark {
    QString Caption;
    int Page = 0; // in the joined document, from 1
};

using TBookmarkErrorEvent = std::function<void(TObject* Sender, const QString& FileName, const QString& Error)>;

class TPDFBookmarkTree : public TObject {
public:
    struct TNode {
        TPDFBookmark Bookmark;
        std::vector<std::unique_ptr<TNode>> Kids;
    };

    // Properties are not owned; with btList the captions are read from BFile.
    TPDFBookmarkTree(TPDFBookmarkProperties* AProperties, const QString& ABasePath);
    ~TPDFBookmarkTree() override;

    // Adds the bookmarks of a document whose pages follow those added so
    // far. RealFileName (FileName when empty) is the name shown and the one
    // folders come from; FilePageCount 0 means the document is counted.
    // False when the document cannot be read.
    bool Add(const QString& FileName, const QString& RealFileName = QString(), int FilePageCount = 0);
    void Clear();
    // Replaces the document's outlines by the tree.
    void Save(TxPDF& Document);
    // Puts the contents pages into the document (after a cover page) and
    // draws them; the number of pages put in.
    int PaintContent(TPDFContentProperties* Prop, TxPDF& Document);

    const TBookmarkErrorEvent& OnError() const { return FOnError; }
    void SetOnError(const TBookmarkErrorEvent& Value) { FOnError = Value; }
    const TNode& Root() const { return FRoot; }
    int LastPage() const { return FLastPage; }

private:
    TNode* AddBookmarkNode(TNode* Parent, const QString& Caption, int Page);
    TNode* GetFolderNode(const QString& Path);
    bool IsOwnTitleOutline(const std::vector<TxPDFOutline>& Outlines, const QString& Caption) const;
    void ImportOutlines(TNode* Parent, const std::vector<TxPDFOutline>& Outlines);

    TPDFBookmarkProperties* FProperties;
    TNode FRoot;
    TBookmarkErrorEvent FOnError;
    int FLastPage = 0;
    int FFileIndex = 0;
    QHash<QString, TNode*> FFolders; // case-folded path -> node
    QStringList FBookmarkList;
    QString FBasePath;
    std::unique_ptr<TxPDF> FPDF;
};
