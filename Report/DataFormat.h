#pragma once
// Data formats: small formatters that give the text of a report column's
// values (dates, file sizes), chosen by the "format" of the column's
// definition and bound as a field's get-text handler.

#include "Common/TObject.h"
#include "Converter/Core/ReportLayout.h"
#include "Platform/DataSet/DataSet.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>

class TDataFormat : public TObject {
public:
    explicit TDataFormat(TReportColumn& ACol) : FCol(&ACol) {}
    virtual void FieldGetText(TField& Sender, QString& Text, bool DisplayText) = 0;

protected:
    TReportColumn* FCol;
};

// A data format class: makes a format for a layout column.
using TDataFormatClass = std::function<std::unique_ptr<TDataFormat>(TReportColumn& ACol)>;
template <class T> TDataFormatClass DataFormatClassOf()
{
    return [](TReportColumn& ACol) -> std::unique_ptr<TDataFormat> { return std::make_unique<T>(ACol); };
}

class TDataFormatManager : public TObject {
public:
    // Names compare ignoring letter case; a name registered again keeps its
    // first class.
    void RegisterFormat(const QString& Format, const TDataFormatClass& DataClass);
    // A new format for the column when its definition (in the current report
    // mode) names a registered format; null otherwise.
    std::unique_ptr<TDataFormat> GetFormat(TReportColumn& ACol) const;

private:
    std::map<QString, TDataFormatClass> FFormats;
};

// The program's registry, made on first use.
TDataFormatManager& DataFormatManager();
void RegisterDataFormat(const QString& Format, const TDataFormatClass& DataClass);
