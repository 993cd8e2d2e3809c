/*
 * Builds the property tables of the options classes and implements the scripted task, its
 * registration and the two file helpers. A property table is a function-local static, built at the
 * first call and linked to the table of its base class. The task reads its source through ReadAll,
 * lets the first line pick the outcome, and on the writing paths copies the bytes with WriteAll.
 * Its counters are static and nothing here resets them, so a test that compares them has to set or
 * note their value first.
 */
#include "CoreFixtures.h"

#include <algorithm>

#include "Common/xFileUtil.h"
#include "tests/TestDefinitionCheck.h"

#include <QFileInfo>

#include <csignal>

const TPropTable& TTestGroup::ClassPropTable()
{
    using C = TTestGroup;
    static const TPropTable T = TPropTableBuilder<C>(QStringLiteral("TTestGroup"), &TCustomFormatProperties::ClassPropTable())
        .Field(QStringLiteral("Count"), &C::Count)
        .Field(QStringLiteral("Big"), &C::Big)
        .Field(QStringLiteral("Ratio"), &C::Ratio)
        .Field(QStringLiteral("Enabled"), &C::Enabled)
        .Field(QStringLiteral("Color"), &C::Color)
        .Field(QStringLiteral("Colors"), &C::Colors)
        .Field(QStringLiteral("Text"), &C::Text)
        .Field(QStringLiteral("Ansi"), &C::Ansi).Ansi()
        .Field(QStringLiteral("Separator"), &C::Separator)
        .Field(QStringLiteral("Secret"), &C::Secret).CmdIgnore()
        .Build();
    return T;
}

const TPropTable& TTestSubOptions::ClassPropTable()
{
    using C = TTestSubOptions;
    static const TPropTable T = TPropTableBuilder<C>(QStringLiteral("TTestSubOptions"), &TCustomProperties::ClassPropTable())
        .Field(QStringLiteral("Level"), &C::Level)
        .Object(QStringLiteral("Inner"), &C::Inner)
        .Build();
    return T;
}

const TPropTable& TTestProperties::ClassPropTable()
{
    using C = TTestProperties;
    static const TPropTable T = TPropTableBuilder<C>(QStringLiteral("TTestProperties"), &TCustomProperties::ClassPropTable())
        .Prop(QStringLiteral("ConvertType"), &C::ConvertType, &C::SetConvertType)
        .Object(QStringLiteral("PDF"), &C::PDF)
        .Object(QStringLiteral("Sub"), &C::Sub)
        .Field(QStringLiteral("Quality"), &C::Quality)
        .Field(QStringLiteral("cmdOnly"), &C::cmdOnly)
        .Build();
    return T;
}

TTestProperties::TTestProperties()
    : PDF(std::make_unique<TTestGroup>(this)), Sub(std::make_unique<TTestSubOptions>())
{
    // Goes through the setter so that DefaultExt is filled too; the initializer of FConvertType
    // alone would leave it unset.
    SetConvertType(tctTXT);
}

void TTestProperties::SetConvertType(TTestConvertType Value)
{
    // Indexed by the enum value, so the order must follow TTestConvertType: tctHTML is 2 and gives
    // "html". A new type needs an entry here.
    static const char* const Ext[] = {"txt", "pdf", "html", "xhtml", "vcf"};
    FConvertType = Value;
    DefaultExt = QString::fromLatin1(Ext[Value]);
}

bool TScriptTask::FailAtEnd = false;
int TScriptTask::Converted = 0;
int TScriptTask::MostDestinations = 0;

TConvertResult TScriptTask::Convert(const QString& Source, const QString& Dest, PCustomInfo)
{
    // Taken before the outcome is chosen, so skipped and failing entries count as well.
    MostDestinations = std::max(MostDestinations, int(Destinations().size()));
    const QByteArray Data = ReadAll(Source);
    // An empty or unreadable source gives an empty word, which matches no outcome, so an empty
    // Dest is written.
    const QByteArray Word = Data.split('\n').value(0).trimmed();
    if (Word == "skip") return crSkip;
    if (Word == "cancel") return crCancel;
    if (Word == "fail") throw EInOutError(QStringLiteral("disk full"));
    if (Word == "error") throw ECanNotConvert(QStringLiteral("bad data"));
    WriteAll(Dest, Data);
    ++Converted;
    // Dest is on disk and counted by now, and the result is still crOK.
    if (Word == "cancel once written") {
        bool Cancel = true;
        DoProgress(100, Cancel);
    }
    if (Word == "stop once written") ::raise(SIGTERM);
    return crOK;
}

void TScriptTask::EndRun()
{
    if (FailAtEnd) throw EInOutError(QStringLiteral("store not finished"));
}

void RegisterTestTasks()
{
    // The initializer of a local static runs once, so repeated calls don't register twice.
    static const bool Done = [] {
        ConverterManager().RegisterTask(ByteSet({tctTXT, tctPDF, tctHTML, tctXHTML, tctVCard}),
                                        TaskClassOf<TScriptTask>(QStringLiteral("TScriptTask")));
        ConverterManager().RegisterCombine(QStringLiteral("PDF"), [](TCustomTask& Task, const QString& Dest) {
            QByteArray All;
            for (const TCombineFile& F : *Task.CombineFiles()) All += ReadAll(F.FileName);
            WriteAll(Dest, All);
            if (All.contains("stop once joined")) ::raise(SIGTERM);
            return crOK;
        });
        return true;
    }();
    (void)Done;
}

QByteArray ReadAll(const QString& FileName)
{
    QFile F(FileName);
    // A file that can't be opened reads the same as an empty one.
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

void WriteAll(const QString& FileName, const QByteArray& Data)
{
    // QFile doesn't create missing folders.
    ForceFolder(QFileInfo(FileName).absolutePath());
    QFile F(FileName);
    // A short write raises as well, not just a failed open.
    if (!F.open(QIODevice::WriteOnly) || F.write(Data) != Data.size())
        throw EFCreateError(QStringLiteral("Can not create ") + FileName);
}
