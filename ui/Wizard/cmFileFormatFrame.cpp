/*
 * Keeps a table from format name to frame factory and puts the matching frame on a destination
 * page. RegisterFileFormatFrames has to fill the table before SetFrame can find anything. The
 * table is a local static, created on first use, so it is ready whenever a registration comes.
 */
#include "ui/Wizard/cmFileFormatFrame.h"

#include "Converter/Core/cmFormatProp.h"
#include "Converter/Core/cmProp.h"
#include "ui/Wizard/frFileFormatPDF.h"
#include "ui/Wizard/frFileFormatTIFF.h"

#include <QHash>
#include <QVBoxLayout>

namespace {

QHash<QString, TFileFormatFrameClass>& Formats()
{
    static QHash<QString, TFileFormatFrameClass> H;
    return H;
}

} // namespace

void TFileFormatFrameManager::RegisterFrame(const QString& Format, const TFileFormatFrameClass& Frame)
{
    Formats().insert(Format.toCaseFolded(), Frame);
}

TFileFormatFrameClass TFileFormatFrameManager::Get(const QString& Format)
{
    return Formats().value(Format.toCaseFolded());
}

TCommonFileFormatFrame* TFileFormatFrameManager::SetFrame(TCustomProperties* Properties, QWidget* Parent)
{
    const QString Format = Properties ? Properties->GetConvertTypeCmd() : QString();
    const TFileFormatFrameClass Class = Get(Format);
    // Properties is used only once a factory was found; a null one leaves Group null and ends in
    // the hidden panel.
    auto* Group = Class ? dynamic_cast<TCustomFormatProperties*>(Properties->FindProperty(Format)) : nullptr;
    if (!Group) {
        Parent->hide();
        return nullptr;
    }
    TCommonFileFormatFrame* Frame = Class(Parent);
    auto* L = qobject_cast<QVBoxLayout*>(Parent->layout());
    if (!L) {
        L = new QVBoxLayout(Parent);
        L->setContentsMargins(0, 0, 0, 0);
    }
    L->addWidget(Frame);
    // Open only hands over the options group; the caller still has to call Load to fill the
    // controls. Each call adds a new frame to Parent, so call it once per panel.
    Frame->Open(Group);
    Parent->show();
    return Frame;
}

void RegisterFileFormatFrames()
{
    TFileFormatFrameManager::RegisterFrame(QStringLiteral("PDF"), [](QWidget* P) { return new TFileFormatPDFFrame(P); });
    const TFileFormatFrameClass TIFF = [](QWidget* P) { return new TFileFormatTIFFFrame(P); };
    TFileFormatFrameManager::RegisterFrame(QStringLiteral("TIFF"), TIFF);
    TFileFormatFrameManager::RegisterFrame(QStringLiteral("TIF"), TIFF);
}
