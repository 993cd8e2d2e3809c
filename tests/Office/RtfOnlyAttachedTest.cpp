// Attached .msg files whose only body is RTF, one stored as it is ("MELA"),
// one compressed ("LZFu") (tools/olmgen/msgfile.py), read by the program's
// .msg reader and converted with their parent into every type, the attached
// messages joined to their parent's document and kept apart. In DOC and RTF
// each is a document of its own made from its RTF (its links and fields by
// the link rule), read back by the office program; every other type skips
// each with a warning naming it, in the text log and the XML log, and never
// writes its header alone; EML carries each .msg whole.
#include "Converter/Mail/FileMailMsg.h"
#include "Converter/Mail/MailEMLTask.h"
#include "Converter/Mail/MailHTMLTask.h"
#include "Converter/Mail/MailTXTTask.h"
#include "Converter/Mail/MailTaskOther.h"
#include "MailRun.h"
#include "MailTaskFakes.h"
#include "OfficeFixtures.h"
#include "Platform/Office/OfficeSession.h"
#include "TestPaths.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

struct TAttached {
    const char* Subject;
    const char* File; // in the fixtures' folder
};
const TAttached kAttached[] = {{"Stored minutes", "stored minutes.msg"}, {"Packed minutes", "packed minutes.msg"}};

struct TType {
    TMailConvertType Type;
    const char* Ext;
};
const TType kTypes[] = {{mctEML, "eml"},  {mctHTML, "html"}, {mctTXT, "txt"}, {mctPDF, "pdf"},  {mctXPS, "xps"},  {mctTIFF, "tif"},
                        {mctJPEG, "jpg"}, {mctEMF, "emf"},   {mctXLS, "xlsx"}, {mctDOC, "docx"}, {mctRTF, "rtf"}};

bool IsWord(TMailConvertType Type)
{
    return Type == mctDOC || Type == mctRTF;
}

QByteArray Fixture(const TAttached& A)
{
    return ReadAll(QStringLiteral(WENDLORE_OLM_FIXTURES "/") + QLatin1String(A.File));
}

// A run of Type over a parent message with both attached messages, as the
// .msg reader reads them; Apart keeps attached messages apart.
struct TAttachedRun : MailRun {
    TAttachedRun(TMailConvertType Type, bool Apart) : MailRun(Type)
    {
        if (ConverterManager().GetTask(Type)) {
        } else if (Type == mctEML) {
            ConverterManager().SetTask(Type, TaskClassOf<TMailEMLTask>(QStringLiteral("TMailEMLTask")));
        } else if (Type == mctHTML) {
            ConverterManager().SetTask(Type, TaskClassOf<TMailHTMLTask>(QStringLiteral("TMailHTMLTask")));
        } else if (Type == mctTXT) {
            ConverterManager().SetTask(Type, TaskClassOf<TMailTXTTask>(QStringLiteral("TMailTXTTask")));
        } else {
            ConverterManager().SetTask(Type, TaskClassOf<TMailTaskOther>(QStringLiteral("TMailTaskOther")));
        }
        P->SetFileNameTemplate(QStringLiteral("[subject]"));
        P->SetAttach(Apart ? TAttachOptions{aotConvertMsg, aotSeparateMsg} : TAttachOptions{aotConvertMsg});
        P->SetLogFileName(File(QStringLiteral("run.log")));
        P->SetXMLLogFileName(File(QStringLiteral("run.xml")));
        auto M = std::make_shared<mailfakes::Message>();
        M->FSubject = QStringLiteral("Minutes forwarded");
        M->FSender = std::make_shared<mailfakes::Recipient>(QStringLiteral("Odile Ferrand"), QStringLiteral("odile@harbour.example"));
        M->FHTML = QStringLiteral("<html><body><p>Parent body of the minutes.</p></body></html>");
        for (const TAttached& A : kAttached) {
            const QByteArray Bytes = Fixture(A);
            auto Stream = std::make_shared<QBuffer>();
            Stream->setData(Bytes);
            Stream->open(QIODevice::ReadOnly);
            Streams.push_back(Stream);
            const auto Request = TFileMailMsgRequest::Create(Stream.get());
            M->AddAttach(QLatin1String(A.File), Bytes, QStringLiteral("application/vnd.ms-outlook"))->Message = Request->Msg();
        }
        Add(QStringLiteral("root\\Inbox\\1"), M);
    }
    QString Log() const { return QString::fromUtf8(ReadAll(File(QStringLiteral("run.log")))); }
    // The XML log, written when it closes, its quotes and ampersands read.
    QString XmlLog() const
    {
        P->XMLLog()->Close();
        return QString::fromUtf8(ReadAll(File(QStringLiteral("run.xml"))))
            .replace(QLatin1String("&quot;"), QLatin1String("\""))
            .replace(QLatin1String("&amp;"), QLatin1String("&"));
    }
    std::vector<std::shared_ptr<QBuffer>> Streams;
};

