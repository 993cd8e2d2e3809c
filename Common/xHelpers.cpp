/*
 * Writes byte strings to a device, pads numbers with zeros, and walks an owner's components by
 * class. A TComponentList holds just the owner and the classes; each begin() builds a new
 * TComponentEnumerator, whose snapshot MoveNext filters as the loop advances.
 */
#include "Common/xHelpers.h"

#include "Common/Exceptions.h"

void StreamWriteString(QIODevice& Stream, const QByteArray& S)
{
    if (S.isEmpty()) return;
    if (Stream.write(S) != S.size())
        throw EInOutError(QStringLiteral("Stream write error"));
}

QString IntToStrZeroPad(qint64 Value, int Width)
{
    // -5 at Width 4 gives "00-5"; 12345 at Width 3 stays whole, as rightJustified does not
    // truncate by default.
    return QString::number(Value).rightJustified(Width, u'0');
}

// ---- Components by class ---------------------------------------------------

TComponentEnumerator::TComponentEnumerator(QObject* AOwner, TComponentArray AClasses) : FClasses(std::move(AClasses))
{
    // The components as they are now: ones made while enumerating are not
    // visited, ones deleted meanwhile are skipped.
    if (AOwner)
        for (QObject* C : AOwner->findChildren<QObject*>()) FComponents << C;
}

bool TComponentEnumerator::MoveNext()
{
    while (++FIndex < FComponents.size()) {
        const QObject* C = FComponents.at(FIndex);
        if (!C) continue;
        for (const QMetaObject* Class : FClasses)
            if (C->metaObject() == Class) return true;
    }
    // Parks the index at the size, so Current gives null and further calls cannot push it on.
    FIndex = int(FComponents.size());
    return false;
}

QObject* TComponentEnumerator::Current() const
{
    return FIndex >= 0 && FIndex < FComponents.size() ? FComponents.at(FIndex).data() : nullptr;
}

TComponentList::TComponentList(QObject* AOwner, TComponentArray AClasses) : FOwner(AOwner), FClasses(std::move(AClasses))
{
}

// Copies of an iterator share this enumerator, so advancing one also changes what the others point
// at: single pass only.
TComponentList::iterator::iterator(const TComponentList* List)
    : FEnum(std::make_shared<TComponentEnumerator>(List->GetEnumerator()))
{
    FAtEnd = !FEnum->MoveNext();
}

TComponentList::iterator& TComponentList::iterator::operator++()
{
    FAtEnd = !FEnum->MoveNext();
    return *this;
}

TComponentList GetComponents(QObject* Owner, const QMetaObject* AClass)
{
    return TComponentList(Owner, {AClass});
}

TComponentList GetComponents(QObject* Owner, const TComponentArray& AClasses)
{
    return TComponentList(Owner, AClasses);
}
