// The XLSX form of a sheet, over libxlsxwriter in its constant-memory mode:
// each row goes to a temporary file as soon as the next one starts.
#include "Platform/Sheet/Sheet.h"

#include "Common/Exceptions.h"
#include "Common/xFileUtil.h"
#include "Platform/Zip/ZipArchive.h"

#include <QBuffer>
#include <QFile>
#include <QScopeGuard>

#include <xlsxwriter.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace {

lxw_color_t Rgb(const QColor& C)
{
    // Packed as 0xRRGGBB: red 255, green 128 and blue 0 give 0xFF8000. Alpha is dropped.
    return lxw_color_t((C.red() << 16) | (C.green() << 8) | C.blue());
}

class TXlsxSheet : public TSheet {
public:
    TXlsxSheet(const QString& FileName, const QString& TempFolder)
        : FFileName(QFile::encodeName(FileName)), FTempFolder(QFile::encodeName(TempFolder))
    {
        lxw_workbook_options Options{};
        // In this mode a row has left memory once a later one is begun, so cells must come row by
        // row from the top.
        Options.constant_memory = LXW_TRUE;
        Options.tmpdir = FTempFolder.isEmpty() ? nullptr : FTempFolder.data();
        // The parts of a long report may pass 4 GB.
        Options.use_zip64 = LXW_TRUE;
        FBook = workbook_new_opt(FFileName.constData(), &Options);
        if (!FBook) throw EFCreateError(QStringLiteral("Cannot create file \"%1\"").arg(FileName));
        FSheet = workbook_add_worksheet(FBook, nullptr);
        if (!FSheet) throw EFCreateError(QStringLiteral("Cannot create a worksheet in \"%1\"").arg(FileName));
    }
    ~TXlsxSheet() override
    {
        // FBook is still set here only when Save was not called; the book is then freed without
        // being written.
        if (FBook) lxw_workbook_free(FBook);
    }

