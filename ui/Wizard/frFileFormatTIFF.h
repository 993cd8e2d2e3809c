#pragma once
// The TIFF frame of the destination pages: one file per page or one
// multi-page file.

#include "ui/Wizard/cmFileFormatFrame.h"

class QCheckBox;

class TFileFormatTIFFFrame : public TCommonFileFormatFrame {
    Q_OBJECT

public:
    explicit TFileFormatTIFFFrame(QWidget* Parent = nullptr);
    void Load() override;
    void Save() override;

private:
    QCheckBox* cbTiffSeparatePages;
};
