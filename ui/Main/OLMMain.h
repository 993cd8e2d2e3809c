#pragma once
// The program's window: the mail window bound to OLM archives. The tree
// lists the folders of every open archive; selecting a folder shows its
// items on one of the pages "Mails", "Contacts" and "Calendar".

#include "ui/Main/MailMain.h"

#include <memory>
#include <vector>

class TOLMBrowseFrame;
class TOLMFile;
class TOLMFolder;
class QThread;

class TOLMMainForm : public TMailMainForm {
    Q_OBJECT
public:
    explicit TOLMMainForm(QWidget* Parent = nullptr);
    ~TOLMMainForm() override;

    TBrowseFrame* BrowseFrame() override;
    std::vector<TMailBrowseFrame*> MailFrames() override;
    bool FolderHasItems(QTreeWidgetItem* Node) override;
    QString FolderCaption(QTreeWidgetItem* Node) override;
    void AddFolderItems(TFileList& List, const QString& FolderPath, QTreeWidgetItem* Node) override;
    void* NodeData(QTreeWidgetItem* Node) override;

    // Opens an archive and adds its folders at the end of the tree; the
    // archive stays open while the window lives. Raises when it cannot be read.
    QTreeWidgetItem* OpenArchive(const QString& FileName);
    // The same, with the archive read on a worker thread while the window
    // goes on (the busy indicator shows when it takes long); its folders
    // join the tree when read, an error is reported. FolderPath, when given,
    // is the path of the folder to show then (TOLMFolder::Path).
    void BeginOpenArchive(const QString& FileName, const QString& FolderPath = QString());
    // A favourite names an archive ("path") and a folder of it ("folder",
    // empty for the whole archive): opening it shows that folder, opening
    // the archive first when it is not open.
    void OpenFavorite(const std::shared_ptr<IXMLNode>& Node) override;
    // Archives still being read.
    int OpeningCount() const { return int(FOpening.size()); }
    // The "Open OLM file..." command.
    void AddFileClick();
    static TOLMFolder* NodeFolder(QTreeWidgetItem* Node);
    // Shows a tree node's folder on the page of its kind.
    void FocusFolder(QTreeWidgetItem* Node);

    TOLMBrowseFrame* MailFrame() const { return FFrames[0]; }
    TOLMBrowseFrame* ContactFrame() const { return FFrames[1]; }
    TOLMBrowseFrame* CalendarFrame() const { return FFrames[2]; }

protected:
    void TranslateTexts() override;
    // The focused folder as a favourite.
    bool FillFavorite(IXMLNode& Node) override;

private:
    // The node of a folder with the nodes of its subfolders, made before
    // it joins the tree (one layout of the tree for the lot).
    QTreeWidgetItem* MakeFolderNode(TOLMFolder* Folder, bool bRoot);
    QTreeWidgetItem* AddArchive(std::unique_ptr<TOLMFile> File);
    // Focuses the folder of an archive's node by its path; the archive itself
    // when the archive has no such folder.
    void FocusFolderPath(QTreeWidgetItem* Root, const QString& FolderPath);
    // One picture per kind of node, shared by every node.
    QIcon FFolderIcon;
    QIcon FArchiveIcon;
    std::vector<QThread*> FOpening;

    TOLMBrowseFrame* FFrames[3] = {nullptr, nullptr, nullptr};
    std::vector<std::unique_ptr<TOLMFile>> FArchives;
    QAction* miAddFile = nullptr;
    QAction* bNAddFile = nullptr;
};
