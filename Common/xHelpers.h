#pragma once
// Stream and number-text helpers, and the components of an owner by class.

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <initializer_list>
#include <memory>
#include <vector>

// Writes the bytes of S (no length, no terminator); raises EInOutError when
// the device takes fewer bytes.
void StreamWriteString(QIODevice& Stream, const QByteArray& S);
// The decimal text of Value with "0" put in front up to Width characters
// (also in front of a minus sign); a longer text stays as it is.
QString IntToStrZeroPad(qint64 Value, int Width);

// ---- Components by class ---------------------------------------------------
//
// The components of an owner are the objects it holds, at any depth, in the
// owner's order (parents before what they hold). A component counts when its
// class is exactly one of the classes asked for; subclasses do not.
//
//     for (QObject* Edit : GetComponents(Form, &QLineEdit::staticMetaObject)) ...

using TComponentArray = std::vector<const QMetaObject*>;

class TComponentEnumerator {
public:
    TComponentEnumerator(QObject* AOwner, TComponentArray AClasses);
    // Advances to the next component of one of the classes; false at the end.
    bool MoveNext();
    QObject* Current() const;

private:
    QList<QPointer<QObject>> FComponents;
    int FIndex = -1;
    TComponentArray FClasses;
};

class TComponentList {
public:
    TComponentList(QObject* AOwner, TComponentArray AClasses);
    TComponentEnumerator GetEnumerator() const { return TComponentEnumerator(FOwner, FClasses); }

    // Range-for over the components.
    class iterator {
    public:
        explicit iterator(const TComponentList* List);
        iterator() = default;
        QObject* operator*() const { return FEnum->Current(); }
        iterator& operator++();
        bool operator==(const iterator& Other) const { return FAtEnd == Other.FAtEnd; }

    private:
        std::shared_ptr<TComponentEnumerator> FEnum;
        bool FAtEnd = true;
    };
    iterator begin() const { return iterator(this); }
    iterator end() const { return iterator(); }

private:
    QPointer<QObject> FOwner;
    TComponentArray FClasses;
};

TComponentList GetComponents(QObject* Owner, const QMetaObject* AClass);
TComponentList GetComponents(QObject* Owner, const TComponentArray& AClasses);
