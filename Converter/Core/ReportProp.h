#pragma once
// The options of a report in general: its column layout, name, description,
// icon and the options of the enumeration of the objects it lists, with a
// node form of its own (previous name, icon, enumeration options).

#include "Common/IXMLNode.h"
#include "Common/TxmlNode.h"
#include "Converter/Core/ReportLayout.h"
#include "Converter/Core/cmProp.h"

#include <QImage>
#include <QString>

#include <memory>

// The variables a report writer hands to the report.
class TReportVars : public TObject {
public:
    const QString& RootFolder() const { return FRootFolder; }
    void SetRootFolder(const QString& Value) { FRootFolder = Value; }

private:
    QString FRootFolder;
};

class TReportProperties : public TCustomProperties {
    WENDLORE_PUBLISHED()

public:
    TReportProperties();

    TReportLayout* Layout() const { return FLayout.get(); }
    const QString& ObjectEnumType() const { return FObjectEnumType; }
    void SetObjectEnumType(const QString& Value) { FObjectEnumType = Value; }
    const QString& Name() const { return FName; }
    // A rename of a named report keeps the previous name in OldName.
    void SetName(const QString& Value);
    const QString& OldName() const { return FOldName; }
    const QString& Description() const { return FDescription; }
    void SetDescription(const QString& Value) { FDescription = Value; }
    // A free-standing element "enum" that this object owns; not saved.
    const std::shared_ptr<IXMLNode>& EnumOptions() const { return FEnumOptions; }

    // Null when the report has no icon. Setting frees the icon held before.
    QImage* Icon() const { return FIcon.get(); }
    void SetIcon(std::unique_ptr<QImage> Value);
    bool IsSystem() const { return FIsSystem; }
    TReportVars* Vars() const { return FVars.get(); }

    // The previous name ("old_name"), the icon (child "img", its PNG bytes
    // in Base64) and a copy of the enumeration options (child "enum").
    // Reading takes "system", the icon and the enumeration options back.
    void SaveToNode(const std::shared_ptr<IXMLNode>& Root) override;
    void LoadFromNode(const std::shared_ptr<IXMLNode>& Root) override;

    // A copy of every setting of another report: published values, layout
    // columns, previous name, icon, enumeration options and variables.
    void Assign(const TPersistent& Source) override;

private:
    std::unique_ptr<TReportLayout> FLayout;
    QString FObjectEnumType = QStringLiteral("file");
    QString FName;
    QString FOldName;
    QString FDescription;
    std::unique_ptr<QImage> FIcon;
    std::unique_ptr<TxmlNode> FEnumNode;
    std::shared_ptr<IXMLNode> FEnumOptions;
    std::unique_ptr<TReportVars> FVars;
    bool FIsSystem = false;
};
