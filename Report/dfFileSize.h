#pragma once
// The data format "filesize": a size in bytes as "512", "1.50 KB", "2.00 MB".

#include "Report/DataFormat.h"

class TFileSizeDataFormat : public TDataFormat {
public:
    using TDataFormat::TDataFormat;
    void FieldGetText(TField& Sender, QString& Text, bool DisplayText) override;
};

void RegisterFileSizeDataFormat();
