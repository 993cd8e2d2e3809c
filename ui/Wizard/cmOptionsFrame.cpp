/*
 * Builds the empty background panel that options pages fill through FLayout, and prepares the
 * command request for a job.
 */
#include "ui/Wizard/cmOptionsFrame.h"

#include "Converter/Core/cmProp.h"

#include <QVBoxLayout>

TCommonOptionsFrame::TCommonOptionsFrame(QWidget* Parent) : QWidget(Parent)
{
    auto* Root = new QVBoxLayout(this);
    Root->setContentsMargins(0, 0, 0, 0);
    pnBkgnd = new QWidget(this);
    pnBkgnd->setObjectName(QStringLiteral("pnBkgnd"));
    Root->addWidget(pnBkgnd);
    FLayout = new QVBoxLayout(pnBkgnd);
}

std::unique_ptr<TCmdRequest> NewCmdRequest(TCustomProperties* Properties)
{
    auto R = std::make_unique<TCmdRequest>();
    R->Properties = Properties;
    if (!Properties) return R;
    const TFileList& L = Properties->List();
    R->Source = L.Count() == 1 ? L.GetPath(0) : L.BasePath() + QStringLiteral("*.*");
    return R;
}
