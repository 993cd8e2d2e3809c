#pragma once
// The text converters: converters that turn a document into RTF (import)
// and converters that write RTF as another format (export), each found by a
// file's extension or by its class name. The converters here are those of
// the office program (Platform/Office): HTML and Word documents are
// imported; RTF is exported as DOC or DOCX. One conversion runs at a time in
// the process.

#include "Common/Exceptions.h"
#include "Common/TObject.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QIODevice;
enum class TOfficeFormat;

// Progress of a conversion in percent.
using TConvertingEvent = std::function<void(TObject* Sender, int Percent)>;

// Codes of EMSConverterException.
enum : quint32 {
    msceCanNotLoad = 1,       // the office program is not there or does not start
    msceNoConverter = 4,      // no converter fits the file or the class name
    msceBusy = 5,             // a conversion is already running in the process
    msceConversionFailed = 100, // the office program failed on the document
};

class EMSConverterException : public Exception {
public:
    // The message is FetchError when given, else "Converter error " and the code.
    explicit EMSConverterException(quint32 Code, const QString& FetchError = QString());
    quint32 Code() const { return FCode; }

private:
    quint32 FCode;
};

class TMSConverterList;

class TMSConverter : public TObject {
public:
    explicit TMSConverter(TMSConverterList* AOwner);

    // The converter's extensions separated by blanks.
    const QString& Extensions() const { return FExtensions; }
    const QString& Name() const { return FName; }
    // The office program that does the work.
    const QString& Path() const { return FPath; }
    void SetPath(const QString& Value) { FPath = Value; }
    // "*.ext" for each extension, joined by ";".
    const QString& Filter() const { return FFilter; }
    const QString& ConvClass() const { return FConvClass; }

    // The file exists.
    bool IsFormatCorrect(const QString& FileName) const;
    // Writes the RTF of FileName to Stream.
    void ConvertToRTF(const QString& FileName, QIODevice& Stream, const TConvertingEvent& ProgressProc);
    // Writes the RTF read from Stream (from its position) as FileName.
    void ConvertFromRTF(const QString& FileName, QIODevice& Stream, const TConvertingEvent& ProgressProc);

private:
    friend class TMSConverterList;
    QString FExtensions;
    QString FName;
    QString FPath;
    QString FFilter;
    TMSConverterList* FOwner;
    QString FConvClass;
    bool FIsHTML = false;
    TOfficeFormat FFormat{};
};

class TMSConverterList : public TObject {
public:
    // The import list, or the export list.
    explicit TMSConverterList(bool Import);

    const std::vector<std::unique_ptr<TMSConverter>>& List() const { return FList; }
    // Every extension of the list once, each followed by ";".
    const QString& Filter();
    // The first converter whose extensions hold the file's extension (lower
    // case) and whose class is "HTML" or that accepts the file; null when none.
    TMSConverter* Find(const QString& FileName) const;
    // The converter of that class name, ignoring case; null when none.
    TMSConverter* FindConvClass(const QString& ConvClass) const;

private:
    QString FFilter;
    std::vector<std::unique_ptr<TMSConverter>> FList;
};

class TMSConverters : public TObject {
public:
    TMSConverterList& ImportConverters();
    TMSConverterList& ExportConverters();
    // The RTF of FileName into Stream, through the converter of class
    // ConvClass when given, else the import converter that fits the file.
    void ConvertToRTF(const QString& FileName, QIODevice& Stream, const QString& ConvClass,
                      const TConvertingEvent& ProgressProc);
    // The RTF of Stream written as FileName, through the converter of class
    // ConvClass when given, else the export converter that fits the name.
    void ConvertFromRTF(const QString& FileName, QIODevice& Stream, const QString& ConvClass,
                        const TConvertingEvent& ProgressProc);

private:
    std::unique_ptr<TMSConverterList> FExportConverters;
    std::unique_ptr<TMSConverterList> FImportConverters;
};

// This thread's converters, made on first use and kept for the thread's life.
TMSConverters& ThreadMSConverters();
