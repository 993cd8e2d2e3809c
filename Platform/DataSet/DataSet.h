#pragma once
// Rows of typed fields read through a cursor: the report table that the
// report writers read, and the in-memory table behind the record stores.
// A value is a QVariant: invalid for null, else a 64-bit integer, a double
// (also for dates, as day counts), a Boolean, a text or bytes.

#include "Common/DateTime.h"
#include "Common/Exceptions.h"
#include "Common/FormatSettings.h"
#include "Common/TObject.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

WENDLORE_EXCEPTION(EDatabaseError, Exception)

enum TFieldType {
    ftUnknown, ftString, ftWideString, ftSmallint, ftInteger, ftLargeint, ftBoolean, ftFloat,
    ftDate, ftTime, ftDateTime, ftBlob, ftGraphic,
};

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

class TDataSet;
class TField;

// Gives the text of a field's value instead of the default one.
using TFieldGetTextEvent = std::function<void(TField& Sender, QString& Text, bool DisplayText)>;

class TField : public TObject {
public:
    TField(TDataSet* DataSet, int Index, const QString& Name, TFieldType Type, int Size);

    TDataSet* DataSet() const { return FDataSet; }
    int Index() const { return FIndex; }
    const QString& FieldName() const { return FName; }
    TFieldType DataType() const { return FType; }
    int Size() const { return FSize; }
    void SetSize(int Value) { FSize = Value; }
    // The label when one is set, else the name.
    QString DisplayName() const { return DisplayLabel.isEmpty() ? FName : DisplayLabel; }
    // Numbers are right-aligned, everything else left.
    TAlignment Alignment() const;
    bool IsInteger() const { return FType == ftSmallint || FType == ftInteger || FType == ftLargeint; }
    bool IsNumeric() const { return IsInteger() || FType == ftFloat; }
    bool IsDateTime() const { return FType == ftDate || FType == ftTime || FType == ftDateTime; }
    bool IsBlob() const { return FType == ftBlob || FType == ftGraphic; }

    // The value of the current row; invalid when null.
    QVariant Value() const;
    bool IsNull() const { return !Value().isValid(); }
    // Raises EDatabaseError unless the data set takes values now.
    void SetValue(const QVariant& Value);
    void Clear() { SetValue(QVariant()); }
    qint64 AsLargeInt() const;
    int AsInteger() const { return int(AsLargeInt()); }
    double AsFloat() const;
    bool AsBoolean() const;
    TDateTime AsDateTime() const { return AsFloat(); }
    QByteArray AsBytes() const;
    // The value as text, without the get-text handler.
    QString AsString() const;
    // The text shown for the value: the get-text handler's, else the
    // value in the data set's format settings (dates in the short date
    // format, with the time unless it is midnight).
    QString DisplayText() const;

    // The text of Value as a field of Type shows it.
    static QString ValueText(TFieldType Type, const QVariant& Value, const TFormatSettings& Settings, bool Display);

    bool Visible = true;
    QString DisplayLabel;
    // Free for the owner of the data set (the record stores mark fields
    // that are never shown as list columns).
    int Tag = 0;
    TFieldGetTextEvent OnGetText;

private:
    TDataSet* FDataSet;
    int FIndex;
    QString FName;
    TFieldType FType;
    int FSize;
};

class TDataSet : public TObject {
public:
    TDataSet() = default;
    ~TDataSet() override;
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    int FieldCount() const { return int(FFields.size()); }
    TField* Field(int Index) const { return FFields.at(size_t(Index)).get(); }
    // By name, letter case ignored; null when absent.
    TField* FindField(const QString& Name) const;
    // As FindField; raises EDatabaseError when absent.
    TField* FieldByName(const QString& Name) const;
    auto begin() const { return FFields.cbegin(); }
    auto end() const { return FFields.cend(); }

    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool Eof() const = 0;
    // The number of the current row from 1; 0 when there is none.
    virtual int RecNo() const = 0;

    // How values are shown as text.
    TFormatSettings FormatSettings = TFormatSettings::User();

protected:
    friend class TField;
    virtual QVariant GetFieldValue(int Index) const = 0;
    // Raises EDatabaseError: the data set takes no values.
    virtual void SetFieldValue(int Index, const QVariant& Value);
    TField* AddFieldDef(const QString& Name, TFieldType Type, int Size);
    void ClearFields() { FFields.clear(); }

private:
    std::vector<std::unique_ptr<TField>> FFields;
};

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// A table kept in memory. Its first field is "RecId", a number given to each
// row when it is appended. Fields may be added at any time; rows that exist
// get null values.
class TMemData : public TDataSet {
public:
    TMemData();

    TField* AddField(const QString& Name, TFieldType Type, int Size = 0);
    bool Active() const { return FState != dsInactive; }
    void Open();
    // Closing drops every row.
    void Close();
    TDataSetState State() const { return FState; }

    void First() override;
    void Next() override;
    bool Eof() const override;
    void Last();
    int RecNo() const override { return Eof() ? 0 : FCurrent + 1; }
    // Makes row Value (from 1) current; EDatabaseError when out of range.
    void SetRecNo(int Value);
    int RecordCount() const { return int(FRows.size()); }
    // The value of a field of row RecNo (from 1) without moving the
    // cursor; null when out of range.
    QVariant ValueAt(int RecNo, int Index) const;

    // Appends an empty row and makes it current for editing.
    void Append();
    void Edit();
    void Post();
    // Drops an appended row, or the changes of an edited one.
    void Cancel();

    // The bulk-load flag and the view bracket; the table itself only keeps them.
    bool Loading = false;
    void DisableControls() { ++FDisabled; }
    void EnableControls() { if (FDisabled > 0) --FDisabled; }
    bool ControlsDisabled() const { return FDisabled > 0; }

    // Adds the fields of Source after the ones here (those of the same name
    // excepted) and appends every row of Source, walking it from its first.
    // The get-text handlers come along.
    void CopyFromDataSet(TDataSet& Source);

protected:
    QVariant GetFieldValue(int Index) const override;
    void SetFieldValue(int Index, const QVariant& Value) override;

private:
    void CheckBrowse(const char* Operation) const;

    std::vector<std::vector<QVariant>> FRows;
    std::vector<QVariant> FSaved;
    // The current row; -1 or the row count when there is none.
    int FCurrent = -1;
    TDataSetState FState = dsInactive;
    qint64 FNextRecId = 1;
    int FDisabled = 0;
};
