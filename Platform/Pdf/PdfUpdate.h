#pragma once
// Changes to a PDF file appended as an incremental update: new versions of
// changed objects and new objects after the file's end, with a
// cross-reference section and a trailer that points back to the previous
// one, so the bytes already in the file (and a signature over them) stay as
// they are. Strings of an encrypted file are encrypted with its key.

#include "Platform/Pdf/PdfEditor.h"

#include <QByteArray>
#include <QString>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <map>

class TPdfUpdate {
public:
    // Pdf was read from FileName (with its password when it is encrypted).
    TPdfUpdate(QPDF& Pdf, const QString& FileName);

    // The number of a new object.
    QPDFObjGen NewObject();
    // Writes the indirect object anew as it stands in Pdf (not a stream).
    void Update(QPDFObjectHandle Object);
    // Writes Body as object Id; Body is the object's PDF text.
    void Put(QPDFObjGen Id, const QByteArray& Body);
    // A trailer entry written with the update (/Info of a new dictionary).
    void SetTrailer(const QByteArray& Key, const QByteArray& Value) { FTrailer[Key] = Value; }
    bool IsEmpty() const { return FObjects.empty(); }

    // The PDF text of a direct object held by object Owner; its strings are
    // encrypted unless Plain.
    QByteArray Serialize(QPDFObjectHandle Object, QPDFObjGen Owner, bool Plain = false) const;
    // A text string of object Owner as a hexadecimal PDF string, encrypted.
    QByteArray StringText(const QByteArray& Bytes, QPDFObjGen Owner) const;

    // The update's bytes, for a file of the size it had when read.
    QByteArray Build() const;
    qint64 FileSize() const { return FFileSize; }
    // Appends Bytes to FileName; when that fails the file is cut back to
    // Size and EPdfError raised.
    static void AppendToFile(const QString& FileName, qint64 Size, const QByteArray& Bytes);
    // Build and AppendToFile in one.
    void Append() const;

private:
    QPDF& FPdf;
    QString FFileName;
    qint64 FFileSize = 0;
    qint64 FPrevXRef = -1;
    bool FEndsWithEol = true;
    int FNextObject = 0;
    std::map<QPDFObjGen, QByteArray> FObjects;
    std::map<QByteArray, QByteArray> FTrailer;
    // Encryption of strings.
    bool FEncrypted = false;
    bool FAes = false;
    int FV = 0, FR = 0;
    std::string FKey;
};
