/*
 * Decides which pages a wizard shows for the current options and prepares its texts. The page list
 * comes from a recursive walk over the definition, which evaluates "if" conditions against
 * published properties and translates the captions of the pages it keeps. The resulting lines
 * point into the definition tree, so that tree must outlive them.
 */
#include "Converter/Core/Wizard/WizardPages.h"

#include "Common/TxmlNode.h"
#include "Converter/Core/cmProp.h"
#include "Converter/Core/cmTranslate.h"
#include "Converter/Core/dmProject.h"

#include <QRegularExpression>

bool WizardConditionHolds(const TCustomProperties& Properties, const QString& Condition)
{
    static const QRegularExpression Ops(QStringLiteral("[<=>]+"));
    // "Rotate<>0" splits into "Rotate" and "0". A condition with nothing after the operator
    // compares with the empty text, so "Text<>" holds when Text is not empty.
    const QStringList Words = Condition.split(Ops, Qt::SkipEmptyParts);
    if (Words.isEmpty()) return false;
    const TPropInfo* P = Properties.PropTable().Find(Words[0].trimmed());
    if (!P || P->Kind == TPropKind::Object) return false;
    QString Value;
    try {
        Value = GetPropText(Properties, *P);
    } catch (const Exception&) {
        return false;
    }
    const QString Expected = Words.value(1).trimmed();
    const bool Equal = Value.toLatin1().toLower() == Expected.toLatin1().toLower();
    return Condition.contains(QLatin1String("<>")) ? !Equal : Equal;
}

namespace {

void Walk(const TxmlNode* Node, TCustomProperties& Properties, std::vector<TWizardPageLine>& Lines)
{
    for (const TxmlNode* Child : *Node) {
        if (Child->IsName(QStringLiteral("category"))) {
            const QString If = Child->GetValues(QStringLiteral("if"));
            if (!If.isEmpty() && !WizardConditionHolds(Properties, If)) continue;
            Walk(Child, Properties, Lines);
        } else if (Child->IsName(QStringLiteral("page"))) {
            const QString If = Child->GetValues(QStringLiteral("if"));
            // The presence of "if" decides here, so a page with an empty "if" is left out, while a
            // category with an empty "if" counts as having none.
            const bool Show = Child->ValueExists(QStringLiteral("if"))
                                  ? WizardConditionHolds(Properties, If)
                                  : Properties.ShowWizardPage(Child->GetValues(QStringLiteral("class")));
            if (Show) Lines.push_back({TranslateWizardCaption(Child->GetValues(QStringLiteral("caption"))), Child});
        }
    }
}

} // namespace

std::vector<TWizardPageLine> WizardPageList(const TxmlNode* WizardRoot, TCustomProperties& Properties)
{
    std::vector<TWizardPageLine> Lines;
    if (WizardRoot) Walk(WizardRoot, Properties, Lines);
    return Lines;
}

QString TranslateWizardCaption(const QString& Caption)
{
    const QString Whole = Translate(Caption);
    // A result equal to the input is taken as having no translation; only then are the parts tried
    // one by one.
    if (Whole != Caption || !Caption.contains(QLatin1Char('\\'))) return Whole;
    QStringList Parts = Caption.split(QLatin1Char('\\'));
    for (QString& P : Parts) P = Translate(P);
    return Parts.join(QLatin1Char('\\'));
}

QString WizardCaption(const TxmlNode* WizardRoot, const TxmlNode* ExtWizProp, const QString& DefaultExt,
                      const QString& ApplicationTitle)
{
    QString C;
    // An extra element that has a "caption" wins even when that caption is empty.
    if (ExtWizProp && ExtWizProp->ValueExists(QStringLiteral("caption"))) C = ExtWizProp->GetValues(QStringLiteral("caption"));
    else if (WizardRoot) C = WizardRoot->GetValues(QStringLiteral("caption"));
    C = Translate(C);
    if (C.compare(QLatin1String("[product]"), Qt::CaseInsensitive) == 0) C = ProductId();
    else if (C.compare(QLatin1String("[title]"), Qt::CaseInsensitive) == 0) C = ApplicationTitle;
    // Done last, so it also applies to a title put in just above. "Convert to [converter]" with
    // "PDF" becomes "Convert to PDF".
    return C.replace(QLatin1String("[converter]"), DefaultExt, Qt::CaseInsensitive);
}
