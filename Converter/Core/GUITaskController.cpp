/*
 * Puts a conversion run's questions to the user and turns the pressed button into a
 * TConvertResult. Message dialogs go through one process-wide procedure, installed with
 * SetMessageDialogProc; custom events go to GUIObjectManager instead. The controller remembers "to
 * all" and auto-rename answers, so later name conflicts are settled without asking.
 */
#include "Converter/Core/GUITaskController.h"

#include "Converter/Core/cmPathUtil.h"
#include "Converter/Core/cmTranslate.h"

#include <QFileInfo>

namespace {

TMessageDialogProc& DialogProc()
{
    static TMessageDialogProc P;
    return P;
}

int ShowDialog(const QString& Text, TMsgDlgType Type, const std::vector<TMsgDlgBtn>& Buttons,
               const QStringList& Custom = {})
{
    const TMessageDialogProc& P = DialogProc();
    // With no procedure installed the answer is mrNone, which leaves the caller's CheckResult
    // unchanged.
    return P ? P(Text, Type, Buttons, Custom) : mrNone;
}

} // namespace

void SetMessageDialogProc(const TMessageDialogProc& Proc)
{
    DialogProc() = Proc;
}

QString MakeAutoRenameName(const QString& FileName)
{
    const QString Ext = ExtractFileExt(FileName);
    QString Name = FileName.left(FileName.size() - Ext.size());
    qint64 N = 0;
    // Continues an existing counter: "a(3).pdf" gives N = 3 and the name "a", so "a(4).pdf" is
    // tried first. With "a().pdf" or "a(0).pdf" N stays 0 and the brackets are kept, giving
    // "a()(1).pdf".
    if (Name.endsWith(QLatin1Char(')'))) {
        qsizetype P = Name.size() - 2;
        while (P >= 0 && Name[P].isDigit() && Name[P].unicode() < 128) --P;
        if (P >= 0 && Name[P] == QLatin1Char('(')) {
            N = Name.mid(P + 1, Name.size() - P - 2).toLongLong();
            if (N > 0) Name.truncate(P);
        }
    }
    QString Result;
    do {
        ++N;
        Result = Name + QLatin1Char('(') + QString::number(N) + QLatin1Char(')') + Ext;
    } while (QFileInfo::exists(Result));
    return Result;
}

void TGUITaskController::AskOverwrite(TObject* Sender, QString& FileName, TConvertResult& CheckResult)
{
    // Set by both "to all" answers, so the stored result may be crSkip as well as crOK. It is
    // tested before FAutoRename and wins over it.
    if (FOverwriteAll) {
        CheckResult = FLastCheckResult;
        return;
    }
    if (FAutoRename) {
        CheckResult = crOK;
        FileName = MakeAutoRenameName(FileName);
        return;
    }
    const int Answer = ShowDialog(TranslateMsg(QStringLiteral("File %s already exists/nOverwrite?")).replace(QLatin1String("%s"), FileName),
                                  mtWarning, {mbYes, mbNo, mbCancel, mbNoToAll, mbYesToAll},
                                  {Translate(QStringLiteral("Auto rename"))});
    switch (Answer) {
    case mrCancel: CheckResult = crCancel; break;
    case mrYes:
    case mrYesToAll: CheckResult = crOK; break;
    case mrNo:
    case mrNoToAll: CheckResult = crSkip; break;
    case mrAutoRename:
        FileName = MakeAutoRenameName(FileName);
        CheckResult = crOK;
        // From here on this controller renames on a conflict without a dialog.
        FAutoRename = true;
        break;
    default: break;
    }
    FOverwriteAll = Answer == mrYesToAll || Answer == mrNoToAll;
    FLastCheckResult = CheckResult;
}

void TGUITaskController::FileNotFound(TObject* Sender, QString& FileName, TConvertResult& CheckResult)
{
    const int Answer = ShowDialog(TranslateMsg(QStringLiteral("File %s not found")).replace(QLatin1String("%s"), FileName),
                                  mtError, {mbCancel, mbIgnore});
    // Any other answer leaves CheckResult as the caller passed it.
    if (Answer == mrCancel) CheckResult = crCancel;
    else if (Answer == mrIgnore) CheckResult = crSkip;
}

void TGUITaskController::CustomEvent(TObject* Sender, int GUIObjectType, void* Data, TConvertResult& CheckResult)
{
    TCustomTaskController::CustomEvent(Sender, GUIObjectType, Data, CheckResult);
    // Replaces whatever the inherited call left in CheckResult; an event without a registered
    // object yields the TConvertResult of value 1.
    CheckResult = static_cast<TConvertResult>(GUIObjectManager().ExecuteEvent(Sender, quint32(GUIObjectType), Data));
}

void TGUITaskController::SetForceOverwrite(bool Value)
{
    FOverwriteAll = true;
    FLastCheckResult = crOK;
}
