#pragma once
// Synthetic archives made at build time by tools/make_olm.py.

#include "TestPaths.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtEndian>

inline QString OlmFixture(const QString& Name)
{
    return QDir(QStringLiteral(WENDLORE_OLM_FIXTURES)).filePath(Name);
}

inline QByteArray OlmFixtureBytes(const QString& Name)
{
    QFile F(OlmFixture(Name));
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// A copy of a fixture, damaged by the caller, written into Dir.
inline QString WriteOlmCopy(const QTemporaryDir& Dir, const QString& Name, const QByteArray& Bytes)
{
    const QString Path = Dir.filePath(Name);
    QFile F(Path);
    if (F.open(QIODevice::WriteOnly)) F.write(Bytes);
    return Path;
}

// Bytes with one byte of the item name Name in the archive's central
// directory changed at Offset: the name as a whole record's name, followed
// by the next record's signature (the generator writes no extra fields there).
inline QByteArray WithDirectoryNameChanged(QByteArray Bytes, const QByteArray& Name, int Offset, char To)
{
    const qsizetype At = Bytes.lastIndexOf(Name + "PK");
    if (At >= 0) Bytes[At + Offset] = To;
    return Bytes;
}

// Bytes with the local header offset that the central directory gives for
// the item Name moved by Delta (found as WithDirectoryNameChanged finds the
// name; the offset field ends where the name begins).
inline QByteArray WithDirectoryOffsetMoved(QByteArray Bytes, const QByteArray& Name, int Delta)
{
    const qsizetype At = Bytes.lastIndexOf(Name + "PK") - 4;
    if (At >= 42) qToLittleEndian(quint32(qFromLittleEndian<quint32>(Bytes.constData() + At) + quint32(Delta)), Bytes.data() + At);
    return Bytes;
}

// Bytes whose central directory can't be read, its first record without
// its signature; every item is whole. The directory follows the last local
// header of the fixtures, whose data holds no record's signature.
inline QByteArray WithDirectoryDamaged(QByteArray Bytes)
{
    const qsizetype At = Bytes.indexOf(QByteArray("PK\x01\x02", 4), Bytes.lastIndexOf(QByteArray("PK\x03\x04", 4)));
    if (At >= 0) Bytes[At + 2] = 9;
    return Bytes;
}
