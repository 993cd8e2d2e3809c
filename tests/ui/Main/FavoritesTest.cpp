// The main window's favourites (an archive or one of its folders, kept in
// the desktop settings, opened again from the favourites bar) and the
// status bar's links to the maker.
#include "../UITestEnv.h"

#include "Common/XMLIni.h"
#include "Converter/Mail/OLM/OLMMsg.h"
#include "ui/Main/DesktopHooks.h"
#include "ui/Main/FavoriteItem.h"
#include "ui/Main/OLMMain.h"
#include "tests/ui/UITestSupport.h"
#include "TestPaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// cleanPath folds the two ".." steps as text, so the path compared below with tooltips and saved
// entries carries none of them.
const QString kDemo = QDir::cleanPath(QStringLiteral(WENDLORE_TEST_DATA "/../../samples/demo.olm"));

// The window with its links recorded instead of opened.
class TLinkForm : public TOLMMainForm {
public:
    QStringList Opened;

protected:
    // Being virtual, this takes the place of the window's own opening, so a clicked link starts no
    // mail program or browser and leaves its exact address in Opened, in click order.
    void OpenLink(const QString& URL) override { Opened << URL; }
};

// One settings object serves these helpers and the window. OpenKey moves its current key, so open
// the key again before each use of GetCurrent or SectionDelete.
IXMLIni& Desktop()
{
    return *ProjectData()->DesktopIni();
}

// The "favorite" elements of the settings: "caption|path|folder" each.
QStringList SavedFavorites()
{
    QStringList Out;
    // A section that is not there counts as no favourites, which is how the list reads once the
    // last one is deleted.
    if (!Desktop().OpenKey(QStringLiteral("\\Favorites"), false)) return Out;
    const std::shared_ptr<IXMLNode> Key = Desktop().GetCurrent();
    for (int i = 0; i < Key->Count(); ++i) {
        const std::shared_ptr<IXMLNode> F = Key->GetNode(i);
        // Both separators are written even when a value is empty: a whole archive gives
        // "demo.olm|<path>|", with nothing after the last bar.
        Out << F->GetValues(QStringLiteral("caption")) + QLatin1Char('|') + F->GetValues(QStringLiteral("path")) + QLatin1Char('|')
                   + F->GetValues(QStringLiteral("folder"));
    }
    return Out;
}

void ClearFavorites()
{
    // SectionDelete takes no name and works on the key just opened, so it must not run when
    // OpenKey fails.
    if (Desktop().OpenKey(QStringLiteral("\\Favorites"), false)) Desktop().SectionDelete();
    Desktop().Flush();
}

// Each test starts and ends with no saved favourites, since the settings outlive a window. NewForm
// stands for a program restart: only what the settings hold reaches the next window.
class FavoritesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureUIEnvironment();
        // Before NewForm, because a new window fills its bar from the settings.
        ClearFavorites();
        DesktopHooks().ShowMessage = [this](const QString& Text, TMsgDlgType) { Messages << Text; };
        NewForm();
    }
    void TearDown() override
    {
        // The window goes first, so that nothing it might still save outlasts the clearing; the
        // hook goes last, as it points into this fixture.
        Form.reset();
        ClearFavorites();
        DesktopHooks().ShowMessage = nullptr;
    }
    void NewForm()
    {
        // Without this reset, make_unique would build the new window while the old one still
        // lives, which is no restart.
        Form.reset();
        Form = std::make_unique<TLinkForm>();
        Form->resize(1000, 600);
        Form->show();
        ProcessPendingEvents();
    }
    QTreeWidgetItem* Find(const QString& Caption)
    {
        // The first match in tree order wins, so a caption used twice gives the upper node.
        for (QTreeWidgetItemIterator It(Form->Tree()); *It; ++It)
            if ((*It)->text(0) == Caption) return *It;
        return nullptr;
    }
    QStringList Captions()
    {
        QStringList Out;
        for (TFavoriteItem* F : Form->Favorites()) Out << F->text();
        return Out;
    }
    QStringList Shortcuts()
    {
        QStringList Out;
        for (TFavoriteItem* F : Form->Favorites()) Out << F->shortcut().toString();
        return Out;
    }
    // isVisibleTo asks about the bar's own state relative to the window, whether or not the window
    // itself is on screen.
    bool BarShown() { return Form->FavoritesBar()->isVisibleTo(Form.get()); }
    void Delete(TFavoriteItem* Item)
    {
        // Relies on "Delete" being the first action of the menu; an empty menu would give a null
        // action here. The list shifts afterwards, so callers fetch their next item anew.
        Form->FavoriteMenu(Item)->actions().value(0)->trigger();
        ProcessPendingEvents();
    }
    QStringList Messages;
    std::unique_ptr<TLinkForm> Form;
};

