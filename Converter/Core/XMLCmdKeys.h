#pragma once
// The command keys a product uses: the converter keys extended from the
// product definition's "converters", "filter" and "cmd" elements.

#include "Converter/Core/ConvCmdKeys.h"

#include <memory>

class TxmlNode;

// The value table of a key defined in the definition: names of an
// enumeration property's values are stored as their ordinals.
class TXMLPropertyFormat : public TPropertyFormat {
public:
    TXMLPropertyFormat(TCustomProperties* Owner, const QString& PropName);
    void Add(const QVariant& Value, const QString& LongName, const QString& ShortName,
             const QString& Description = QString()) override;

private:
    // The enumeration's value names by ordinal; empty when not an enumeration.
    QStringList FValues;
    bool FHasValues = false;
};

// The value table of the "c" key.
class TConverterPropertyFormat : public TPropertyFormat {
public:
    QString GetItemDescription(const TPropertyRecord& Record) const override;
};

class TXMLCommandKeys : public TConverterCommandKeys {
public:
    // Only CmdXML must be given. Raises "PropertiesClass not defined" when no
    // options class is registered.
    TXMLCommandKeys(const TxmlNode* CmdXML, const TxmlNode* ConvNode, const TxmlNode* FilterNode);
    ~TXMLCommandKeys() override;

    bool IsKeyVisible(const TCommandRecord& Record) const override;
    QString GetFilterText() const override { return FFilter; }
    bool ShowInDescription(TPersistent* Object, const TCommandRecord& Record) const override;
    QString GetKeyCaption(const TCommandRecord& Record) const override;
    QString GetValueText(const QVariant& Value, const TCommandRecord& Record) const override;

    static std::unique_ptr<TCustomProperties> CreateOwner();

private:
    void ReadCmd();
    void AddXMLKey(const TxmlNode* Key);

    std::unique_ptr<TCustomProperties> FOptions;
    const TxmlNode* FCmdXML;
    QString FFilter;
};
