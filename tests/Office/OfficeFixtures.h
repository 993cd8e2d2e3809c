#pragma once
// Small documents and readers shared by the office tests.

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

// A PNG picture of Width by Height pixels.
QByteArray MakePng(int Width, int Height);
// A JPEG picture of Width by Height pixels.
QByteArray MakeJpeg(int Width, int Height);
// The member Name of the ZIP file FileName; empty when absent.
QByteArray ZipMember(const QString& FileName, const QString& Name);
// The text of an XML document: its elements' text, runs separated by blanks.
QString XmlText(const QByteArray& Xml);
QByteArray ReadAll(const QString& FileName);
void WriteAll(const QString& FileName, const QByteArray& Bytes);
