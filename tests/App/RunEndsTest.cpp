// How runs that can't do their work end, and what their logs say: a
// workbook the disk does not take, a combined workbook named without an
// extension, a run refused before it began, a combined document or a pack
// archive the disk does not take. The program itself is run, as a script runs it.
#include "RunScripted.h"
#include "TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

const QString kBasic = QStringLiteral(WENDLORE_OLM_FIXTURES "/basic.olm");
const QString kReal = QStringLiteral(WENDLORE_OLM_FIXTURES "/real.olm");

QString ReadText(const QString& FileName)
{
    QFile F(FileName);
    return F.open(QIODevice::ReadOnly) ? QString::fromUtf8(F.readAll()) : QString();
}

// The run made on a disk of Kilobytes kilobytes mounted over Folder (a
// private mount namespace): what a full disk does to it.
TScriptedRun OnSmallDisk(const QString& Folder, int Kilobytes)
{
    TScriptedRun How;
    How.Through = {QStringLiteral("unshare"), QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
                   QStringLiteral("mount -t tmpfs -o size=%1k tmpfs \"$0\" && exec \"$@\"").arg(Kilobytes), Folder};
    return How;
}

} // namespace

// A plain XLS run whose workbooks the disk does not take ends there, as
// every other type does: state 4, the system's reason, the entry it
// happened at skipped with it and the rest cancelled (it went on, state 8).
TEST(RunEnds, AWorkbookTheDiskDoesNotTakeEndsTheRun)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Out = Dir.filePath(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(Out));
    const QString Xml = Dir.filePath(QStringLiteral("run.xml"));
    QString Printed;
    const int Code = RunScripted({QStringLiteral("root"), Out + QStringLiteral("/"), QStringLiteral("-olm"), kReal,
                                  QStringLiteral("-c"), QStringLiteral("XLS"), QStringLiteral("-xmllog"), Xml},
                                 Dir.path(), Printed, nullptr, OnSmallDisk(Out, 40));
    EXPECT_EQ(Code, 4) << Printed.toStdString();
    EXPECT_TRUE(Printed.contains(QLatin1String("No space left on device"))) << Printed.toStdString();
    const QString Log = ReadText(Xml);
    EXPECT_TRUE(Log.contains(QRegularExpression(QStringLiteral("result=\"skip\"[^>]* reason=\"Cannot write file [^\"]*\\.xlsx&quot;\\. No space left on device\""))))
        << Log.toStdString();
    EXPECT_TRUE(Log.contains(QLatin1String("not converted: an error ended the run"))) << Log.toStdString();
}

// A workbook is written in the temporary folder first: when that disk is
// the full one, the error names the file there, not the destination (whose
// disk has room); a combined one is not written.
TEST(RunEnds, AWorkbookTheTemporaryFolderDoesNotTakeIsNamedThere)
{
    for (const bool Combine : {false, true}) {
        SCOPED_TRACE(Combine ? "combined" : "plain");
        QTemporaryDir Dir;
        ASSERT_TRUE(Dir.isValid());
        const QString Temp = Dir.filePath(QStringLiteral("temp")), Out = Dir.filePath(QStringLiteral("out"));
        ASSERT_TRUE(QDir().mkpath(Temp));
        TScriptedRun How = OnSmallDisk(Temp, 8);
        How.Environment << QStringLiteral("TMPDIR=") + Temp;
        QString Printed;
        QStringList Args{QStringLiteral("root"), Combine ? Out + QStringLiteral("/all.xlsx") : Out + QLatin1Char('/'),
                         QStringLiteral("-olm"), kReal, QStringLiteral("-c"), QStringLiteral("XLS")};
        if (Combine) Args << QStringLiteral("-combine");
        const int Code = RunScripted(Args, Dir.path(), Printed, nullptr, How);
        EXPECT_EQ(Code, 4) << Printed.toStdString();
        const QRegularExpressionMatch Named =
            QRegularExpression(QStringLiteral("Cannot write file \"([^\"]*)\"\\. No space left on device")).match(Printed);
        ASSERT_TRUE(Named.hasMatch()) << Printed.toStdString();
        EXPECT_TRUE(Named.captured(1).startsWith(Temp + QLatin1Char('/'))) << Printed.toStdString();
        if (Combine) EXPECT_FALSE(QFileInfo::exists(Out + QStringLiteral("/all.xlsx")));
    }
}

