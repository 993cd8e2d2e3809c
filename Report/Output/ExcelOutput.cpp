/*
 * Walks the data set once and writes each row into a TSheet; the derived classes change only which
 * sheet is made and how it is finished. Process looks up the fields, calls CreateSheet, registers
 * the cell formats, writes the header and the rows, then sets the column widths and calls
 * SaveToStream. The text and HTML sheets get the output stream itself, while the workbook is built
 * in a temporary file that SaveToStream copies and the destructor deletes. These steps share XLS,
 * which Process frees at its end.
 */
#include "Report/Output/ExcelOutput.h"

#include "Common/xFileUtil.h"
#include "Common/xUtils.h"
#include "Converter/Core/ReportProp.h"
#include "Converter/Core/cmTranslate.h"
#include "Platform/DataSet/DataSet.h"

#include <QFile>
#include <QFileDevice>
#include <QFileInfo>

#include <algorithm>

namespace {

bool Same(const QString& A, const char* B)
{
    return A.compare(QLatin1String(B), Qt::CaseInsensitive) == 0;
}

QImage BlobImage(TField* Field)
{
    // A missing field, a null value and bytes that Qt cannot decode all end as a null image, so
    // callers need just one isNull test.
    if (!Field || Field->IsNull()) return QImage();
    return QImage::fromData(Field->AsBytes());
}

// A layout column written to the sheet, with its field.
struct TSheetColumn {
    TReportColumn* Column;
    // Null for a thumbnail column whose data set has no such field.
    TField* Field;
    // Taken from the layout's definition, not from the field, whose own type may be a number.
    bool Boolean;
    bool Thumbnail;
};

} // namespace

TExcelOutput::~TExcelOutput()
{
    // Empty for the text and HTML writers, whose CreateSheet does not set it.
    if (!FTempFile.isEmpty()) QFile::remove(FTempFile);
}

std::unique_ptr<TSheet> TExcelOutput::CreateSheet(QIODevice&, TReportProperties&)
{
    FTempFile = GetTempFileNameEx(QStringLiteral("xlsx"));
    return CreateXlsxSheet(FTempFile, GetTempFolder());
}

void TExcelOutput::SaveToStream(QIODevice& Stream)
{
    // The workbook has to be saved before the temporary file is opened for the copy below.
    XLS->Save();
    QFile Book(FTempFile);
    if (!Book.open(QIODevice::ReadOnly)) throw EFOpenError(QStringLiteral("Cannot open file \"%1\"").arg(FTempFile));
    while (!Book.atEnd()) {
        const QByteArray Chunk = Book.read(1 << 20);
        // An empty chunk before the end of the file means that reading failed; without this test
        // the loop would never finish.
        if (Chunk.isEmpty() || Stream.write(Chunk) != Chunk.size())
            throw EInOutError(QStringLiteral("Cannot write the report: %1").arg(Stream.errorString()));
    }
}

std::unique_ptr<TSheet> TTextOutput::CreateSheet(QIODevice& Stream, TReportProperties&)
{
    return CreateTextSheet(Stream);
}

void TTextOutput::SaveToStream(QIODevice&)
{
    XLS->Save();
}

std::unique_ptr<TSheet> THTMLOutput::CreateSheet(QIODevice& Stream, TReportProperties& Report)
{
    auto* File = dynamic_cast<QFileDevice*>(&Stream);
    if (!File) throw EInvalidParam(QStringLiteral("Only file stream supported"));
    // For a TOutputFile the pictures folder takes its name from Target, not from the name of the
    // file being written.
    const auto* Out = dynamic_cast<TOutputFile*>(&Stream);
    const QString Target = Out ? Out->Target() : File->fileName();
    const QString Images = ExtractFileBaseName(Target, true) + QStringLiteral("_Images");
    const QString Title = Report.Name().isEmpty() ? Translate(QStringLiteral("Report")) : Report.Name();
    return CreateHtmlSheet(Stream, Images, Title);
}

void THTMLOutput::SaveToStream(QIODevice&)
{
    XLS->Save();
}

