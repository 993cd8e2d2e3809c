/*
 * Builds the help menu as a parentless QMenu whose actions other menus share, and works out the
 * addresses and the help file those actions open. The constructor creates the items without texts;
 * Retranslate then names them and FillLangMenu builds the language submenu. A language chosen
 * there goes to miLanguageClick, which switches the interface, runs both again and tells the rest
 * of the program over the message bus. The addresses are put together at each call, with the brand
 * taken from the application's name.
 */
#include "ui/Help/dmHelp.h"

#include "Common/MessageBusIntf.h"
#include "Common/xFileUtil.h"
#include "Common/xUtils.h"
#include "Converter/Core/cmTranslate.h"
#include "Converter/Core/dmProject.h"
#include "ui/Help/GTLanguageList.h"
#include "ui/Help/UniAbout.h"

#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QUrl>

#include <algorithm>

namespace {

// A QPointer turns null by itself when the module is destroyed, so DataModuleHelp() gives null
// then rather than a dangling pointer. A second module would take the place of the first.
QPointer<TDataModuleHelp> GModule;

// The maker's addresses, and those of its other brand.
const QString kSite = QStringLiteral("https://www.vantreck.example/");
const QString kContact = QStringLiteral("https://www.vantreck.example/contact/");
const QString kSupport = QStringLiteral("support@vantreck.example");
const QString kFacebook = QStringLiteral("https://www.facebook.com/");
const QString kTwitter = QStringLiteral("https://twitter.com/");
const QString kYouTube = QStringLiteral("https://www.youtube.com/");
const QString kOtherBrand = QStringLiteral("Hollowfen");
const QString kOtherSite = QStringLiteral("https://www.hollowfen.example/");
const QString kOtherSupport = QStringLiteral("support@hollowfen.example");

// Read at each call, so the application's name must be set before an address is asked for. The
// name need only contain the brand, in any case of letters.
bool OtherBrand()
{
    return QCoreApplication::applicationName().contains(kOtherBrand, Qt::CaseInsensitive);
}

} // namespace

TDataModuleHelp* DataModuleHelp()
{
    return GModule;
}

QString HelpFileName()
{
    // A help file put beside the program, else the user guide built with it
    // (beside the program in the build, in the shared folder when installed).
    const QString Exe = GetExeFolder() + ProductId();
    // The order is the preference: with both a .pdf and an .html beside the program, the .pdf is
    // returned. isFile() passes over a folder of the same name.
    for (const QString& F : {Exe + QStringLiteral(".pdf"), Exe + QStringLiteral(".chm"), Exe + QStringLiteral(".html"),
                             QDir::cleanPath(GetExeFolder() + QStringLiteral("../share/wendlore/") + ProductId() +
                                             QStringLiteral(".html"))})
        if (QFileInfo(F).isFile()) return F;
    return {};
}

bool OpenHelpFile()
{
    const QString F = HelpFileName();
    if (F.isEmpty()) return false;
    // Where nothing on this desktop opens it, the user is told where the guide is.
    OpenWithDesktop(F, [Url = QUrl::fromLocalFile(F).toString()] { TellLinkNotOpened(Url); });
    // True means only that a help file was found. A desktop that can't open it is reported through
    // the callback, which holds its own copy of the address.
    return true;
}

TDataModuleHelp::TDataModuleHelp(QObject* Parent) : QObject(Parent)
{
    GModule = this;
    pmHelp = new QMenu;
    miHelp = pmHelp->addAction(QString(), this, &TDataModuleHelp::miHelpClick);
    miHelp->setShortcut(QKeySequence::HelpContents);
    miLang = pmHelp->addMenu(QString());
    pmHelp->addSeparator();
    miWriteUs = pmHelp->addAction(QString(), this, &TDataModuleHelp::miWriteUsClick);
    miWebSite = pmHelp->addAction(QString(), this, &TDataModuleHelp::miWebSiteClick);
    miFaceBook = pmHelp->addAction(QString(), this, &TDataModuleHelp::miFaceBookClick);
    pmHelp->addSeparator();
    miCmdParams = pmHelp->addAction(QString());
    miAbout = pmHelp->addAction(QString(), this, &TDataModuleHelp::ShowAbout);
    Retranslate();
    FillLangMenu();
    // Looked up once, so a help file added while the program runs doesn't bring the item back.
    // Disabling the item also silences its HelpContents shortcut.
    const bool HasHelp = !HelpFileName().isEmpty();
    miHelp->setVisible(HasHelp);
    miHelp->setEnabled(HasHelp);
    // Shown for none of this product's ids.
    miFaceBook->setVisible(false);
}

TDataModuleHelp::~TDataModuleHelp()
{
    // The menu was created without a parent, so nothing else frees it. Its actions go with it and
    // so vanish from the menus FillMenu put them in.
    delete pmHelp;
}