// A combined workbook named without an extension gets the type's, and the
// logs name the file on disk ("all." was written, "all" named).
TEST(RunEnds, ACombinedWorkbookNamedWithoutAnExtensionGetsIt)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString All = Dir.filePath(QStringLiteral("out/all"));
    const QString Xml = Dir.filePath(QStringLiteral("run.xml")), Text = Dir.filePath(QStringLiteral("run.log"));
    QString Printed;
    RunScripted({QStringLiteral("root"), All, QStringLiteral("-olm"), kBasic, QStringLiteral("-c"), QStringLiteral("XLS"),
                 QStringLiteral("-combine"), QStringLiteral("-xmllog"), Xml, QStringLiteral("-log"), Text},
                Dir.path(), Printed);
    EXPECT_EQ(QDir(Dir.filePath(QStringLiteral("out"))).entryList(QDir::Files), QStringList{QStringLiteral("all.xlsx")})
        << Printed.toStdString();
    EXPECT_TRUE(ReadText(Xml).contains(QStringLiteral("<file path=\"%1.xlsx\" />").arg(All))) << ReadText(Xml).toStdString();
    for (const QString& Named : {QStringLiteral("\"%1\"").arg(All), QStringLiteral("\"%1.\"").arg(All)})
        EXPECT_FALSE(ReadText(Text).contains(Named)) << ReadText(Text).toStdString();
}

