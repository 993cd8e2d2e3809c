#pragma once
// Digital signatures of PDF files: a signature field with a detached CMS
// signature (SHA-256) made with the certificate and key of a PKCS#12 file,
// appended to the file as an incremental update so that every byte before
// it is covered by the signature.

#include <QString>

struct TPdfSignature {
    QString FieldName;   // the signature field's name
    QString PFXFile;     // the PKCS#12 file with the certificate and its key
    QString PFXPassword;
    QString Reason;
    QString Location;
    QString Contact;
};

// Signs InputFile into OutputFile (the same file to sign in place; another
// file gets a copy of InputFile with the signature). OpenPassword opens an
// encrypted file. False with Error set (never holding a password) when no
// signature was written; the files are then as they were.
bool SignPdf(const QString& InputFile, const QString& OpenPassword, const QString& OutputFile,
             const TPdfSignature& Signature, QString& Error);
