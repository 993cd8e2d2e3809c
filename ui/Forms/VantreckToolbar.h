#pragma once
// The toolbar of the "Convert to:" commands and its command class: images
// above captions, items a little taller than the toolkit makes them.

#include <QAction>
#include <QToolBar>

class TxmlNode;

class TVantreckToolbar : public QToolBar {
    Q_OBJECT
public:
    explicit TVantreckToolbar(QWidget* Parent = nullptr);
    // The widget that shows Item on this toolbar (its "viewer").
    QWidget* ItemViewer(QAction* Item) const { return widgetForAction(Item); }
    // Sum of the widths of the item viewers.
    int ItemsWidth() const;
};

// A command of the convert toolbar; keeps the definition element it stands
// for (owned by the definition).
class TConverterItem : public QAction {
    Q_OBJECT
public:
    TConverterItem(const QString& Caption, QObject* Parent, TxmlNode* Node = nullptr)
        : QAction(Caption, Parent), FNode(Node)
    {
    }
    TxmlNode* Node() const { return FNode; }

private:
    TxmlNode* FNode;
};