// Every refusal of the command line, whatever the order of its keys,
// writes the log of what it did (an empty "files" element, or what it read
// of a damaged archive) in place of an earlier run's log: a script reading
// the log after a failed run read the earlier run's successes. Such a run
// may have ended before its log's name was weighed against the files it
// reads and writes: another file of the log's name (a document, an XML
// file whose root is not the log's) stays as it was, byte for byte.
TEST(RunEnds, ARefusedRunWritesTheLogOfWhatItDid)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Zero = Dir.filePath(QStringLiteral("zero.olm"));
    ASSERT_TRUE(QFile(Zero).open(QIODevice::WriteOnly));
    // A file where a log's folder would have to be made.
    const QString Plain = Dir.filePath(QStringLiteral("plain.txt"));
    ASSERT_TRUE(QFile(Plain).open(QIODevice::WriteOnly));
    const QString Archive = Dir.filePath(QStringLiteral("a.olm"));
    ASSERT_TRUE(QFile::copy(kBasic, Archive));
    const QString Truncated = QStringLiteral(WENDLORE_OLM_FIXTURES "/truncated.olm");
    const QString Xml = Dir.filePath(QStringLiteral("run.xml"));
    // "LOG" stands for "-xmllog" and the log's name; they come last where
    // it is not given.
    const QString Log = QStringLiteral("LOG");
    const struct {
        const char* Why;
        QStringList Args;
        int Code;
        // What standard error tells of the refusal.
        QString Told;
        // The entries of what was read of a damaged archive.
        int Read = 0;
        // The log's name, where it is not run.xml.
        QString Name = QString();
    } Cases[] = {
        {"a missing archive", {QStringLiteral("-olm"), QStringLiteral("missing.olm"), QStringLiteral("-c"), QStringLiteral("PDF")}, 4,
         QStringLiteral("Error: File \"missing.olm\" not found")},
        {"an archive of 0 bytes", {QStringLiteral("-olm"), Zero, QStringLiteral("-c"), QStringLiteral("EML")}, 3,
         QStringLiteral("is empty (0 bytes)")},
        {"a damaged archive with nothing to convert", {QStringLiteral("-olm"), Truncated, QStringLiteral("-c"), QStringLiteral("EML")}, 3,
         QStringLiteral("holds nothing to convert"), 2},
        {"two archives", {QStringLiteral("-olm"), kBasic, QStringLiteral("-olm"), kBasic, QStringLiteral("-c"), QStringLiteral("EML")}, 4,
         QStringLiteral("Error: The key \"-olm\" is given 2 times")},
        {"no archive", {QStringLiteral("-c"), QStringLiteral("EML")}, 4, QStringLiteral("Error: No archive given")},
        {"a type there is none of", {QStringLiteral("-olm"), kBasic, QStringLiteral("-c"), QStringLiteral("NOSUCH")}, 4,
         QStringLiteral("Error: Invalid convert method: NOSUCH")},
        {"a wizard of a type there is none of", {QStringLiteral("-olm"), kBasic, QStringLiteral("-wizard"), QStringLiteral("NOSUCH")}, 4,
         QStringLiteral("Error: Invalid convert method: NOSUCH")},
        {"a wizard of a type that has none", {QStringLiteral("-olm"), kBasic, QStringLiteral("-wizard"), QStringLiteral("XLS")}, 4,
         QStringLiteral("Error: The wizard does not convert to XLS: it converts to EML, VCard, DOC,")},
        {"a wizard of a type that has none, after the log", {Log, QStringLiteral("-olm"), kBasic, QStringLiteral("-wizard"),
                                                              QStringLiteral("EMF")},
         4, QStringLiteral("Error: The wizard does not convert to EMF: it converts to EML, VCard, DOC,")},
        {"EML combined", {QStringLiteral("-olm"), kBasic, QStringLiteral("-c"), QStringLiteral("EML"), QStringLiteral("-combine")}, 4,
         QStringLiteral("EML files can not be combined")},
        {"a word that is no key, before the log", {QStringLiteral("-olm"), kBasic, QStringLiteral("-c"), QStringLiteral("EML"),
                                                   QStringLiteral("-bogus"), Log},
         4, QStringLiteral("Error: Unknown param -bogus")},
        {"a word that is no key, after the log", {Log, QStringLiteral("-olm"), kBasic, QStringLiteral("-c"), QStringLiteral("EML"),
                                                  QStringLiteral("-bogus")},
         4, QStringLiteral("Error: Unknown param -bogus")},
        {"a pack archive without a name", {QStringLiteral("-olm"), kBasic, QStringLiteral("-c"), QStringLiteral("EML"), Log,
                                           QStringLiteral("-pack")},
         4, QStringLiteral("Error: invalid value \"\" for key pack")},
        {"a text log without a name", {QStringLiteral("-olm"), kBasic, QStringLiteral("-c"), QStringLiteral("EML"), Log,
                                       QStringLiteral("-log")},
         4, QStringLiteral("Error: invalid value \"\" for key log")},
        {"a wizard without a type", {QStringLiteral("-olm"), kBasic, Log, QStringLiteral("-wizard")}, 4,
         QStringLiteral("Error: invalid value \"\" for key wizard")},
        {"an archive without a name", {QStringLiteral("-c"), QStringLiteral("EML"), Log, QStringLiteral("-olm")}, 4,
         QStringLiteral("Error: invalid value \"\" for key olm")},
        {"a convert type without a value", {QStringLiteral("-olm"), kBasic, Log, QStringLiteral("-c")}, 4,
         QStringLiteral("Error: invalid value \"\" for key c")},
        {"a sort order there is none of", {QStringLiteral("-olm"), kBasic, QStringLiteral("-c"), QStringLiteral("EML"),
                                           QStringLiteral("-sort"), QStringLiteral("bogus")},
         4, QStringLiteral("Error: invalid value \"bogus\" for key sort")},
        {"a verbosity there is none of", {QStringLiteral("-olm"), kBasic, QStringLiteral("-c"), QStringLiteral("EML"),
                                          QStringLiteral("-verbosity"), QStringLiteral("bogus")},
         4, QStringLiteral("Error: invalid value \"bogus\" for key verbosity")},
        {"a negative count", {QStringLiteral("-olm"), kBasic, QStringLiteral("-c"), QStringLiteral("EML"), QStringLiteral("-threads"),
                              QStringLiteral("-1")},
         4, QStringLiteral("Error: invalid value \"-1\" for key threads")},
        {"a language there is none of", {QStringLiteral("-olm"), kBasic, QStringLiteral("-c"), QStringLiteral("EML"),
                                         QStringLiteral("-lang"), QStringLiteral("xx")},
         4, QStringLiteral("Error: invalid value \"xx\" for key lang")},
        {"an extension with a folder", {QStringLiteral("-olm"), kBasic, QStringLiteral("-c"), QStringLiteral("EML"),
                                        QStringLiteral("-ext"), QStringLiteral("../x")},
         4, QStringLiteral("Error: invalid value \"../x\" for key ext")},
        {"a missing option file", {QStringLiteral("-olm"), kBasic, QStringLiteral("-c"), QStringLiteral("EML"),
                                   QStringLiteral("-optionfile"), QStringLiteral("missing.txt")},
         4, QStringLiteral("Error: Can not open file ")},
        {"a text log in a folder that can't be made", {QStringLiteral("-olm"), kBasic, QStringLiteral("-c"), QStringLiteral("EML"),
                                                       QStringLiteral("-log"), Plain + QStringLiteral("/logs/run.log"), Log},
         4, QStringLiteral("Error: Cannot create folder \"%1/logs\"").arg(Plain)},
        {"the XML log in a folder that can't be made", {QStringLiteral("-olm"), kBasic, QStringLiteral("-c"), QStringLiteral("EML")}, 4,
         QStringLiteral("Error: Cannot create folder \"%1\"").arg(Plain), 0, Plain + QStringLiteral("/run.xml")},
        {"a pack archive over the archive", {QStringLiteral("-olm"), Archive, QStringLiteral("-c"), QStringLiteral("EML"),
                                             QStringLiteral("-pack"), Archive},
         4, QStringLiteral("Error: Can not pack the outputs into a file the run converts")},
        {"a wizard without a display", {QStringLiteral("-olm"), kBasic, QStringLiteral("-wizard"), QStringLiteral("EML")}, 4,
         QStringLiteral("Error: The wizard needs a display")},
    };
    const QByteArray Earlier = "<?xml version=\"1.0\"?>\n<files><file path=\"root\\Inbox\\0\" result=\"success\"/></files>\n";
    // An earlier log of a combined run, with all that may stand before its
    // root: a byte order mark, a comment, a document type.
    const QByteArray Dressed = "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- earlier -->\n<!DOCTYPE combine>\n"
                               "<combine><source><file path=\"root\\Inbox\\0\" result=\"success\"/></source></combine>\n";
    // Files that are no log: a document, and XML ones (a picture, settings).
    const QByteArray Other = "%PDF-1.4\n%earlier document\n";
    const QByteArray Svg = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1\" height=\"1\"/>\n";
    const QByteArray Settings = "<?xml version=\"1.0\"?>\n<Desktop>\n  <Properties DestinationFolder=\"/tmp/x\" ConvertType=\"PDF\"/>\n"
                                "</Desktop>\n";
    const QList<QByteArray> NoLogs{Other, Svg, Settings};
    TScriptedRun How;
    How.WorkingDirectory = Dir.path();
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Why);
        const QString Name = C.Name.isEmpty() ? Xml : C.Name;
        QStringList Args{QStringLiteral("root"), Dir.filePath(QStringLiteral("out/"))};
        for (const QString& A : C.Args) Args << (A == Log ? QStringList{QStringLiteral("-xmllog"), Name} : QStringList{A});
        if (!C.Args.contains(Log)) Args << QStringLiteral("-xmllog") << Name;
        // No file of the log's name, earlier logs, files that are no log.
        for (const QByteArray& Before : {QByteArray(), Earlier, Dressed, Other, Svg, Settings}) {
            SCOPED_TRACE(Before.left(40).constData());
            QFile::remove(Name);
            if (!Before.isEmpty()) {
                QFile F(Name);
                // A log in a folder that can't be made has no file before it.
                if (!F.open(QIODevice::WriteOnly)) continue;
                F.write(Before);
            }
            QString Printed, Told;
            EXPECT_EQ(RunScripted(Args, Dir.path(), Printed, &Told, How), C.Code) << Told.toStdString();
            EXPECT_TRUE(Told.contains(C.Told)) << Told.toStdString();
            if (NoLogs.contains(Before)) {
                EXPECT_EQ(ReadText(Name).toUtf8(), Before);
                continue;
            }
            QFile Written(Name);
            if (!QFileInfo(QFileInfo(Name).path()).isDir()) {
                EXPECT_FALSE(Written.exists());
                continue;
            }
            if (!Written.open(QIODevice::ReadOnly)) {
                ADD_FAILURE() << "no XML log";
                continue;
            }
            QXmlStreamReader Strict(&Written);
            QStringList Elements;
            while (!Strict.atEnd())
                if (Strict.readNext() == QXmlStreamReader::StartElement) Elements << Strict.name().toString();
            EXPECT_FALSE(Strict.hasError()) << Strict.errorString().toStdString();
            EXPECT_EQ(Elements, QStringList{QStringLiteral("files")} + QStringList(C.Read, QStringLiteral("file")));
            EXPECT_FALSE(ReadText(Name).contains(QLatin1String("result=\"success\""))) << ReadText(Name).toStdString();
        }
    }
    // A run that ended before its log's name was weighed against its files
    // replaces an earlier log only, never another file the log was named
    // after (an earlier combined document).
    const QString Doc = Dir.filePath(QStringLiteral("all.pdf"));
    const QByteArray Pdf = "%PDF-1.4\n%earlier document\n";
    QFile F(Doc);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Pdf);
    F.close();
    QString Printed;
    EXPECT_EQ(RunScripted({QStringLiteral("root"), Doc, QStringLiteral("-olm"), QStringLiteral("missing.olm"), QStringLiteral("-c"),
                           QStringLiteral("PDF"), QStringLiteral("-combine"), QStringLiteral("-xmllog"), Doc},
                          Dir.path(), Printed),
              4)
        << Printed.toStdString();
    EXPECT_EQ(ReadText(Doc).toUtf8(), Pdf);
}

