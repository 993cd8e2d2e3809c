/*
 * Keeps the process-wide registries that turn names into factories and control classes into value
 * properties, and copies values between an options object and the controls of a page. Each
 * registry is a function-local static, created on first use, so it can be filled during start-up
 * in any order. Loading and saving parse the binding lines afresh, look up the value property of
 * the controls and choose by property kind how a value spreads over them, so a change to one
 * direction needs its mirror in the other.
 */
#include "Converter/Core/Wizard/WizardMan.h"

#include <QMetaObject>
#include <QMetaProperty>
#include <QObject>
#include <QVariant>

void TWizardManager::RegisterPage(const QString& Name, const TClassFactory& Factory)
{
    FClasses.insert(Name.toCaseFolded(), Factory);
}

TClassFactory TWizardManager::GetFrameClass(const QString& Name) const
{
    return FClasses.value(Name.toCaseFolded());
}

TWizardManager& WizardManager()
{
    static TWizardManager M;
    return M;
}

void RegisterWizardFrame(const TClassFactory& FrameClass, const QString& Name)
{
    WizardManager().RegisterPage(Name, FrameClass);
}

void RegisterWizardPage(const QString& Name, const TClassFactory& FrameClass)
{
    WizardManager().RegisterPage(Name, FrameClass);
}

void TClassManager::RegisterClass(const QString& AName, const TClassFactory& AClass)
{
    const QString Key = AName.toCaseFolded();
    if (!FClasses.contains(Key)) FClasses.insert(Key, AClass);
}

TClassFactory TClassManager::GetClass(const QString& AName) const
{
    return FClasses.value(AName.toCaseFolded());
}

TClassManager& ClassManager()
{
    static TClassManager M;
    return M;
}

void RegisterNamedClass(const TClassFactory& AClass, const QString& Name)
{
    ClassManager().RegisterClass(Name, AClass);
}

TClassFactory GetNamedClass(const QString& Name)
{
    return ClassManager().GetClass(Name);
}

// ---- Value properties of controls ------------------------------------------------

TPropertyManager::TPropertyManager()
{
    RegisterProperty(QStringLiteral("QComboBox"), QStringLiteral("currentIndex"));
    // The second letter tells the two classes apart: 'P' in "QPlainTextEdit" gives "plainText",
    // 'L' in "QLineEdit" gives "text".
    for (const char* C : {"QLineEdit", "QPlainTextEdit"})
        RegisterProperty(QString::fromLatin1(C), QString::fromLatin1(C[1] == 'P' ? "plainText" : "text"));
    for (const char* C : {"QCheckBox", "QRadioButton"}) RegisterProperty(QString::fromLatin1(C), QStringLiteral("checked"));
    for (const char* C : {"QSpinBox", "QDoubleSpinBox"}) RegisterProperty(QString::fromLatin1(C), QStringLiteral("value"));
}

void TPropertyManager::RegisterProperty(const QString& ClassName, const QString& PropName, std::optional<TPropKind> TypeKind)
{
    for (const TLine& L : FProps)
        if (L.ClassName.compare(ClassName, Qt::CaseInsensitive) == 0 &&
            L.PropName.compare(PropName, Qt::CaseInsensitive) == 0)
            return;
    FProps.push_back({ClassName, PropName, TypeKind});
}

QString TPropertyManager::GetDefProp(const QString& ClassName, std::optional<TPropKind> TypeKind) const
{
    const TLine* First = nullptr;
    for (const TLine& L : FProps) {
        if (L.ClassName.compare(ClassName, Qt::CaseInsensitive) != 0) continue;
        if (!First) First = &L;
        // A line without a kind, or a caller without one, matches at once; First serves only when
        // no line fits. If a class has "a" for Enum and then "b" for any kind, asking for String
        // gives "b".
        if (!L.Kind || !TypeKind || *L.Kind == *TypeKind) return L.PropName;
    }
    return First ? First->PropName : QString();
}

TPropertyManager& PropertyManager()
{
    static TPropertyManager M;
    return M;
}

// ---- Bindings ---------------------------------------------------------------------

