#pragma once
// The base of every wizard page: a white header with a picture and the
// page's description, and the page's own controls below. The wizard creates
// a page the first time it is shown, calls Prepare once, then Load each
// time the page becomes active and Save when the user moves on.

#include <QStringList>
#include <QWidget>

class QLabel;
class QVBoxLayout;
class TCustomProperties;
class TCustomWizard;
class TxmlNode;

enum TWizardButton { wbBack, wbNext, wbStart, wbCancel };

class TCommonWizardFrame : public QWidget {
    Q_OBJECT

public:
    explicit TCommonWizardFrame(QWidget* Owner = nullptr);

    virtual void AfterCreate() {}
    // The base moves the values of FControls' bindings.
    virtual void Load();
    virtual void Save();
    virtual void UpdateEx();
    virtual void SelectFirstControl();
    virtual bool CanNext() { return true; }
    virtual void Prepare() {}

    TCustomProperties* Properties() const;
    TCustomProperties* MainProperties() const { return Properties(); }
    QString FrameClass() const;
    void EnableButton(TWizardButton Btn, bool bEnable);
    void SetButtons();
    // Next and Start together.
    void EnableOK(bool bEnable);
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate() { --FUpdateCount; }
    bool InUpdate() const { return FUpdateCount > 0; }
    void Translate();
    int GetIndex() const;
    TCustomWizard* GetWizard() const;
    // The user changed a value that may change which pages apply: saves
    // the page and rebuilds the wizard's page list (not while loading).
    void Changed();

    void SetDescription(const QString& Text);
    QLabel* Description() const { return Label1; }
    // Where descendants put their controls.
    QVBoxLayout* Content() const { return FContent; }

    const TxmlNode* WizardNode = nullptr;
    // Bindings Property=Control[,Control...] used by the base Load and Save.
    QStringList FControls;

protected:
    QLabel* Image;
    QLabel* Label1;

private:
    int FUpdateCount = 0;
    QVBoxLayout* FContent;
};