// A combined document the disk does not take: the error's details name what
// the combine was writing (a file of the program's private folder) as the
// source and the document as the destination (they were the wrong way
// round), once.
TEST(RunEnds, ACombineErrorNamesItsDocumentAsTheDestination)
{
    // PDF fails as the document is written; HTML and TEXT as an entry is
    // joined into it (its part is a private file of the run, not a
    // destination).
    for (const char* Type : {"PDF", "HTML", "TEXT"}) {
        SCOPED_TRACE(Type);
        // Enough text to fill the disk as the entries are joined.
        const QString Archive = QLatin1String(Type) == QLatin1String("PDF") ? kBasic : QStringLiteral(WENDLORE_OLM_FIXTURES "/bulk.olm");
        QTemporaryDir Dir;
        ASSERT_TRUE(Dir.isValid());
        const QString Out = Dir.filePath(QStringLiteral("small"));
        ASSERT_TRUE(QDir().mkpath(Out));
        const QString Doc = Out + QStringLiteral("/all.") + QString::fromLatin1(Type).toLower(),
                      Text = Dir.filePath(QStringLiteral("run.log"));
        QString Printed;
        const int Code = RunScripted({QStringLiteral("root"), Doc, QStringLiteral("-olm"), Archive, QStringLiteral("-c"),
                                      QString::fromLatin1(Type), QStringLiteral("-combine"), QStringLiteral("-log"), Text},
                                     Dir.path(), Printed, nullptr, OnSmallDisk(Out, 40));
        EXPECT_EQ(Code, 4) << Printed.toStdString();
        const QString Log = ReadText(Text);
        QStringList Named;
        for (const QRegularExpressionMatch& M : QRegularExpression(QStringLiteral("\tDestination=([^\"\r\n]*)")).globalMatch(Log))
            Named << M.captured(1);
        EXPECT_EQ(Named, QStringList{Doc}) << Log.toStdString();
        EXPECT_FALSE(Log.contains(QStringLiteral("\tSource=%1").arg(Doc))) << Log.toStdString();
        // Logged once: no second line without a file name.
        EXPECT_FALSE(Log.contains(QRegularExpression(QStringLiteral("^error\t[^\t]*\t\"\"\t"),
                                                     QRegularExpression::MultilineOption)))
            << Log.toStdString();
    }
}