// Runs Program with Args; what it printed, or nothing when it failed.
QByteArray Output(const QString& Program, const QStringList& Args)
{
    QProcess P;
    P.start(Program, Args);
    // The office program's reading takes a while on a busy machine.
    if (!P.waitForFinished(600000) || P.exitStatus() != QProcess::NormalExit || P.exitCode() != 0) return {};
    return P.readAllStandardOutput();
}

// Each document's text and link targets as the office program reads it
// (one start for all, a profile and home of its own), by file name.
const char* const kOfficeReader = R"(
import json, os, pathlib, subprocess, sys, tempfile, zipfile
import xml.etree.ElementTree as ET
TEXT = "urn:oasis:names:tc:opendocument:xmlns:text:1.0"
XLINK = "{http://www.w3.org/1999/xlink}href"
with tempfile.TemporaryDirectory() as folder:
    env = dict(os.environ, HOME=folder, TMPDIR=folder, XDG_CONFIG_HOME=os.path.join(folder, "config"),
               XDG_CACHE_HOME=os.path.join(folder, "cache"), XDG_RUNTIME_DIR=folder)
    subprocess.run(["soffice", "-env:UserInstallation=" + pathlib.Path(folder, "profile").as_uri(), "--headless",
                    "--norestore", "--convert-to", "odt", "--outdir", os.path.join(folder, "out")] + sys.argv[1:],
                   env=env, capture_output=True, check=True)
    read = {}
    for path in sys.argv[1:]:
        with zipfile.ZipFile(os.path.join(folder, "out", pathlib.Path(path).stem + ".odt")) as z:
            content = z.read("content.xml")
        root = ET.fromstring(content)
        text = "\n".join("".join(p.itertext()) for p in root.iter("{%s}p" % TEXT))
        links = [e.get(XLINK) for e in root.iter() if e.get(XLINK) is not None]
        read[os.path.basename(path)] = {"text": text, "links": links, "content": content.decode("utf-8")}
    print(json.dumps(read))
)";

// What each attached message's document must show: its words, the text of
// every field and link, the field's or not.
QStringList Shown(const QString& Subject)
{
    return {Subject + QStringLiteral(": the quay is caf\u00e9 green."), QStringLiteral("Minutes page"), QStringLiteral("Script words"),
            QStringLiteral("Pier picture words"), QStringLiteral("Program words"), QStringLiteral("Last line of ") + Subject + u'.'};
}

// What reaches outside or runs, in any document.
const char* const kNowhere[] = {"INCLUDEPICTURE", "DDEAUTO", "fileserver.invalid", "calc.exe", "javascript"};

} // namespace

