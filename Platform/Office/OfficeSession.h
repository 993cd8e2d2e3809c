#pragma once
// Word formats through the office program (LibreOffice, headless) in a helper
// process: HTML to RTF, DOC or DOCX; RTF or DOCX to another of these; several
// RTF or DOCX parts merged into one document.
//
// The helper is started on the first conversion and serves every later one
// of the process; it runs with its own profile in the private temporary
// folder, without network, and never lets a document run macros or update
// links. Where the office program is missing or fails, the conversion raises
// EOfficeError with a clear message and writes nothing. When it (or the
// helper) dies during a conversion, a new one is started and given that
// conversion once more; the next conversion starts one in any case.

#include "Common/Exceptions.h"

#include <QString>
#include <QStringList>

#include <memory>

WENDLORE_EXCEPTION(EOfficeError, ECanNotConvert)
// The office program is missing or could not be started: it failed no
// document of its own.
WENDLORE_EXCEPTION(EOfficeNotStarted, EOfficeError)

enum class TOfficeFormat { RTF, DOC, DOCX };
// How a source is read: by what its content shows, or as HTML or RTF
// whatever its name says. HTML is a page ConvertHtmlThroughOffice wrote:
// its links' targets are placeholders, the document gets the targets.
enum class TOfficeInput { Detect, HTML, RTF };

// Paper of a converted document, in inches.
struct TOfficePaper {
    double Width = 8.27;
    double Height = 11.69;
    double Left = 0.3, Top = 0.3, Right = 0.3, Bottom = 0.3;
    bool Landscape = false;
};

// The pictures the office program took out of a document it wrote, by
// their names in it: those it could not read (a DOCX or DOC would show
// another such picture's bytes in their place).
struct TOfficeLeftOut {
    QStringList Unreadable;
};

// The output format of a file name's extension: "docx" gives DOCX, "rtf"
// RTF, anything else DOC.
TOfficeFormat OfficeFormatOfFile(const QString& FileName);

class TOfficeSession {
public:
    // The one session of the process.
    static TOfficeSession& Instance();
    // The office program used; an empty text or a name that is not found
    // makes every conversion fail (tests use this for the missing program).
    // Stops a running helper.
    static void SetProgram(const QString& Program);
    static QString Program();
    // Whether the office program and the helper's interpreter are there.
    static bool Available();

    ~TOfficeSession();

    // Converts the file Source, read as Input says, into Dest in Format. With Paper, every page of the document
    // gets that size and those margins. Dest is written under a temporary
    // name beside it and renamed when complete. The pictures taken out of
    // it are answered.
    TOfficeLeftOut Convert(const QString& Source, TOfficeInput Input, const QString& Dest, TOfficeFormat Format,
                           const TOfficePaper* Paper = nullptr);
    // Writes Base (when not empty) followed by Parts, each part after its
    // heading (Headings[i] before Parts[i]; a heading past the parts ends
    // the document), into Dest. With NewPage each heading starts a page;
    // with TOC a table of contents opens the document, the part headings
    // its first level and the parts' own headings below them. A part that
    // can't be read leaves only its heading. The pictures taken out are
    // answered, as by Convert.
    TOfficeLeftOut Merge(const QStringList& Parts, const QStringList& Headings, const QString& Base,
                         const QString& Dest, TOfficeFormat Format, bool TOC, bool NewPage);
    // Ends the helper and the office program (also done at exit).
    void Stop();
    // Whether a helper is running.
    bool Running() const;

    // Seconds allowed for the office program's start and for one request.
    int StartTimeout = 240;
    int RequestTimeout = 180;

private:
    TOfficeSession();
    class TImpl;
    std::unique_ptr<TImpl> FImpl;
};