namespace {

struct TBinding {
    const TPropInfo* Prop;
    QList<QObject*> Controls;
};

// The value property of a control, looked up along its class's ancestry.
QByteArray ValueProperty(const QObject* Control, TPropKind Kind)
{
    // The walk starts at the most derived class, so a subclass of QLineEdit can have a line of its
    // own and otherwise ends up with "text" from QLineEdit.
    for (const QMetaObject* M = Control->metaObject(); M; M = M->superClass()) {
        const QString P = PropertyManager().GetDefProp(QString::fromLatin1(M->className()), Kind);
        if (!P.isEmpty()) return P.toLatin1();
    }
    throw EWizardError(QStringLiteral("Default property for class %1 not defined")
                           .arg(QString::fromLatin1(Control->metaObject()->className())));
}

std::vector<TBinding> ParseBindings(const QStringList& Bindings, QObject* Page, const TPersistent& Properties)
{
    std::vector<TBinding> Result;
    for (const QString& Line : Bindings) {
        const int Eq = Line.indexOf(QLatin1Char('='));
        // Skips a line with no "=" as well as one with nothing before it.
        if (Eq <= 0) continue;
        const TPropInfo* Prop = Properties.PropTable().Find(Line.left(Eq).trimmed());
        if (!Prop) continue;
        TBinding B{Prop, {}};
        // The order of the names matters: the position in Controls later serves as the ordinal of
        // an enumeration or the bit number of a set.
        for (const QString& Name : Line.mid(Eq + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (QObject* C = Page->findChild<QObject*>(Name.trimmed())) B.Controls << C;
        // A binding is kept only when it has a control, which lets LoadBindings and SaveBindings
        // use Controls[0] without a check.
        if (!B.Controls.isEmpty()) Result.push_back(B);
    }
    return Result;
}

} // namespace

void LoadBindings(const QStringList& Bindings, QObject* Page, TPersistent& Properties)
{
    for (const TBinding& B : ParseBindings(Bindings, Page, Properties)) {
        const TPropInfo& P = *B.Prop;
        const QVariant V = GetPropValue(Properties, P);
        // An enumeration spread over several controls works as a radio group: with three buttons,
        // value 2 sets them to false, false, true.
        if (P.Kind == TPropKind::Enum && B.Controls.size() > 1) {
            for (int i = 0; i < B.Controls.size(); ++i)
                B.Controls[i]->setProperty(ValueProperty(B.Controls[i], P.Kind), i == V.toInt());
        } else if (P.Kind == TPropKind::Set) {
            // Control i shows bit i: value 5, binary 101, checks controls 0 and 2 and clears
            // control 1.
            for (int i = 0; i < B.Controls.size() && i < 32; ++i)
                B.Controls[i]->setProperty(ValueProperty(B.Controls[i], P.Kind), bool((V.toULongLong() >> i) & 1));
        } else if (P.Kind == TPropKind::Enum) {
            B.Controls[0]->setProperty(ValueProperty(B.Controls[0], P.Kind), V.toInt());
        } else if (P.Kind == TPropKind::Char) {
            // A character shows as a one-character text.
            B.Controls[0]->setProperty(ValueProperty(B.Controls[0], P.Kind), QString(V.value<QChar>()));
        } else {
            QObject* C = B.Controls[0];
            const QByteArray Name = ValueProperty(C, P.Kind);
            const int Idx = C->metaObject()->indexOfProperty(Name);
            // A control whose value property is a string gets the value as text, and so does one
            // that doesn't declare the property (index below 0). Others, such as a spin box, get
            // the variant unchanged.
            const bool Textual = Idx < 0 || C->metaObject()->property(Idx).metaType().id() == QMetaType::QString;
            C->setProperty(Name, Textual ? QVariant(GetPropText(Properties, P)) : V);
        }
    }
}

void SaveBindings(const QStringList& Bindings, QObject* Page, TPersistent& Properties)
{
    for (const TBinding& B : ParseBindings(Bindings, Page, Properties)) {
        const TPropInfo& P = *B.Prop;
        // A read-only property is shown by LoadBindings but not written back.
        if (P.IsReadOnly()) continue;
        auto Value = [&](int i) { return B.Controls[i]->property(ValueProperty(B.Controls[i], P.Kind)); };
        if (P.Kind == TPropKind::Char) {
            const QString T = Value(0).toString();
            // An empty field leaves the old character in place; of a longer text the first
            // character counts.
            if (!T.isEmpty()) SetPropValue(Properties, P, QVariant::fromValue(T[0]));
        } else if (P.Kind == TPropKind::Enum && B.Controls.size() > 1) {
            // The first control that reads as 1 (a checked button) gives the ordinal. If none is
            // checked, the property keeps its value.
            for (int i = 0; i < B.Controls.size(); ++i)
                if (Value(i).toInt() == 1) {
                    SetPropValue(Properties, P, i);
                    break;
                }
        } else if (P.Kind == TPropKind::Set) {
            // The set is rebuilt from zero, so a bit that has no control ends up cleared. Controls
            // 0 and 2 checked give 1 + 4 = 5.
            quint64 Bits = 0;
            for (int i = 0; i < B.Controls.size() && i < 32; ++i)
                if (Value(i).toBool()) Bits |= quint64(1) << i;
            SetPropValue(Properties, P, QVariant(qulonglong(Bits)));
        } else if (P.Kind == TPropKind::String || Value(0).metaType().id() == QMetaType::QString) {
            // Takes back as text what LoadBindings showed as text.
            SetPropText(Properties, P, Value(0).toString());
        } else {
            // An enumeration bound to a single combo box ends here: its index is the ordinal.
            SetPropValue(Properties, P, Value(0));
        }
    }
}
