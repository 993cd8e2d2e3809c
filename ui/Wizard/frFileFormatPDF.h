#pragma once
// The PDF frame of the destination pages: a size limit for split output.
// The edit reads a bare number as kilobytes and "K", "M", "G" units as
// such; it shows a limit under 1 MB as whole kilobytes, from 1 MB on with
// two decimals and its unit, and no limit as "<no limit>".

#include "ui/Wizard/cmFileFormatFrame.h"

class QLineEdit;

// The edit's text for a limit in bytes.
QString SplitSizeText(qint64 Size);
// The limit in bytes that a text of the edit means.
qint64 SplitSizeFromText(const QString& Text);

class TFileFormatPDFFrame : public TCommonFileFormatFrame {
    Q_OBJECT

public:
    explicit TFileFormatPDFFrame(QWidget* Parent = nullptr);
    void Load() override;
    void Save() override;
    QLineEdit* Edit() const { return edFileSize; }

protected:
    bool eventFilter(QObject* Watched, QEvent* E) override;

private:
    void ShowSize(qint64 Size);

    QLineEdit* edFileSize;
};