TEST(RtfOnlyAttached, EveryTypeWritesTheRtfOrSkipsWithAWord)
{
    if (!TOfficeSession::Available()) GTEST_SKIP() << "the office program is not installed";
    // The Word documents of the attached messages, read back at the end.
    QTemporaryDir Copies;
    QStringList Documents;
    for (const bool Apart : {false, true}) {
        for (const TType& T : kTypes) {
            const std::string Case = std::string(T.Ext) + (Apart ? " apart" : " joined");
            auto R = std::make_unique<TAttachedRun>(T.Type, Apart);
            R->Execute();
            const QStringList Files = R->Files();
            const QString Log = R->Log(), Xml = R->XmlLog();
            // The parent's document is there, named by its subject.
            const QString Parent = QStringLiteral("Minutes forwarded.") + QLatin1String(T.Ext);
            EXPECT_TRUE(!Files.filter(QStringLiteral("Minutes forwarded")).isEmpty()) << Case << ": " << Files.join(u' ').toStdString();
            for (const TAttached& A : kAttached) {
                const QString Subject = QLatin1String(A.Subject);
                const QString Warning = QStringLiteral("Attached message \"%1\" is skipped").arg(Subject);
                QStringList Own;
                for (const QString& F : Files)
                    if (F.contains(QLatin1String(A.File))) Own << F;
                if (IsWord(T.Type)) {
                    // A document of its own, made from its RTF.
                    ASSERT_EQ(Own.size(), 1) << Case << ": " << Files.join(u' ').toStdString();
                    EXPECT_TRUE(Own.front().endsWith(QLatin1Char('.') + QLatin1String(T.Ext))) << Case;
                    EXPECT_FALSE(Log.contains(Warning)) << Case;
                    const QString Document = R->File(Own.front());
                    const QByteArray Raw = T.Type == mctRTF ? ReadAll(Document)
                                                            : ZipMember(Document, QStringLiteral("word/document.xml"));
                    EXPECT_FALSE(Raw.isEmpty()) << Case;
                    for (const char* Gone : kNowhere) EXPECT_FALSE(Raw.contains(Gone)) << Case << ": " << Gone;
                    const QString Copy = QStringLiteral("%1/%2 %3 %4").arg(Copies.path(), QLatin1String(T.Ext),
                                                                            Apart ? QStringLiteral("apart") : QStringLiteral("joined"), Own.front());
                    ASSERT_TRUE(QFile::copy(Document, Copy)) << Copy.toStdString();
                    Documents << Copy;
                } else {
                    // Skipped, and told so in both logs; nothing of its own.
                    EXPECT_TRUE(Own.isEmpty() || T.Type == mctEML) << Case << ": " << Files.join(u' ').toStdString();
                    if (T.Type == mctEML) continue;
                    EXPECT_TRUE(Log.contains(Warning)) << Case << ": " << Log.toStdString();
                    EXPECT_TRUE(Xml.contains(Warning)) << Case << ": " << Xml.toStdString();
                }
            }
            if (T.Type == mctHTML || T.Type == mctTXT) {
                // The parent's document holds no header of them.
                const QString Text = QString::fromUtf8(ReadAll(R->File(Parent)));
                EXPECT_TRUE(Text.contains(QLatin1String("Parent body of the minutes."))) << Case;
                for (const TAttached& A : kAttached) EXPECT_FALSE(Text.contains(QLatin1String(A.Subject))) << Case;
            }
            if (T.Type == mctEML) {
                // Python's mail parser finds each .msg whole.
                const QByteArray Found =
                    Output(QStringLiteral("/usr/bin/python3"),
                           {QStringLiteral("-c"),
                            QStringLiteral("import email, sys, hashlib\n"
                                           "m = email.message_from_bytes(open(sys.argv[1], 'rb').read())\n"
                                           "for p in m.walk():\n"
                                           "    if p.get_filename(): print(p.get_filename(), hashlib.sha256(p.get_payload(decode=True)).hexdigest())\n"),
                            R->File(Parent)});
                for (const TAttached& A : kAttached)
                    EXPECT_TRUE(Found.contains(QByteArray(A.File) + ' '
                                               + QCryptographicHash::hash(Fixture(A), QCryptographicHash::Sha256).toHex()))
                        << Case << ": " << Found.toStdString();
            }
        }
    }
    // Every Word document as the office program reads it: the words of the
    // message, links only to the web, nothing that reaches outside.
    ASSERT_EQ(Documents.size(), 8);
    const QJsonObject Read =
        QJsonDocument::fromJson(Output(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), QLatin1String(kOfficeReader)} + Documents))
            .object();
    ASSERT_EQ(Read.size(), Documents.size());
    for (const QString& D : std::as_const(Documents)) {
        const QJsonObject Doc = Read.value(QFileInfo(D).fileName()).toObject();
        const std::string Name = QFileInfo(D).fileName().toStdString();
        const QString Text = Doc.value(QStringLiteral("text")).toString();
        const TAttached& A = D.contains(QLatin1String(kAttached[0].File)) ? kAttached[0] : kAttached[1];
        for (const QString& Words : Shown(QLatin1String(A.Subject))) EXPECT_TRUE(Text.contains(Words)) << Name << ": " << Words.toStdString();
        for (const QJsonValue& Link : Doc.value(QStringLiteral("links")).toArray())
            EXPECT_EQ(Link.toString(), QStringLiteral("https://harbour.example/minutes")) << Name;
        EXPECT_EQ(Doc.value(QStringLiteral("links")).toArray().size(), 1) << Name;
        for (const char* Gone : kNowhere)
            EXPECT_FALSE(Doc.value(QStringLiteral("content")).toString().contains(QLatin1String(Gone))) << Name << ": " << Gone;
    }
}