    void WriteText(int Row, int Col, const QString& Text, int Format) override
    {
        // Measured before escaping, as a cell shows the text itself and not the longer "_xHHHH_"
        // forms.
        Measure(Col, Text);
        Check(worksheet_write_string(FSheet, lxw_row_t(Row), lxw_col_t(Col), XlsxText(Text).constData(), Fmt(Format)));
    }
    void WriteNumber(int Row, int Col, double Value, int Format) override
    {
        // The cell stores the bare number; this text is made only to learn how wide the number
        // looks in its format.
        Measure(Col, FormatNumber(Value, FFormats[size_t(Format)].NumberFormat, FormatSettings));
        Check(worksheet_write_number(FSheet, lxw_row_t(Row), lxw_col_t(Col), Value, Fmt(Format)));
    }
    void WriteBoolean(int Row, int Col, bool Value, int Format) override
    {
        Measure(Col, Value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
        Check(worksheet_write_boolean(FSheet, lxw_row_t(Row), lxw_col_t(Col), Value, Fmt(Format)));
    }
    void WriteBlank(int Row, int Col, int Format) override
    {
        if (Format == 0) return;
        Check(worksheet_write_blank(FSheet, lxw_row_t(Row), lxw_col_t(Col), Fmt(Format)));
    }
    void WriteLink(int Row, int Col, const QString& Target, bool NetworkPath, const QString& Text, int Format) override
    {
        Measure(Col, Text);
        // The "external:" prefix tells the library that the target is a file and not a web
        // address. A network path goes in the same way, so NetworkPath makes no difference here.
        const QByteArray Url = (QStringLiteral("external:") + Target).toUtf8();
        const lxw_error E = worksheet_write_url_opt(FSheet, lxw_row_t(Row), lxw_col_t(Col), Url.constData(), Fmt(Format),
                                                    XlsxText(Text).constData(), nullptr);
        // A target too long for a link leaves the text without it.
        if (E == LXW_ERROR_255_STRING_LENGTH_EXCEEDED || E == LXW_ERROR_WORKSHEET_MAX_URL_LENGTH_EXCEEDED ||
            E == LXW_ERROR_WORKSHEET_MAX_NUMBER_URLS_EXCEEDED)
            WriteText(Row, Col, Text, Format);
        else
            Check(E);
        Q_UNUSED(NetworkPath);
    }
    void InsertImage(int Row, int Col, const QImage& Image, int XOffset, int YOffset, const QString& Name) override
    {
        QByteArray Png;
        QBuffer B(&Png);
        B.open(QIODevice::WriteOnly);
        if (Image.isNull() || !Image.save(&B, "PNG")) return;
        QByteArray Description = Name.toUtf8();
        lxw_image_options O{};
        O.x_offset = XOffset;
        O.y_offset = YOffset;
        O.x_scale = 1;
        O.y_scale = 1;
        O.description = Description.data();
        // The library copies the picture. One it refuses is left out, as an
        // unreadable one is.
        worksheet_insert_image_buffer_opt(FSheet, lxw_row_t(Row), lxw_col_t(Col),
                                          reinterpret_cast<const unsigned char*>(Png.constData()), size_t(Png.size()), &O);
    }
    void SetColumnWidth(int Col, double Width) override
    {
        worksheet_set_column(FSheet, lxw_col_t(Col), lxw_col_t(Col), Width, nullptr);
    }
    void SetRowHeight(int Row, double Points) override
    {
        // Set the height while the row is still the current one; a row already in the temporary
        // file can't be altered.
        worksheet_set_row(FSheet, lxw_row_t(Row), Points, nullptr);
    }
    void Save() override
    {
        lxw_workbook* B = FBook;
        // Cleared before the call, because CloseWorkbook frees the book even when it raises, and
        // the destructor would free it again. FSheet and the formats in FLxw go with the book, so
        // nothing may be written after Save.
        FBook = nullptr;
        CloseWorkbook(B, QFile::decodeName(FFileName));
    }

private:
    void Check(lxw_error E)
    {
        if (E != LXW_NO_ERROR) throw EInOutError(QStringLiteral("Cannot write the worksheet: %1").arg(QString::fromUtf8(lxw_strerror(E))));
    }
    lxw_format* Fmt(int Index)
    {
        if (Index <= 0) return nullptr;
        // A format is made at its first use and then found by index: index 3 grows FLxw to 4
        // slots, and the null ones wait for their own first use.
        if (FLxw.size() <= size_t(Index)) FLxw.resize(size_t(Index) + 1, nullptr);
        lxw_format*& F = FLxw[size_t(Index)];
        if (F) return F;
        const TCellFormat& C = FFormats[size_t(Index)];
        F = workbook_add_format(FBook);
        if (!C.FontName.isEmpty()) format_set_font_name(F, C.FontName.toUtf8().constData());
        if (C.FontSize > 0) format_set_font_size(F, C.FontSize);
        if (C.Bold) format_set_bold(F);
        if (C.FontColor.isValid()) format_set_font_color(F, Rgb(C.FontColor));
        if (C.Fill.isValid()) {
            format_set_pattern(F, LXW_PATTERN_SOLID);
            format_set_bg_color(F, Rgb(C.Fill));
        }
        if (C.Border) {
            format_set_border(F, LXW_BORDER_THIN);
            format_set_border_color(F, 0x000000);
        }
        if (!C.NumberFormat.isEmpty()) format_set_num_format(F, C.NumberFormat.toUtf8().constData());
        switch (C.HAlign) {
        case TCellFormat::alLeft: format_set_align(F, LXW_ALIGN_LEFT); break;
        case TCellFormat::alCenter: format_set_align(F, LXW_ALIGN_CENTER); break;
        case TCellFormat::alRight: format_set_align(F, LXW_ALIGN_RIGHT); break;
        default: break;
        }
        if (C.VCenter) format_set_align(F, LXW_ALIGN_VERTICAL_CENTER);
        return F;
    }

    QByteArray FFileName;
    QByteArray FTempFolder;
    lxw_workbook* FBook = nullptr;
    lxw_worksheet* FSheet = nullptr;
    std::vector<lxw_format*> FLxw;
};

} // namespace

namespace {

bool IsXmlChar(char16_t C)
{
    // Surrogates pass, as a single code unit can't tell whether its pair is present; XlsxEscapedAt
    // looks at the neighbours.
    return C >= 0x20 ? C != 0xFFFE && C != 0xFFFF : C == u'\t' || C == u'\n' || C == u'\r';
}

// "_xHHHH_" starts at i.
bool IsEscapeAt(const QString& S, qsizetype i)
{
    // All seven characters must be there, so a text ending in "_x0041" has no escape. The test for
    // less than 128 comes before isxdigit, which takes only small values.
    return i + 6 < S.size() && S[i] == u'_' && S[i + 1] == u'x' && S[i + 6] == u'_'
           && std::all_of(S.cbegin() + i + 2, S.cbegin() + i + 6, [](QChar H) { return H.unicode() < 128 && isxdigit(H.unicode()); });
}

} // namespace