// A pack archive the disk does not take ends the run as any output does:
// state 4, the system's reason (it said "Write error" or "Unknown error",
// state 8), no archive under its name, and the outputs it was to hold
// stay. Where the disk fills: the archive's own place, or the private
// folder it is made in first.
TEST(RunEnds, APackTheDiskDoesNotTakeEndsTheRunAndTheOutputsStay)
{
    for (const bool TempOnDisk : {false, true}) {
        SCOPED_TRACE(TempOnDisk ? "made on the full disk" : "placed on the full disk");
        QTemporaryDir Dir;
        ASSERT_TRUE(Dir.isValid());
        const QString Small = Dir.filePath(QStringLiteral("small")), Out = Dir.filePath(QStringLiteral("out"));
        ASSERT_TRUE(QDir().mkpath(Small));
        const QString Zip = Small + QStringLiteral("/all.zip"), Xml = Dir.filePath(QStringLiteral("run.xml"));
        TScriptedRun How = OnSmallDisk(Small, 8);
        if (TempOnDisk) How.Environment << QStringLiteral("TMPDIR=") + Small;
        QString Printed;
        const int Code = RunScripted({QStringLiteral("root"), Out + QLatin1Char('/'), QStringLiteral("-olm"), kReal,
                                      QStringLiteral("-c"), QStringLiteral("EML"), QStringLiteral("-pack"), Zip,
                                      QStringLiteral("-xmllog"), Xml},
                                     Dir.path(), Printed, nullptr, How);
        EXPECT_EQ(Code, 4) << Printed.toStdString();
        EXPECT_TRUE(Printed.contains(QStringLiteral("Can not write archive %1: No space left on device").arg(Zip)))
            << Printed.toStdString();
        EXPECT_FALSE(QFileInfo::exists(Zip));
        // Every message and card of the archive, as a run without a pack writes them.
        EXPECT_EQ(FilesBelow(Out).size(), 23) << FilesBelow(Out).join(QLatin1Char('\n')).toStdString();
    }
}
