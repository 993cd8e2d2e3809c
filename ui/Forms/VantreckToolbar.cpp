#include "ui/Forms/VantreckToolbar.h"

#include <QLayout>
#include <QToolButton>

TVantreckToolbar::TVantreckToolbar(QWidget* Parent) : QToolBar(Parent)
{
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(QSize(32, 32));
    // The items are 7 pixels taller than the toolkit computes, the image
    // 4 pixels lower.
    setStyleSheet(QStringLiteral("QToolButton { padding-top: 4px; padding-bottom: 3px; }"));
}

int TVantreckToolbar::ItemsWidth() const
{
    int W = 0;
    for (QAction* A : actions())
        if (QWidget* V = widgetForAction(A); V && A->isVisible()) W += V->sizeHint().width();
    return W;
}
