#pragma once
// The program's help menu: the help file, the interface languages, the
// maker's web pages and the about box. The main window mirrors pmHelp into
// its own "Help" menu (FillMenu) and sets the action of miCmdParams.

#include <QObject>
#include <QString>

class QAction;
class QMenu;

class TDataModuleHelp : public QObject {
    Q_OBJECT

public:
    explicit TDataModuleHelp(QObject* Parent = nullptr);
    ~TDataModuleHelp() override;

    QMenu* pmHelp = nullptr;
    QAction* miHelp = nullptr;
    QMenu* miLang = nullptr;
    QAction* miWriteUs = nullptr;
    QAction* miWebSite = nullptr;
    QAction* miFaceBook = nullptr;
    QAction* miCmdParams = nullptr;
    QAction* miAbout = nullptr;

    // Puts the items of the help menu into Target (the main window's menu).
    void FillMenu(QMenu* Target);
    // Rebuilds the language submenu.
    void FillLangMenu();
    // Switches the interface to the language of list index Index; publishes
    // "language.change" when it changed.
    void miLanguageClick(int Index);
    virtual void ShowAbout();
    // Sets the menu's texts in the interface language.
    void Retranslate();

    void miHelpClick();
    void miWebSiteClick();
    void miWriteUsClick();
    void miFaceBookClick();

    // The addresses the menu opens.
    static QString WebSiteURL();
    static QString ContactURL();
    // The maker's support address, and the links of the main window's status
    // bar: a mail to that address about the product, the maker's pages.
    enum TSocialLink { slEMail, slFacebook, slTwitter, slYouTube };
    static QString SupportAddress();
    static QString SocialURL(TSocialLink Link);
};

// The module of the process (set by its creation; null before).
TDataModuleHelp* DataModuleHelp();

// The help file: the product id with ".pdf", else ".chm", else ".html" (the
// user guide built with the program) beside the program, else that guide
// in "../share/wendlore/" from the program's folder; empty when none exists.
QString HelpFileName();
// Opens the help file with the desktop's program for it (OpenWithDesktop);
// where nothing opens it, the user is told where it is (TellLinkNotOpened).
// False when there is no help file.
bool OpenHelpFile();
