/*
 * Writes converted documents in three independent ways: HTML to DOCX or RTF through the office
 * session, HTML to wrapped UTF-16 plain text, and text to an xlsx workbook. The functions share no
 * state. The text and workbook exports create the destination folder themselves and report failure
 * by throwing.
 */
#include "Converter/HTML/HTMRichText.h"

#include "Common/xFileUtil.h"
#include "Common/xLogFile.h"
#include "Common/xUtils.h"
#include "Converter/Core/HTMProp.h"
#include "Converter/HTML/TextBytes.h"
#include "Platform/Office/OfficeSession.h"
#include "Platform/Sheet/Sheet.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>

#include <xlsxwriter.h>

namespace {

// A document that loads nothing it refers to.
class TTextOnlyDocument : public QTextDocument {
protected:
    // An invalid QVariant stands for "no such resource", so setHtml opens none of the pictures or
    // style sheets the HTML names.
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

} // namespace

// The format follows the convert type, not the extension of Dest: DOCX for htDOC outside a
// combined run, RTF for everything else.
QList<TOfficePicture> HTMExportRichText(const QString& HTML, const QString& Dest, THTMLConvertProperties& Prop,
                                        const THTMPictureLookup& Pictures)
{
    const PaperProp::TPaperProperties& P = *Prop.Paper();
    // All sizes and margins are requested in inches, so Paper holds a single unit.
    TOfficePaper Paper;
    Paper.Width = P.Width(puInches);
    Paper.Height = P.Height(puInches);
    Paper.Left = P.GetMargin(pmLeft, puInches);
    Paper.Top = P.GetMargin(pmTop, puInches);
    Paper.Right = P.GetMargin(pmRight, puInches);
    Paper.Bottom = P.GetMargin(pmBottom, puInches);
    Paper.Landscape = P.Orientation() == poLandscape;
    // Wraps the caller's lookup so that a std::exception becomes a logged warning and a plain
    // false, instead of passing up through the office conversion. An empty Pictures gives false
    // without a log entry.
    const TOfficePictureLookup Logged = [&](const QString& Reference, QByteArray& Data) {
        if (!Pictures) return false;
        try {
            if (Pictures(Reference, Data)) return true;
        } catch (const std::exception& E) {
            Prop.AddLog(liWarning, Reference, QString::fromUtf8(E.what()));
            return false;
        }
        Prop.AddLog(liDebug, Reference, QStringLiteral("not found"));
        return false;
    };
    // The parts of a combined DOC run stay RTF until they are joined.
    const TOfficeFormat Format = Prop.ConvertType() == htDOC && !Prop.CombineFiles() ? TOfficeFormat::DOCX : TOfficeFormat::RTF;
    return ConvertHtmlThroughOffice(HTML, Logged, Dest, Format, &Paper);
}

void HTMExportUnicodeText(const QByteArray& SourceText, const QString& Dest)
{
    QString HTML;
    // The bytes are lowercased for the test only, so "charset=UTF-8" counts too. Without this
    // declaration DecodeTextBytes picks the decoding.
    if (SourceText.toLower().contains("charset=utf-8")) {
        HTML = QString::fromUtf8(SourceText.startsWith("\xef\xbb\xbf") ? SourceText.mid(3) : SourceText);
    } else {
        HTML = DecodeTextBytes(SourceText);
    }
    TTextOnlyDocument Doc;
    Doc.setHtml(HTML);
    QStringList Lines;
    // Paragraphs and line breaks both end a line; no-break spaces are
    // blanks; pictures and other objects have no text.
    QString Text = Doc.toPlainText();
    Text.replace(QChar(0x2029), u'\n').replace(QChar(0x2028), u'\n').replace(QChar(0xA0), u' ');
    Text.remove(QChar(0xFFFC));
    for (const QString& Line : Text.split(u'\n')) Lines << WrapTextLine(Line, 80);

    // Byte-order mark of UTF-16LE, written by hand because the encoder adds none by default.
    QByteArray Bytes("\xff\xfe", 2);
    QStringEncoder Encoder(QStringConverter::Utf16LE);
    Bytes += Encoder.encode(Lines.join(QStringLiteral("\r\n")));
    ForceFolder(ExtractPathEx(Dest));
    TOutputFile Out(Dest);
    // Commit is reached only after every byte was written; a failed open, a short write or a
    // failed commit all end in the exception.
    if (!Out.Open() || Out.write(Bytes) != Bytes.size() || !Out.Commit())
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(Dest, Out.errorString()));
}

void HTMTextToWorkbook(const QString& Source, const QString& Dest)
{
    QFile In(Source);
    if (!In.open(QIODevice::ReadOnly)) throw EFileNotFound(QStringLiteral("File not found: \"%1\"").arg(Source));
    const QStringList Lines = SplitTextLines(DecodeTextBytes(In.readAll()));
    // Checked before any folder or temporary file is made. Exactly LXW_ROW_MAX lines still fit, as
    // rows count from 0.
    if (Lines.size() > LXW_ROW_MAX)
        throw ECanNotConvert(QStringLiteral("\"%1\" has more lines than a worksheet has rows").arg(Source));

    MakeFolder(ExtractPathEx(Dest));
    // The library writes the workbook aside in the program's private
    // folder, its own temporary files too; named as Dest when whole.
    const QString Aside = GetTempFileNameEx(QStringLiteral("xlsx"));
    // Removes the temporary workbook on every exit by exception until it is dismissed below.
    auto Drop = qScopeGuard([&] { QFile::remove(Aside); });
    // Options.tmpdir points into this buffer, so it must stay alive and unchanged while Options is
    // in use.
    QByteArray TempDir = QFile::encodeName(GetTempFolder());
    lxw_workbook_options Options{};
    Options.tmpdir = TempDir.data();
    Options.use_zip64 = 1;
    lxw_workbook* Book = workbook_new_opt(QFile::encodeName(Aside).constData(), &Options);
    if (!Book) throw ECanNotConvert(QStringLiteral("The workbook \"%1\" could not be made").arg(Dest));
    lxw_worksheet* Sheet = workbook_add_worksheet(Book, nullptr);
    // A run of tabs, blanks and bars is one separator: "| a | b |" gives "a" and "b" in the first
    // two columns.
    static const QRegularExpression Separators(QStringLiteral("[\\t |]+"));
    lxw_error Error = LXW_NO_ERROR;
    // Row i is line i, so a blank line leaves an empty row. The first error ends both loops.
    for (qsizetype i = 0; i < Lines.size() && Error == LXW_NO_ERROR; ++i) {
        const QStringList Words = Lines[i].split(Separators, Qt::SkipEmptyParts);
        if (Words.size() > LXW_COL_MAX) Error = LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE;
        for (qsizetype j = 0; j < Words.size() && Error == LXW_NO_ERROR; ++j) {
            // Kept in a variable so that constData() stays valid during the call.
            const QByteArray Word = XlsxText(Words[j]);
            Error = worksheet_write_string(Sheet, lxw_row_t(i), lxw_col_t(j), Word.constData(), nullptr);
        }
    }
    if (Error != LXW_NO_ERROR) {
        // Closing is also what frees the workbook, so it is needed after an error too; the guard
        // then deletes the file.
        workbook_close(Book);
        throw ECanNotConvert(QStringLiteral("The workbook \"%1\" could not be written: %2")
                                 .arg(Dest, QString::fromUtf8(lxw_strerror(Error))));
    }
    CloseWorkbook(Book, Aside);
    // Dismissed only once the workbook is closed, just before PlaceWorkbook receives the file.
    Drop.dismiss();
    PlaceWorkbook(Aside, Dest);
}