namespace {

// Text escaped: characters XML can't hold as "_xHHHH_"; a literal escape
// escaped itself, or kept as an escape when Escaped (the text is escaped
// already). At most Limit characters of the cell (an escape is one, a
// surrogate pair two, never cut in two).
QString Escape(const QString& Text, bool Escaped, qsizetype Limit)
{
    QString R;
    R.reserve(Text.size());
    // Counts characters of the cell, not of the result: "_x0041_" adds 7 as literal text but 1
    // when Escaped, and a control character adds 1 although 7 are written.
    qsizetype Shown = 0;
    for (qsizetype i = 0; i < Text.size();) {
        const char16_t C = Text[i].unicode();
        const bool Pair = QChar::isHighSurrogate(C) && i + 1 < Text.size() && Text[i + 1].isLowSurrogate();
        const qsizetype Units = Pair ? 2 : 1;
        // Tested for the whole pair before it is added: at 32766 of 32767 a pair needs 2, so it is
        // left out with everything after it.
        if (Shown + Units > Limit) break;
        Shown += Units;
        if (Pair) {
            R += QStringView(Text).mid(i, 2);
        } else if (Escaped && IsEscapeAt(Text, i)) {
            // Copied whole, so its last "_" is used up and can't begin another escape: of
            // "_x0041_x0042_" the rest, "x0042_", is plain text.
            R += QStringView(Text).mid(i, 7);
            i += 7;
            continue;
        } else {
            // Only the "_" that begins a literal escape is replaced; "x0041_" then follows as it
            // stands, which gives "_x005F_x0041_".
            R += XlsxEscapedAt(Text, i);
        }
        i += Units;
    }
    return R;
}

} // namespace

QString XlsxEscapeOf(char16_t C)
{
    return QStringLiteral("_x%1_").arg(QString::number(int(C), 16).toUpper().rightJustified(4, u'0'));
}

QString XlsxEscapedAt(const QString& Text, qsizetype i)
{
    const char16_t C = Text[i].unicode();
    // Looks both ways, so i may be on either half of a pair; a half whose partner is there comes
    // back as it is.
    const bool Paired = (QChar::isHighSurrogate(C) && i + 1 < Text.size() && Text[i + 1].isLowSurrogate())
                        || (QChar::isLowSurrogate(C) && i > 0 && Text[i - 1].isHighSurrogate());
    if (!Paired && (!IsXmlChar(C) || QChar::isSurrogate(C))) return XlsxEscapeOf(C);
    if (IsEscapeAt(Text, i)) return XlsxEscapeOf(u'_');
    return QString(QChar(C));
}

QString XlsxEscaped(const QString& Text)
{
    return Escape(Text, false, Text.size());
}

QByteArray XlsxText(const QString& Text)
{
    // The limit applies to the text before escaping, so the result may be longer than 32767.
    return Escape(Text, false, SheetMaxCellText).toUtf8();
}

QByteArray XlsxEscapedText(const QString& Escaped)
{
    return Escape(Escaped, true, SheetMaxCellText).toUtf8();
}

void CloseWorkbook(lxw_workbook* Book, const QString& Written)
{
    // Cleared first, so that a value left by an earlier call is not given as the reason. If it is
    // still 0 after a failure, the library's own text is used.
    errno = 0;
    const lxw_error E = workbook_close(Book);
    if (E == LXW_NO_ERROR) return;
    const QString Why = errno ? QString::fromLocal8Bit(std::strerror(errno)) : QString::fromUtf8(lxw_strerror(E));
    throw EOutputWriteError(QStringLiteral("Cannot write file \"%1\". %2").arg(Written, Why));
}

void PlaceWorkbook(const QString& Written, const QString& Target)
{
    // Declared before Book, so it runs after Book is closed and unmapped, also when an exception
    // leaves the function; some systems refuse to remove an open file.
    const auto Drop = qScopeGuard([&] { QFile::remove(Written); });
    QFile Book(Written);
    QString Why;
    if (!Book.open(QIODevice::ReadOnly)) {
        Why = Book.errorString();
    } else {
        const uchar* Bytes = Book.size() > 0 ? Book.map(0, Book.size()) : nullptr;
        try {
            if (!Bytes || TZipArchive(Bytes, Book.size(), Written).Count() == 0) Why = QStringLiteral("The workbook is not whole");
        } catch (const EZipError& E) {
            Why = QStringLiteral("The workbook is not whole: %1").arg(E.Message());
        }
    }
    // Copied into an output file of the target's, which has a user's file's
    // mode (the aside file is private) and is named only when whole.
    if (Why.isEmpty()) {
        TOutputFile Out(Target);
        if (!Out.Open(false, true)) Why = Out.errorString();
        else if (Why = CopyFileInto(Written, Out); Why.isEmpty() && !Out.Commit()) Why = Out.errorString();
    }
    // Each step leaves its reason in Why and the next runs only while that is empty, so the first
    // failure is the one told.
    if (!Why.isEmpty()) throw EOutputWriteError(QStringLiteral("Cannot write file \"%1\". %2").arg(Target, Why));
}

std::unique_ptr<TSheet> CreateXlsxSheet(const QString& FileName, const QString& TempFolder)
{
    return std::make_unique<TXlsxSheet>(FileName, TempFolder);
}
