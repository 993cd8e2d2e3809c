// Archives given as sources: which files count as archives, what comes out
// of them, and that no member leaves its folder.
#include "Common/FileList.h"
#include "Converter/Core/ConvCmdKeys.h"
#include "Converter/Core/UnpackFiles.h"
#include "tests/Core/CoreFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Writes archives with Python's own modules (zipfile, gzip): none of our code.
void Python(const QString& Script)
{
    QProcess P;
    P.setProcessChannelMode(QProcess::MergedChannels);
    P.start(QStringLiteral("python3"), {QStringLiteral("-c"), Script});
    ASSERT_TRUE(P.waitForFinished(60000));
    ASSERT_EQ(P.exitCode(), 0) << P.readAll().toStdString();
}

// Keys whose product reads text files.
class TTextKeys : public TConverterCommandKeys {
public:
    using TConverterCommandKeys::TConverterCommandKeys;
    QString GetFilterText() const override { return QStringLiteral("txt"); }
};

class UnpackFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Python(QStringLiteral("import zipfile, gzip\n"
                              "d = '%1/'\n"
                              "with zipfile.ZipFile(d + 'one.zip', 'w') as z: z.writestr('a.txt', 'alpha')\n"
                              "with zipfile.ZipFile(d + 'one.pack', 'w') as z: z.writestr('b.txt', 'beta')\n"
                              "with zipfile.ZipFile(d + 'two.pack', 'w') as z:\n"
                              "    z.writestr('c.txt', 'c'); z.writestr('d.txt', 'd')\n"
                              "with zipfile.ZipFile(d + 'evil.zip', 'w') as z:\n"
                              "    z.writestr('../../escaped.txt', 'no'); z.writestr('/abs.txt', 'abs'); z.writestr('keep.txt', 'k');"
                              " z.writestr('skip.bin', 's')\n"
                              "with gzip.open(d + 'notes.txt.gz', 'wb') as g: g.write(b'gamma')\n"
                              "open(d + 'plain.txt', 'w').write('plain')\n")
                   .arg(Dir.path()));
    }
    QString F(const char* Name) const { return Dir.filePath(QString::fromLatin1(Name)); }
    QTemporaryDir Dir;
};

} // namespace

TEST_F(UnpackFilesTest, WhatCountsAsAnArchive)
{
    const std::pair<const char*, bool> Cases[] = {
        {"one.zip", true},       // by extension
        {"notes.txt.gz", true},  // by extension
        {"one.pack", true},      // a ZIP of one member, whatever its name
        {"two.pack", false},     // a ZIP of many members (as an OLM archive is)
        {"plain.txt", false},
        {"missing.pack", false},
    };
    for (const auto& [Name, Archive] : Cases) EXPECT_EQ(IsArchiveFile(F(Name)), Archive) << Name;
}

TEST_F(UnpackFilesTest, SourcesAreUnpackedIntoTheListAndGoWithIt)
{
    QString Folder;
    {
        TTestProperties Options;
        TTextKeys Keys(&Options);
        TFileList& List = Keys.GetList();
        Keys.CreateFileList(F("one.zip"));
        Keys.CreateFileList(F("notes.txt.gz"));
        Keys.AddFileToList(F("one.pack"));
        ASSERT_EQ(List.Count(), 3);
        EXPECT_EQ(QFileInfo(List.GetPath(0)).fileName(), QStringLiteral("a.txt")) << List.GetPath(0).toStdString();
        EXPECT_EQ(ReadAll(List.GetPath(0)), "alpha");
        // A packed single file keeps its name without the packing's extension.
        EXPECT_EQ(QFileInfo(List.GetPath(1)).fileName(), QStringLiteral("notes.txt"));
        EXPECT_EQ(ReadAll(List.GetPath(1)), "gamma");
        EXPECT_EQ(ReadAll(List.GetPath(2)), "beta");
        Folder = QFileInfo(List.GetPath(0)).absolutePath();
        EXPECT_FALSE(Folder.startsWith(Dir.path()));
    }
    EXPECT_FALSE(QFileInfo::exists(Folder));
}

TEST_F(UnpackFilesTest, MembersStayInTheirFolderAndOnlyTheProductsFilesCount)
{
    QTemporaryDir Out;
    const QString Folder = Out.filePath(QStringLiteral("x"));
    const QStringList Files = UnpackArchive(F("evil.zip"), Folder, {QStringLiteral("txt")});
    EXPECT_EQ(Files, (QStringList{Folder + QStringLiteral("/abs.txt"), Folder + QStringLiteral("/keep.txt")}));
    EXPECT_FALSE(QFileInfo::exists(Out.filePath(QStringLiteral("escaped.txt"))));
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath(QStringLiteral("escaped.txt"))));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/abs.txt")) && ReadAll(QStringLiteral("/abs.txt")) == "abs");
    // Not a product file: unpacked, not listed.
    EXPECT_TRUE(QFileInfo::exists(Folder + QStringLiteral("/skip.bin")));
    // A damaged archive is an error of its own.
    WriteAll(F("broken.zip"), "PK\x03\x04 not really");
    EXPECT_THROW(UnpackArchive(F("broken.zip"), Out.filePath(QStringLiteral("y")), {}), EUnpackError);
}
