#pragma once
// Which pages of a "wizard" element apply to an options object, and the
// texts the wizard shows: page captions, the form caption.

#include <QString>

#include <vector>

class TCustomProperties;
class TxmlNode;

// A condition Property=Value or Property<>Value on a published property of
// Properties (read as text, enumerations by value name), compared ignoring
// ASCII case. Any other operator counts as "="; a property that can't be
// read makes the condition fail.
bool WizardConditionHolds(const TCustomProperties& Properties, const QString& Condition);

struct TWizardPageLine {
    QString Caption;              // translated; "Group\Name" puts the page in a group
    const TxmlNode* Node = nullptr;
};

// The pages that apply, in document order: "category" elements whose "if"
// fails are skipped with everything below them; a "page" applies when its
// "if" holds or, without one, when Properties.ShowWizardPage(class) does.
std::vector<TWizardPageLine> WizardPageList(const TxmlNode* WizardRoot, TCustomProperties& Properties);

// A caption translated as a whole, or part by part around "\".
QString TranslateWizardCaption(const QString& Caption);

// The form caption: the extra element's "caption" or the wizard's,
// translated; "[product]" alone is the product id, "[title]" alone the
// application title, and every "[converter]" is DefaultExt.
QString WizardCaption(const TxmlNode* WizardRoot, const TxmlNode* ExtWizProp, const QString& DefaultExt,
                      const QString& ApplicationTitle);
