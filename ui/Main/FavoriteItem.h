#pragma once
// A favourite of the main window: an item of the favourites bar that keeps
// its "favorite" element of the desktop settings.

#include "Common/IXMLNode.h"

#include <QAction>

#include <memory>

class TFavoriteItem : public QAction {
    Q_OBJECT
public:
    TFavoriteItem(const std::shared_ptr<IXMLNode>& ANode, QObject* Parent) : QAction(Parent), Node(ANode) {}
    const std::shared_ptr<IXMLNode> Node;
};
