#pragma once
// Base of the HTML layout-engine tasks: turns whatever source it is given
// (an HTML file, an internet shortcut, a web address, a web archive, a
// zipped HTML book, a phone message backup, or nothing, when the document
// comes from the descendant's callbacks) into one local HTML file, sets the
// base for the document's relative references, and hands the file to
// ConvertHTML.

#include "Common/Exceptions.h"
#include "Converter/Core/ConvMan.h"

class THTMLConvertProperties;

WENDLORE_EXCEPTION(EInvalidCast, Exception)

class TCustomHTMLTask : public TCustomTask {
public:
    explicit TCustomHTMLTask(TCustomProperties* Properties);

    // crSkip when an internet shortcut holds no address; else the result of
    // ConvertHTML. Temporary files made here are removed afterwards.
    TConvertResult Convert(const QString& Source, const QString& Dest, PCustomInfo CustomInfo) override;
    // Converts the prepared local file (an empty Source: the document given
    // by the callbacks) to Dest.
    virtual TConvertResult ConvertHTML(const QString& Source, const QString& Dest) = 0;
    // Called just before ConvertHTML with the prepared file (which it may
    // change) and the response headers of a downloaded page.
    virtual void PrepareHTML(QString& Source, const QString& Headers) {}
    // Passed to the web-archive expansion.
    virtual bool EnlargeImages() { return false; }

    // The options object; raises EInvalidCast for any other class.
    THTMLConvertProperties* HTMLProperties() const;
    // A reference of the document resolved against the source's base: a
    // local path for a file reference (unless KeepURL), else the address.
    QString ResolveURL(const QString& URL, bool KeepURL) const;
    // Whether a local path lies inside the folder of the source being
    // converted (the only local files a document may load).
    bool IsInsideSourceFolder(const QString& Path) const;
    const QString& URLRoot() const { return FURLRoot; }

    // A file of UTF-16 text without byte-order mark: its second byte is 0.
    // Convert copies such a file to UTF-8 whatever the engine.
    static bool IsUnicodeFile(const QString& FileName);
    // Copies UTF-16 (little endian) text to UTF-8.
    static void ConvertToUTF8(const QString& Source, const QString& Dest);
    // Extracts a zipped HTML book into a new temporary folder; gives the
    // path of its "index.html". Raises when the archive can't be read or
    // holds more than the limits allow.
    QString UnpackHTMLZ(const QString& FileName);

protected:
    // The base of relative references: a folder with its trailing
    // delimiter, or a scheme and host ("https://host"); set by each Convert.
    QString FURLRoot;
};
