// The file-list frame: checked folders enumerated into a conversion's file
// list (subfolders first, natural order, each folder once, ignored
// extensions left out), the focused file alone, restoring the last
// selection, and typing in the list starting a search.
#include "../UITestEnv.h"

#include "Common/FileList.h"
#include "Common/TxmlNode.h"
#include "ui/Browse/frListBrowse.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

class ListBrowseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureUIEnvironment();
        FileStoreClass() = [](const QString& Name) -> std::unique_ptr<TBrowseStore> { return TBrowseStore::Create<TFileStore>(Name); };
        ASSERT_TRUE(Dir.isValid());
        for (const char* F : {"A/x.txt", "A/y.TMP", "A/B10/c.txt", "A/B2/d.txt", "A/B2/e.txt", "top.txt"}) {
            const QString Path = Dir.filePath(QString::fromLatin1(F));
            QDir().mkpath(QFileInfo(Path).path());
            QFile File(Path);
            ASSERT_TRUE(File.open(QIODevice::WriteOnly));
            File.write("x");
        }
        Frame = std::make_unique<TListBrowseFrame>();
        Frame->Init(nullptr);
        Frame->SetIncludeSubfolders(true);
        Frame->ActiveChanged(true);
        Frame->FolderChanged(Dir.path());
    }
    PFileViewData Node(const QString& Name)
    {
        for (PFileViewData N : Frame->View()->Nodes())
            if (N->RecNo > 0 && Frame->Store()->DisplayText(N->RecNo, QStringLiteral("FileName")) == Name) return N;
        return nullptr;
    }
    QStringList Names(TFileList& List)
    {
        QStringList Out;
        for (int i = 0; i < List.Count(); ++i) Out << List.GetPath(i).mid(Dir.path().size() + 1);
        return Out;
    }
    QTemporaryDir Dir;
    std::unique_ptr<TListBrowseFrame> Frame;
};

TEST_F(ListBrowseTest, CheckedFolderGivesSubfoldersFirstInNaturalOrder)
{
    TxmlNode Filter(QStringLiteral("filter"));
    TxmlNode* Item = Filter.Add(QStringLiteral("item"));
    Item->SetValues(QStringLiteral("options"), QStringLiteral("ignore"));
    Item->SetValues(QStringLiteral("ext"), QStringLiteral("tmp"));
    Frame->DefinitionFilter = &Filter;
    ASSERT_TRUE(Node(QStringLiteral("A")));
    Frame->View()->SetCheckState(Node(QStringLiteral("A")), Qt::Checked);
    Frame->View()->SetCheckState(Node(QStringLiteral("top.txt")), Qt::Checked);
    TFileList List;
    Frame->PopulateList(List);
    EXPECT_EQ(Names(List), (QStringList{"A/B2/d.txt", "A/B2/e.txt", "A/B10/c.txt", "A/x.txt", "top.txt"}));
    EXPECT_EQ(List.BasePath(), Dir.path() + QLatin1Char('/'));
    // The list view itself still shows the ignored file of a folder it lists.
    Frame->FolderChanged(Dir.filePath(QStringLiteral("A")));
    EXPECT_TRUE(Node(QStringLiteral("y.TMP")));
    // "Restore last selection" belongs to the folder of the last conversion.
    EXPECT_FALSE(Frame->miRestoreLast->isEnabled());
    Frame->FolderChanged(Dir.path());
    EXPECT_TRUE(Frame->miRestoreLast->isEnabled());
    Frame->RestoreLastSelection();
    EXPECT_EQ(Node(QStringLiteral("A"))->Check, Qt::Checked);
    EXPECT_EQ(Node(QStringLiteral("top.txt"))->Check, Qt::Checked);
}

TEST_F(ListBrowseTest, FocusedFileAloneWhenNothingIsChecked)
{
    Frame->View()->SetFocusedNode(Node(QStringLiteral("top.txt")));
    TFileList List;
    Frame->PopulateList(List);
    ASSERT_EQ(Names(List), QStringList{"top.txt"});
    EXPECT_EQ(qintptr(List.GetInfo(0, QStringLiteral("recno"))), Node(QStringLiteral("top.txt"))->RecNo);
}

TEST_F(ListBrowseTest, TypingInTheListStartsASearch)
{
    Frame->show();
    Frame->View()->setFocus();
    QTest::keyClick(Frame->View(), Qt::Key_5);
    EXPECT_EQ(Frame->SearchBox()->text(), QStringLiteral("5"));
    Frame->SearchBox()->clear();
    QTest::keyClick(Frame->View(), Qt::Key_Space);
    EXPECT_EQ(Frame->SearchBox()->text(), QString());
    Frame->SearchBox()->setText(QStringLiteral("TOP"));
    Frame->Refilter();
    int Shown = 0;
    for (PFileViewData N : Frame->View()->Nodes()) Shown += N->Hidden ? 0 : 1;
    EXPECT_EQ(Shown, 1);
}

} // namespace