void TDataModuleHelp::Retranslate()
{
    miHelp->setText(Translate(QStringLiteral("Help")));
    miLang->setTitle(Translate(QStringLiteral("Language")));
    miWriteUs->setText(Translate(QStringLiteral("Contact Us")));
    miWebSite->setText(Translate(QStringLiteral("Web Site")));
    miFaceBook->setText(Translate(QStringLiteral("Find us on Facebook")));
    miCmdParams->setText(Translate(QStringLiteral("Command Line Params")));
    miAbout->setText(Translate(QStringLiteral("About")));
}

void TDataModuleHelp::FillMenu(QMenu* Target)
{
    // Target gets the same QAction objects, not copies: later changes by Retranslate or setVisible
    // show there too. pmHelp still owns them, so this module must outlive their use.
    Target->addActions(pmHelp->actions());
}

void TDataModuleHelp::FillLangMenu()
{
    // The names in the interface language.
    TGTLanguageList& List = TGTLanguageList::GetLanguageList();
    List.LoadLanguages();
    // Order holds indexes into the list, and the list itself stays unsorted. With the codes de,
    // en, fr, named in that alphabetical order, Order becomes 1, 0, 2.
    QList<int> Order;
    for (int i = 0; i < List.Count(); ++i) Order << i;
    // English first, the rest by name.
    std::stable_sort(Order.begin(), Order.end(), [&List](int A, int B) {
        const bool EA = List.Codes()[A] == QLatin1String("en"), EB = List.Codes()[B] == QLatin1String("en");
        if (EA != EB) return EA;
        return List.Names()[A].compare(List.Names()[B], Qt::CaseInsensitive) < 0;
    });
    miLang->clear();
    // The group is exclusive by default, so checking one language unchecks the one before.
    auto* Group = new QActionGroup(miLang);
    const QString Current = CurrentLanguage().left(2);
    bool Checked = false;
    for (int i : Order) {
        const QString Code = List.Codes()[i];
        // The code is first turned into a language name by "langcode", and that name is the key
        // looked up in "languages".
        QAction* A = miLang->addAction(List.Names()[i] + QStringLiteral(" / ")
                                       + TranslateIn("languages", TranslateIn("langcode", Code)));
        A->setObjectName(QStringLiteral("mi") + Code);
        A->setCheckable(true);
        A->setData(i);
        Group->addAction(A);
        if (Code == Current) {
            A->setChecked(true);
            Checked = true;
        }
        // The handler gets the list index, not the place in the menu: in the example above the
        // first item passes 1, which is "en" in Codes().
        connect(A, &QAction::triggered, this, [this, i] { miLanguageClick(i); });
    }
    // When no code matches the current language the first item is marked, which is English if the
    // list has it. setChecked doesn't emit triggered, so this switches nothing.
    if (!Checked && !miLang->actions().isEmpty()) miLang->actions().first()->setChecked(true);
    miLang->menuAction()->setVisible(miLang->actions().size() > 1);
}

void TDataModuleHelp::miLanguageClick(int Index)
{
    const TGTLanguageList& List = TGTLanguageList::GetLanguageList();
    if (Index < 0 || Index >= List.Count()) return;
    const QString Code = List.Codes()[Index];
    if (Code.compare(CurrentLanguage(), Qt::CaseInsensitive) == 0) return;
    // The switch must come before the rest: Retranslate and FillLangMenu read the language in
    // force, and so do subscribers such as the start card when "language.change" reaches them.
    if (!UseLanguage(Code)) return;
    Retranslate();
    FillLangMenu();
    if (IMessageBusEx* Bus = MessageBus()) Bus->Publish(QStringLiteral("language.change"), QVariant());
}

void TDataModuleHelp::miHelpClick()
{
    OpenHelpFile();
}

QString TDataModuleHelp::WebSiteURL()
{
    // Both site constants end in a slash, so an id "abc" gives a path "/abc/".
    return (OtherBrand() ? kOtherSite : kSite) + ProductId() + QLatin1Char('/');
}

QString TDataModuleHelp::ContactURL()
{
    // The other brand has no contact page here: its menu item opens a mail to the support address
    // with the product id as subject.
    return OtherBrand() ? SocialURL(slEMail) : kContact;
}

QString TDataModuleHelp::SupportAddress()
{
    return OtherBrand() ? kOtherSupport : kSupport;
}

QString TDataModuleHelp::SocialURL(TSocialLink Link)
{
    switch (Link) {
    case slEMail: return QStringLiteral("mailto:") + SupportAddress() + QStringLiteral("?subject=") + ProductId();
    case slFacebook: return kFacebook + ProductId();
    case slTwitter: return kTwitter + ProductId();
    case slYouTube: return kYouTube + ProductId();
    }
    // Reached only by a value outside the enum. Without a default label, compilers can warn when a
    // new link has no case.
    return {};
}

void TDataModuleHelp::miWebSiteClick()
{
    OpenWebLink(WebSiteURL());
}

void TDataModuleHelp::miWriteUsClick()
{
    OpenWebLink(ContactURL());
}

void TDataModuleHelp::miFaceBookClick()
{
    OpenWebLink(SocialURL(slFacebook));
}

void TDataModuleHelp::ShowAbout()
{
    TUniAboutDlg::Execute(nullptr);
    if (QWidget* W = QApplication::activeWindow()) W->raise();
}
