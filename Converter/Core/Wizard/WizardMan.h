#pragma once
// Registries of the wizard: page classes by page-class name, named classes
// (wizard forms, browse and option frames named by the definition), and the
// property that holds a control's value. Classes are factories of QObjects,
// so that this part needs no widgets; the desktop registers its frames here
// at start-up.

#include "Converter/Core/PropInfo.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QObject;

// Makes an object of a registered class owned by Owner.
using TClassFactory = std::function<QObject*(QObject* Owner)>;

// Page classes by name (letter case ignored); registering a name again
// replaces its class.
class TWizardManager {
public:
    void RegisterPage(const QString& Name, const TClassFactory& Factory);
    // Null when none.
    TClassFactory GetFrameClass(const QString& Name) const;
    bool Exists(const QString& Name) const { return FClasses.contains(Name.toCaseFolded()); }

private:
    QHash<QString, TClassFactory> FClasses;
};
TWizardManager& WizardManager();
void RegisterWizardFrame(const TClassFactory& FrameClass, const QString& Name);
void RegisterWizardPage(const QString& Name, const TClassFactory& FrameClass);

// Named classes (letter case ignored); registering a name again keeps the
// first class.
class TClassManager {
public:
    void RegisterClass(const QString& AName, const TClassFactory& AClass);
    TClassFactory GetClass(const QString& AName) const;
    bool Exists(const QString& AName) const { return FClasses.contains(AName.toCaseFolded()); }

private:
    QHash<QString, TClassFactory> FClasses;
};
TClassManager& ClassManager();
void RegisterNamedClass(const TClassFactory& AClass, const QString& Name);
TClassFactory GetNamedClass(const QString& Name);

// Which property of a control class holds its value: lines
// ControlClass=PropertyName, each for one property kind or for any.
class TPropertyManager {
public:
    TPropertyManager();
    // Adds the line unless it is there already (letter case ignored).
    void RegisterProperty(const QString& ClassName, const QString& PropName,
                          std::optional<TPropKind> TypeKind = std::nullopt);
    // The property of the first line of that class whose kind is TypeKind or
    // any; else of the first line of that class; empty when the class has none.
    QString GetDefProp(const QString& ClassName, std::optional<TPropKind> TypeKind = std::nullopt) const;

private:
    struct TLine {
        QString ClassName;
        QString PropName;
        std::optional<TPropKind> Kind;
    };
    std::vector<TLine> FProps;
};
TPropertyManager& PropertyManager();

WENDLORE_EXCEPTION(EWizardError, Exception)
// The silent refusal of a page to be left: no message box, the page stays
// and shows its reason itself.
WENDLORE_EXCEPTION(EAbort, Exception)

// Moves values between the options object and the controls of a page:
// Bindings are lines Property=Control or Property=Control1,Control2,...
// naming children of Page. Raises EWizardError "Default property for class
// <class> not defined" for a control whose class has no value property.
void LoadBindings(const QStringList& Bindings, QObject* Page, TPersistent& Properties);
void SaveBindings(const QStringList& Bindings, QObject* Page, TPersistent& Properties);