void TExcelOutput::Process(QIODevice& Stream, TReportProperties& Report, TReportStyle*, TDataSet& Qr)
{
    FLayout = Report.Layout();
    const TReportLayout& L = *FLayout;
    const TReportViewProperties View = L.ViewProperties();

    // The column of file names, and whether names link to their files.
    QString FileNameCol;
    // FileName wins over FilePath, and a name counts only if both the data set and the layout have
    // it. If neither does, the name cells show the Name field, carry no links and have a blank
    // heading.
    for (const char* N : {"FileName", "FilePath"})
        if (Qr.FindField(QLatin1String(N)) && L.Find(QLatin1String(N))) {
            FileNameCol = QLatin1String(N);
            break;
        }
    TField* PathField = Qr.FindField(QStringLiteral("path"));
    // Name, Is_Folder and Level are used below without a null test, so the data set must have
    // them; path, FileIcon and Thumbnail are optional.
    TField* NameField = Qr.FieldByName(QStringLiteral("Name"));
    const bool Links = !FileNameCol.isEmpty() && PathField;
    TField* IsFolder = Qr.FieldByName(QStringLiteral("Is_Folder"));
    Qr.FieldByName(QStringLiteral("Owner_ID"));
    TField* Level = Qr.FieldByName(QStringLiteral("Level"));
    TField* FileField = FileNameCol.isEmpty() ? nullptr : Qr.FieldByName(FileNameCol);
    TField* FileIcon = Qr.FindField(QStringLiteral("FileIcon"));
    TField* Thumbnail = Qr.FindField(QStringLiteral("Thumbnail"));

    XLS = CreateSheet(Stream, Report);
    XLS->FormatSettings = Qr.FormatSettings;
    TCellFormat Header;
    Header.FontName = QStringLiteral("Arial");
    Header.FontSize = 12;
    Header.Bold = true;
    Header.FontColor = QColor(255, 255, 255);
    Header.Fill = QColor(0, 0, 139);
    Header.Border = true;
    const int fHeader = XLS->AddFormat(Header);
    TCellFormat Folder;
    Folder.Bold = true;
    const int fFolder = XLS->AddFormat(Folder);
    const QString IntegerFormat = QStringLiteral("## ### ### ##0");
    TCellFormat Integer;
    Integer.NumberFormat = IntegerFormat;
    const int fInteger = XLS->AddFormat(Integer);
    TCellFormat ThumbRow;
    ThumbRow.VCenter = true;
    const int fThumbRow = XLS->AddFormat(ThumbRow);
    TCellFormat ThumbInt = ThumbRow;
    ThumbInt.NumberFormat = IntegerFormat;
    const int fThumbInt = XLS->AddFormat(ThumbInt);
    // Dates, durations, and both in picture rows.
    int fDate[2][2];
    for (int Duration = 0; Duration < 2; ++Duration)
        for (int Thumb = 0; Thumb < 2; ++Thumb) {
            TCellFormat F = Thumb ? ThumbRow : TCellFormat();
            F.NumberFormat = Duration ? QStringLiteral("h:mm") : QStringLiteral("m/d/yy h:mm");
            // The first index picks the duration format, the second the variant for picture rows.
            fDate[Duration][Thumb] = XLS->AddFormat(F);
        }

    // Picture boxes.
    TReportColumn* ThumbCol = L.Find(QStringLiteral("thumbnail"));
    TReportColumn* IconCol = L.Find(QStringLiteral("fileicon"));
    FDefCellSize = QPoint(63, 17);
    int ThumbBox = 0;
    if (ThumbCol) {
        ThumbBox = ThumbCol->Width + 2;
        FDefCellSize.setX(ThumbBox);
    } else if (IconCol) {
        FDefCellSize.setX(18);
    }

    // N is the sheet column of the name cell: 1 when icons take column 0, otherwise 0. The other
    // columns start at N + 1, so with icons the third entry of Columns lands in sheet column 1 + 1
    // + 2 = 4.
    const int N = IconCol ? 1 : 0;
    const QString NameCol = FileNameCol.isEmpty() ? QStringLiteral("FilePath") : FileNameCol;
    std::vector<TSheetColumn> Columns;
    for (const auto& Col : L) {
        // Icon and name have cells of their own, so they are kept out of Columns.
        if (Same(Col->Name, "fileicon") || Col->Name.compare(NameCol, Qt::CaseInsensitive) == 0) continue;
        const TReportColumnDefinition* Def = TReportLayout::Definition(*Col);
        const bool Thumb = Same(Col->Name, "thumbnail");
        Columns.push_back({Col.get(), Thumb ? Thumbnail : Qr.FieldByName(Col->Name),
                           Def && Same(Def->FieldType, "boolean"), Thumb});
    }

    // Header row.
    if (N > 0) XLS->WriteBlank(0, 0, fHeader);
    if (FileNameCol.isEmpty()) XLS->WriteBlank(0, N, fHeader);
    else XLS->WriteText(0, N, Translate(QStringLiteral("File name")), fHeader);
    for (size_t i = 0; i < Columns.size(); ++i) XLS->WriteText(0, N + 1 + int(i), TReportLayout::Heading(*Columns[i].Column), fHeader);

    const QString True = Translate(QStringLiteral("True")), False = Translate(QStringLiteral("False"));
    const QString Blanks = QStringLiteral("    ");
    bool ThumbWritten = false;
    int Row = 1;
    for (; !Qr.Eof(); Qr.Next(), ++Row) {
        // Row 0 is the header, so the last usable row is SheetMaxRows - 1.
        if (Row >= SheetMaxRows)
            throw ECanNotConvert(QStringLiteral("The report has more rows than a worksheet holds (%1)").arg(SheetMaxRows - 1));
        const bool RowIsFolder = IsFolder->AsInteger() == 1;
        const bool HasThumb = ThumbCol && Thumbnail && !Thumbnail->IsNull();

        // The name cell.
        QString Text;
        if (FileField && ((RowIsFolder && View.Contains(rstFullFolderName)) || (!RowIsFolder && View.Contains(rstFullFileName))))
            Text = FileField->DisplayText();
        else
            Text = NameField->DisplayText();
        // With full file names the files get one step of four blanks and the folders none.
        // Otherwise the level sets the indent: level 2 gives eight blanks, and a negative level
        // counts as 0.
        if (!RowIsFolder && View.Contains(rstFullFileName)) Text = Blanks + Text;
        else if (!View.Contains(rstFullFileName)) Text = Blanks.repeated(std::max(0, Level->AsInteger())) + Text;
        const int NameFormat = RowIsFolder ? fFolder : HasThumb ? fThumbRow : 0;
        if (Links) {
            const QString Target = PathField->AsString() + NameField->AsString();
            // The flag is true for a target with two backslashes in a row, as in a network name
            // such as \\server\share.
            XLS->WriteLink(Row, N, Target, Target.contains(QLatin1String("\\\\")), Text, NameFormat);
        } else {
            XLS->WriteText(Row, N, Text, NameFormat);
        }

        // A row with a thumbnail shows that picture instead of the icon.
        if (IconCol && !HasThumb) {
            const QImage Icon = BlobImage(FileIcon);
            if (!Icon.isNull())
                XLS->InsertImage(Row, 0, Icon, std::max(0, (FDefCellSize.x() - Icon.width()) / 2),
                                 std::max(0, (FDefCellSize.y() - Icon.height()) / 2),
                                 QStringLiteral("FileIcon_%1").arg(Row));
        }

        for (size_t i = 0; i < Columns.size(); ++i) {
            const TSheetColumn& C = Columns[i];
            const int Col = N + 1 + int(i);
            TField* F = C.Field;
            if (C.Thumbnail) {
                const QImage Pic = BlobImage(F);
                if (!Pic.isNull()) {
                    XLS->InsertImage(Row, Col, Pic, std::max(0, (ThumbBox - Pic.width()) / 2),
                                     std::max(0, (ThumbBox - Pic.height()) / 2), QStringLiteral("Thumbnail_%1").arg(Row));
                    // The divisor is a double, so a fraction survives: a box of 98 gives 73.5.
                    XLS->SetRowHeight(Row, ThumbBox * 15 / 20.0);
                    ThumbWritten = true;
                } else if (HasThumb) {
                    XLS->WriteBlank(Row, Col, fThumbRow);
                }
                continue;
            }
            if (!F) continue;
            const int Plain = HasThumb ? fThumbRow : 0;
            if (C.Boolean) {
                // In a field that is not ftBoolean only a negative number is true: -1 gives True,
                // while 0 and 1 give False.
                const bool B = F->DataType() == ftBoolean ? F->AsBoolean() : F->AsFloat() < 0;
                XLS->WriteText(Row, Col, B ? True : False, Plain);
            } else if (F->IsDateTime()) {
                const int Fmt = fDate[Same(C.Column->Name, "duration") ? 1 : 0][HasThumb ? 1 : 0];
                if (F->IsNull()) XLS->WriteBlank(Row, Col, HasThumb ? Fmt : 0);
                else XLS->WriteNumber(Row, Col, F->AsFloat(), Fmt);
            } else if (F->IsNull() || F->IsBlob()) {
                if (HasThumb) XLS->WriteBlank(Row, Col, Plain);
            } else if (F->IsInteger()) {
                // A double holds whole numbers exactly up to 2^53; larger ones may be rounded.
                XLS->WriteNumber(Row, Col, double(F->AsLargeInt()), HasThumb ? fThumbInt : fInteger);
            } else if (F->DataType() == ftFloat) {
                XLS->WriteNumber(Row, Col, F->AsFloat(), Plain);
            } else if (F->DataType() == ftBoolean) {
                XLS->WriteBoolean(Row, Col, F->AsBoolean(), Plain);
            } else {
                XLS->WriteText(Row, Col, F->AsString(), Plain);
            }
        }
    }

    if (IconCol || ThumbCol) XLS->SetColumnWidth(0, FDefCellSize.x() * 36 / 256.0);
    XLS->AutoFit(N, std::max(XLS->LastColumn(), N + int(Columns.size())), 1.1);
    if (ThumbWritten) {
        // The search cannot fail, since ThumbWritten is set only while a thumbnail column is
        // written. The width is set after AutoFit so that the fitting does not replace it.
        const auto It = std::find_if(Columns.begin(), Columns.end(), [](const TSheetColumn& C) { return C.Thumbnail; });
        XLS->SetColumnWidth(N + 1 + int(It - Columns.begin()), ThumbCol->Width * 36 / 256.0);
    }
    // Must come before the reset, as each SaveToStream works through XLS.
    SaveToStream(Stream);
    XLS.reset();
}
