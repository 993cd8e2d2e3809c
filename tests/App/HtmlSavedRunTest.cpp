// The program's road from an archive to HTML with the attachments saved: the
// command line run in this process, with options that save attachments (no
// command-line key sets them), read back against the archive's manifest by
// the checker of the command-line round trip.
#include "RunScripted.h"

#include "App/WendloreStartup.h"
#include "Converter/Core/CmdLineProject.h"
#include "Converter/Core/CmdLineRun.h"
#include "Converter/Core/OLMProp.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Mail/dmOLM.h"
#include "TestPaths.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs a program; its exit code, with what it printed in Output.
int RunProgram(const QString& Program, const QStringList& Args, QString& Output)
{
    QProcess P;
    P.setProcessChannelMode(QProcess::MergedChannels);
    P.start(Program, Args);
    if (!P.waitForFinished(kRunLimit)) return -1;
    Output = QString::fromUtf8(P.readAll());
    return P.exitStatus() == QProcess::NormalExit ? P.exitCode() : -1;
}

} // namespace

TEST(HtmlSavedRun, AttachmentRowsLinkTheSavedBytes)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(Dir.filePath(QStringLiteral("config"))));
    const QString Archive = Dir.filePath(QStringLiteral("mail.olm"));
    const QString Manifest = Dir.filePath(QStringLiteral("manifest.json"));
    const QString Out = Dir.filePath(QStringLiteral("out")) + QLatin1Char('/');
    QString Printed;
    ASSERT_EQ(RunProgram(QStringLiteral("python3"), {QStringLiteral(WENDLORE_MAKE_OLM), QStringLiteral("bulk"), Archive,
                                              QStringLiteral("120"), Manifest}, Printed), 0) << Printed.toStdString();

    RegisterStartup();
    ProductId() = QStringLiteral("RavelinWendlore");
    const auto Previous = CmdLineProject().CreateOptions;
    CmdLineProject().CreateOptions = []() -> std::unique_ptr<TCustomProperties> {
        auto P = std::make_unique<TOLMProperties>();
        P->SetAttach({aotSave, aotInfo});
        return P;
    };
    {
        auto Project = TProjectData::Create<TWendloreProjectData>();
        ExecuteCommandLine(QStringLiteral("wendlore root \"%1\" -olm \"%2\" -c HTML -log \"%3\"")
                               .arg(Out, Archive, Dir.filePath(QStringLiteral("run.log"))));
        QFile Log(Dir.filePath(QStringLiteral("run.log")));
        EXPECT_EQ(CmdLineRunState(), 0) << (Log.open(QIODevice::ReadOnly) ? Log.readAll().toStdString() : std::string());
        Project->CommandKeys.reset();
    }
    CmdLineProject().CreateOptions = Previous;

    EXPECT_EQ(RunProgram(QStringLiteral("python3"), {QStringLiteral(WENDLORE_CHECK_HTML), QStringLiteral("html"), Out, Manifest,
                                              QStringLiteral("--saved")}, Printed), 0)
        << Printed.toStdString();
}
