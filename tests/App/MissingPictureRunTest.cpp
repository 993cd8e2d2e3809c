// A picture the body shows by its content id, listed as an attachment whose
// archive item is missing, is named in the log of every output type as an
// EML run names it (a warning of the message, state 9), while the message
// and its other picture are converted.
#include "Platform/Office/OfficeSession.h"
#include "RunScripted.h"
#include "TestPaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kArchive = QStringLiteral(WENDLORE_OLM_FIXTURES "/missingpicture.olm");

// The warning and error lines of a text log, as "level\tsource\ttext".
QStringList Problems(const QString& Log)
{
    QFile F(Log);
    if (!F.open(QIODevice::ReadOnly)) return {};
    QStringList Lines;
    for (const QString& Line : QString::fromUtf8(F.readAll()).split(QLatin1Char('\n'))) {
        const QStringList Fields = Line.split(QLatin1Char('\t'));
        if (Fields.size() >= 4 && (Fields[0] == QLatin1String("warning") || Fields[0] == QLatin1String("error")))
            Lines << Fields[0] + QLatin1Char('\t') + Fields[2] + QLatin1Char('\t') + Fields[3].trimmed();
    }
    return Lines;
}

} // namespace

TEST(MissingPictureRun, EveryOutputTypeNamesTheMissingPicture)
{
    const QString Told = QStringLiteral("warning\t\"root\\Inbox\\0\"\t\"Attachment \"chart.png\" has no data in the source");
    for (const char* Type : {"EML", "PST", "HTML", "TXT", "PDF", "XPS", "DOC", "TIFF", "JPEG"}) {
        SCOPED_TRACE(Type);
        if (QLatin1String(Type) == QLatin1String("DOC") && !TOfficeSession::Available()) continue;
        QTemporaryDir Dir;
        ASSERT_TRUE(Dir.isValid());
        const QString Out = Dir.filePath(QStringLiteral("out")), Log = Dir.filePath(QStringLiteral("run.log"));
        QString Output;
        EXPECT_EQ(RunScripted({QStringLiteral("root"), Out + QLatin1Char('/'), QStringLiteral("-olm"), kArchive,
                               QStringLiteral("-c"), QLatin1String(Type), QStringLiteral("-log"), Log},
                              Dir.path(), Output),
                  9)
            << Output.toStdString();
        const QStringList P = Problems(Log);
        ASSERT_EQ(P.size(), 1) << P.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(P[0].startsWith(Told)) << P[0].toStdString();
        EXPECT_FALSE(FilesBelow(Out).isEmpty());
    }
}
