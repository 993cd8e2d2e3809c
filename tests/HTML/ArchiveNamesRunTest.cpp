// Names taken from an archive (attachments, archive members, attached
// messages, contacts, folders) become plain names inside the destination,
// on every road that writes them: saved attachments by any template, the
// attachments of PDF output, unpacked archives, converted attached
// messages, contact cards and the folders of the archive.
#include "ArchiveRun.h"
#include "PdfRun.h"

#include "Converter/Mail/Contacts/ContactTask.h"
#include "Converter/Mail/MailEMLTask.h"
#include "Converter/Mail/MailHTMLTask.h"

#include <gtest/gtest.h>

TEST(ArchiveNamesRun, NamesFromTheArchiveStayPlainNamesInsideTheDestination)
{
    PdfRun Register; // the rendered-output task for PDF
    if (!ConverterManager().GetTask(mctHTML))
        ConverterManager().SetTask(mctHTML, TaskClassOf<TMailHTMLTask>(QStringLiteral("TMailHTMLTask")));
    if (!ConverterManager().GetTask(mctEML))
        ConverterManager().SetTask(mctEML, TaskClassOf<TMailEMLTask>(QStringLiteral("TMailEMLTask")));
    if (!ContactConvertHelperClass()) RegisterContactTasks();
    // Files beside the destination ("1/2/3/4/5/out/") where the climbing
    // names of hostile.olm would land: its attachments from "out/Inbox/" or
    // from "out/Inbox/Hostile names/", its contact from "out/Address Book/".
    const QStringList Planted = {QStringLiteral("1/2/3/x.txt"), QStringLiteral("1/2/3/4/x.txt"),
                                 QStringLiteral("1/2/3/4/5/fwd.eml"), QStringLiteral("1/2/3/4/5/Contact.vcf")};
    // The attachments of the message in Inbox, each with the name the run
    // gives it: ../../../../x.txt, a/b\c.txt, .., .hidden (a name of an
    // extension only), a PNG without a name, papers.zip (its members climb:
    // ../../escape.txt and ..\win.txt) and the message ../../fwd.eml.
    const QStringList Names = {QStringLiteral("_._.._.._.._x.txt"), QStringLiteral("a_b_c.txt"), QStringLiteral("_."),
                               QStringLiteral("Attach 1.txt"), QStringLiteral("Attach 2.png")};
    const QStringList Zip = {QStringLiteral("papers.zip")};
    const QStringList Members = {QStringLiteral("escape.txt"), QStringLiteral("win.txt")};
    const QStringList Fwd = {QStringLiteral("_._.._fwd.eml")};
    struct Case {
        const char* Name;
        TMailConvertType Type;
        TAttachOptions Attach;
        const char* Template; // of attachment names; null: the default "[mail]\[attach]"
        bool PerMessage;      // the attachments go to a folder named after their message
        QStringList Saved;    // the attachments of the message in Inbox that are written
    };
    const Case Cases[] = {
        // Embedded attachments keep their own names, without the template.
        {"embedded in PDF and saved", mctPDF, {aotAttachPDF, aotSave, aotInfo}, nullptr, false, Names + Zip + Fwd},
        {"embedded in PDF, unpacked, the attached message converted", mctPDF,
         {aotAttachPDF, aotSave, aotInfo, aotUnpack, aotConvertMsg}, nullptr, false, Names + Members},
        {"embedded in PDF only", mctPDF, {aotAttachPDF, aotInfo}, nullptr, false, {}},
        {"saved by the default template, unpacked", mctPDF, {aotSave, aotInfo, aotUnpack}, nullptr, true,
         Names + Members + Fwd},
        {"saved by a template of the name alone, the attached message converted", mctHTML,
         {aotSave, aotInfo, aotConvertMsg, aotSeparateMsg}, "[attach]", false,
         Names + Zip + QStringList{QStringLiteral("Hostile names _._.._fwd.eml.html")}},
        {"saved without a template, unpacked", mctHTML, {aotSave, aotUnpack}, "", false, Names + Members + Fwd},
        {"mail files", mctEML, {aotSave}, nullptr, false, {}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        auto Setup = [&C, &Planted](TMailProperties& P) {
            P.SetAttach(C.Attach);
            P.SetFileNameTemplate(QStringLiteral("[subject]"));
            if (C.Template) P.SetAttachNameTemplate(QString::fromUtf8(C.Template));
            const QString Root = QDir::cleanPath(P.Destination() + QStringLiteral("../../../../../.."));
            for (const QString& Name : Planted) {
                QDir().mkpath(QFileInfo(Root + QLatin1Char('/') + Name).absolutePath());
                QFile F(Root + QLatin1Char('/') + Name);
                if (F.open(QIODevice::WriteOnly)) F.write("precious\n");
            }
        };
        const TArchiveRun R = TArchiveRun::Make(QStringLiteral("hostile.olm"), C.Type, 1, Setup);
        ASSERT_EQ(R.Ended, QString());
        EXPECT_EQ(R.Counts[liError], 0) << R.Log.join(QLatin1Char('\n')).toStdString();
        // Nothing outside the destination is written, changed or added.
        QMap<QString, QByteArray> Untouched;
        for (const QString& Name : Planted) Untouched.insert(Name, "precious\n");
        EXPECT_EQ(R.Outside, Untouched);
        // Inside it, a folder of the archive is one folder whatever its
        // name holds ("Back\slash", ".."); the contacts' files are named
        // after them ("../../Contact", "a/b\c").
        const QString Ext = C.Type == mctPDF    ? QStringLiteral(".pdf")
                            : C.Type == mctHTML ? QStringLiteral(".html")
                                                : QStringLiteral(".eml");
        const QString Card = C.Type == mctEML ? QStringLiteral(".vcf") : Ext;
        QStringList Expected = {QStringLiteral("Address Book/_._.._Contact") + Card,
                                QStringLiteral("Address Book/a_b_c") + Card};
        const std::pair<QString, QString> Messages[] = {{QStringLiteral("Inbox/"), QStringLiteral("Hostile names")},
                                                        {QStringLiteral("Back_slash/"), QStringLiteral("In folder 1")},
                                                        {QStringLiteral("_./"), QStringLiteral("In folder 2")}};
        // The folders' messages have an attachment note.txt each, written
        // wherever attachments are.
        const bool Notes = C.Attach.Contains(aotSave) && C.Type != mctEML;
        for (const auto& [Folder, Message] : Messages) {
            Expected << Folder + Message + Ext;
            const QString Into = Folder + (C.PerMessage ? Message + QLatin1Char('/') : QString());
            if (Folder == QLatin1String("Inbox/"))
                for (const QString& Name : C.Saved) Expected << Into + Name;
            else if (Notes)
                Expected << Into + QStringLiteral("note.txt");
        }
        Expected.sort();
        EXPECT_EQ(R.Files.keys(), Expected);
    }
}
