/*
 * Helpers that split subjects and carry reply slots and objects inside variants.
 */
#include "Common/MessageBusIntf.h"

#include <QMetaType>

QString GetSubjectPart(const QString& Subject, int N)
{
    // Parts count from 1: of "a.b.c", 2 gives "b", while 0 and 4 give an empty string.
    if (N < 1) return QString();
    const QStringList parts = Subject.split(QLatin1Char('.'));
    return N <= parts.size() ? parts.at(N - 1) : QString();
}

std::shared_ptr<IOutputValue> VarToOutputValue(const QVariant& V)
{
    if (!V.isValid()) return nullptr;
    if (V.metaType() == QMetaType::fromType<std::shared_ptr<IOutputValue>>())
        return V.value<std::shared_ptr<IOutputValue>>();
    if (V.isNull()) return nullptr;
    throw EVariantTypeCastError(
        QStringLiteral("Could not convert variant of type (%1) into type (IOutputValue)")
            .arg(QString::fromLatin1(V.typeName())));
}

QVariant OutputValueToVariant(const std::shared_ptr<IOutputValue>& Value)
{
    return QVariant::fromValue(Value);
}

QVariant ObjectToVariant(const TObject* Obj)
{
    // Only the address travels, so the object must outlive the variant's use.
    return QVariant::fromValue(reinterpret_cast<quintptr>(Obj));
}