TEST_F(FavoritesTest, FoldersAndArchivesAreKeptOpenedAgainAndDeleted)
{
    const QString Archive = QFileInfo(kDemo).absoluteFilePath();
    EXPECT_TRUE(Form->Favorites().isEmpty());
    EXPECT_FALSE(BarShown());

    // A folder, then the same folder again, then the whole archive.
    Form->OpenArchive(kDemo);
    Form->Tree()->setCurrentItem(Find(QStringLiteral("Inbox")));
    Form->AddFavoriteClick();
    Form->AddFavoriteClick();
    Form->Tree()->setCurrentItem(Find(QStringLiteral("demo.olm")));
    Form->AddFavoriteClick();
    // Three clicks, two favourites: adding the same folder twice keeps one entry.
    EXPECT_EQ(Captions(), (QStringList{"Inbox (demo.olm)", "demo.olm"}));
    EXPECT_EQ(Shortcuts(), (QStringList{"Alt+1", "Alt+2"}));
    EXPECT_EQ(Form->Favorites().value(0)->toolTip(), Archive);
    EXPECT_TRUE(BarShown());
    const QString InboxPath = TOLMMainForm::NodeFolder(Find(QStringLiteral("Inbox")))->Path();
    EXPECT_EQ(SavedFavorites(), (QStringList{"Inbox (demo.olm)|" + Archive + "|" + InboxPath, "demo.olm|" + Archive + "|"}));

    // With the archive open, a favourite shows its folder at once.
    Form->Tree()->setCurrentItem(Find(QStringLiteral("Sent Items")));
    Form->Favorites().value(0)->trigger();
    ASSERT_TRUE(Form->Tree()->currentItem());
    EXPECT_EQ(Form->Tree()->currentItem()->text(0), QStringLiteral("Inbox"));
    // Still one root: the archive already open was used, not opened a second time.
    EXPECT_EQ(Form->Tree()->topLevelItemCount(), 1);

    // After a restart the favourites are there, and one opens its archive again.
    NewForm();
    EXPECT_EQ(Captions(), (QStringList{"Inbox (demo.olm)", "demo.olm"}));
    EXPECT_TRUE(BarShown());
    // Counted before the click, so the check below holds whatever the new window starts with.
    const int Roots = Form->Tree()->topLevelItemCount();
    Form->Favorites().value(0)->trigger();
    // The archive now opens in the background and needs the event loop to finish. The 20-second
    // limit turns a hang into a failed check.
    QElapsedTimer Wait;
    Wait.start();
    while (Form->OpeningCount() > 0 && Wait.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(Form->Tree()->topLevelItemCount(), Roots + 1);
    ASSERT_TRUE(Form->Tree()->currentItem());
    EXPECT_EQ(Form->Tree()->currentItem()->text(0), QStringLiteral("Inbox"));
    EXPECT_EQ(Form->Pages()->currentIndex(), 0);
    SaveShot(Form.get(), QStringLiteral("favourites"));

    // "Delete" takes a favourite off the bar and out of the settings.
    Delete(Form->Favorites().value(0));
    EXPECT_EQ(Captions(), QStringList{"demo.olm"});
    // Shortcuts follow the position, not the favourite: "demo.olm" had Alt+2 and moves up to
    // Alt+1.
    EXPECT_EQ(Shortcuts(), QStringList{"Alt+1"});
    EXPECT_EQ(SavedFavorites(), QStringList{"demo.olm|" + Archive + "|"});
    Delete(Form->Favorites().value(0));
    EXPECT_TRUE(Form->Favorites().isEmpty());
    EXPECT_FALSE(BarShown());
    EXPECT_TRUE(SavedFavorites().isEmpty());
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(QLatin1Char('\n')).toStdString();
}

TEST_F(FavoritesTest, TheFirstNineHaveShortcuts)
{
    // SetUp removed the section, so true is passed to create it.
    ASSERT_TRUE(Desktop().OpenKey(QStringLiteral("\\Favorites"), true));
    const std::shared_ptr<IXMLNode> Key = Desktop().GetCurrent();
    // Eleven entries, two more than there are shortcuts; without a "folder" value each stands for
    // a whole archive.
    for (int i = 1; i <= 11; ++i) {
        const std::shared_ptr<IXMLNode> F = Key->Add(QStringLiteral("favorite"));
        F->SetValues(QStringLiteral("caption"), QStringLiteral("F%1").arg(i));
        F->SetValues(QStringLiteral("path"), QStringLiteral("/nonexistent/f%1.olm").arg(i));
    }
    NewForm();
    QStringList Expected;
    for (int i = 1; i <= 9; ++i) Expected << QStringLiteral("Alt+%1").arg(i);
    // Nine shortcuts and two empty ones, for F10 and F11.
    EXPECT_EQ(Shortcuts(), Expected + QStringList({"", ""}));
    // Deleting the first moves every shortcut one favourite on.
    Delete(Form->Favorites().value(0));
    EXPECT_EQ(Captions().value(0), QStringLiteral("F2"));
    // Ten are left, F2 to F11: F10 gains Alt+9 and only F11 has none.
    EXPECT_EQ(Shortcuts(), Expected + QStringList{""});

    // A favourite whose archive is gone says so; the tree stays as it was.
    const int Roots = Form->Tree()->topLevelItemCount();
    // This is F2 now, whose path does not exist.
    Form->Favorites().value(0)->trigger();
    QElapsedTimer Wait;
    Wait.start();
    while (Form->OpeningCount() > 0 && Wait.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(Form->Tree()->topLevelItemCount(), Roots);
    EXPECT_EQ(Messages.size(), 1);
}

TEST_F(FavoritesTest, StatusBarLinksOpenTheMakersAddresses)
{
    const QLabel* Caption = nullptr;
    for (const QLabel* L : Form->statusBar()->findChildren<QLabel*>())
        if (L->text().startsWith(QLatin1String("Contact us"))) Caption = L;
    ASSERT_TRUE(Caption);
    EXPECT_EQ(Caption->text(), QStringLiteral("Contact us  "));
    QStringList Texts;
    for (QToolButton* B : Form->StatusLinks()) {
        Texts << B->text();
        EXPECT_TRUE(B->isVisibleTo(Form.get()));
        B->click();
    }
    EXPECT_EQ(Texts, (QStringList{"E-mail", "Facebook", "Twitter", "YouTube"}));
    // An ASSERT, since the lines below index the list up to 3.
    ASSERT_EQ(Form->Opened.size(), 4);
    EXPECT_EQ(Form->Opened[0], QStringLiteral("mailto:support@vantreck.example?subject=") + ProductId());
    // Starts at 1 because entry 0 is the mail address, checked above.
    for (int i = 1; i < 4; ++i) {
        EXPECT_TRUE(Form->Opened[i].startsWith(QLatin1String("https://"))) << Form->Opened[i].toStdString();
        EXPECT_TRUE(Form->Opened[i].endsWith(ProductId())) << Form->Opened[i].toStdString();
    }
}

} // namespace
