#pragma once
// Small objects that decide which files take part in a job or a view: by
// extension, by name, size and date, or by wildcard masks; the saved browse
// filter settings; and the record lists passed between record stores and
// views.

#include "Common/DateTime.h"
#include "Common/FormatSettings.h"
#include "Common/Method.h"
#include "Common/TObject.h"
#include "Common/XMLIni.h"
#include "Common/xHash.h"
#include "Converter/Core/PropInfo.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

using TCustomFilterEvent = std::function<void(const QString& FileName, bool& bAccept)>;

// Accepts files by extension.
class TFileFilter : public TObject {
public:
    // Ext: ';'-separated extensions ("olm;.eml"); empty or "*" accepts all.
    explicit TFileFilter(const QString& Ext = QString());
    const QString& Ext() const { return FExt; }
    void SetExt(const QString& Value);
    // True when the set is empty or holds Ext (with its dot), letter case ignored.
    bool IsValidExt(const QString& Ext) const;
    // The extension test, then OnCustomFilter may change the decision.
    virtual bool IsValidFile(const QString& FileName);
    const TCustomFilterEvent& OnCustomFilter() const { return FOnCustomFilter; }
    void SetOnCustomFilter(const TCustomFilterEvent& Value) { FOnCustomFilter = Value; }

protected:
    QString FExt;
    TWideStringHash FHash;
    TCustomFilterEvent FOnCustomFilter;
};

class TAdvancedFilterCondition : public TObject {
public:
    virtual bool Allow(const QString& FileName) const = 0;
    // True when the condition is not set.
    virtual bool IsNull() const = 0;
};

class TAdvancedFilterName : public TAdvancedFilterCondition {
public:
    bool Allow(const QString& FileName) const override;
    bool IsNull() const override { return FContains.isEmpty() && FNotContains.isEmpty(); }
    const QString& Contains() const { return FContains; }
    void SetContains(const QString& Value);
    const QString& NotContains() const { return FNotContains; }
    void SetNotContains(const QString& Value);

private:
    QString FContainsLower;
    QString FNotContainsLower;
    QString FContains;
    QString FNotContains;
};

class TAdvancedFilterSize : public TAdvancedFilterCondition {
public:
    bool Allow(const QString& FileName) const override;
    bool IsNull() const override { return FLessThan == 0 && FMoreThan == 0; }
    // The limit as a file size text; empty when not set.
    QString LessThan() const;
    void SetLessThan(const QString& Value) { FLessThan = ParseSize(Value); }
    QString MoreThan() const;
    void SetMoreThan(const QString& Value) { FMoreThan = ParseSize(Value); }
    qint64 LessThanBytes() const { return FLessThan; }
    qint64 MoreThanBytes() const { return FMoreThan; }
    // Digits anywhere count; the first '.' or ',' is the decimal point; K, M
    // or G (the last one wins) multiply by 1024, 1024^2, 1024^3; the result
    // is rounded half to even. "1.5 M" is 1,572,864.
    static qint64 ParseSize(const QString& Text);

    TFormatSettings FormatSettings = TFormatSettings::Default();

private:
    qint64 FLessThan = 0;
    qint64 FMoreThan = 0;
};

class TAdvancedFilterDate : public TAdvancedFilterCondition {
public:
    bool Allow(const QString& FileName) const override;
    bool IsNull() const override { return FOlderThan == 0 && FNewerThan == 0; }
    TDateTime NewerThan() const { return FNewerThan; }
    void SetNewerThan(TDateTime Value) { FNewerThan = Value; }
    TDateTime OlderThan() const { return FOlderThan; }
    void SetOlderThan(TDateTime Value) { FOlderThan = Value; }

private:
    TDateTime FOlderThan = 0;
    TDateTime FNewerThan = 0;
};

class TAdvancedFilterConditions : public TObject {
public:
    TAdvancedFilterName& FileName() { return FFileName; }
    TAdvancedFilterDate& Date() { return FDate; }
    TAdvancedFilterSize& Size() { return FSize; }

private:
    TAdvancedFilterName FFileName;
    TAdvancedFilterDate FDate;
    TAdvancedFilterSize FSize;
};

// The extension test, then the name, date and size conditions.
class TAdvancedFileFilter : public TFileFilter {
public:
    explicit TAdvancedFileFilter(const QString& Ext = QString()) : TFileFilter(Ext) {}
    bool IsValidFile(const QString& FileName) override;
    TAdvancedFilterConditions& Advanced() { return FAdvanced; }

private:
    TAdvancedFilterConditions FAdvanced;
};

// Accepts names that match wildcard masks, compiled into one caseless
// expression anchored at the end of the name.
class TRegExFileFilter : public TObject {
public:
    // Filter and Exclude: mask lists split at ';', ',' and blanks; a part
    // without '.' is an extension. "*", "*.*" or blank: no condition.
    // Raises EInvalidParam for a mask list that does not compile.
    TRegExFileFilter(const QString& Filter, const QString& Exclude = QString());
    ~TRegExFileFilter() override;
    TRegExFileFilter(const TRegExFileFilter&) = delete;
    TRegExFileFilter& operator=(const TRegExFileFilter&) = delete;
    bool IsValidFile(const QString& FileName) const;
    // The expression a mask list compiles to; empty for none.
    static QString MaskToRegEx(const QString& Masks);

private:
    struct TCompiled;
    std::unique_ptr<TCompiled> FFilter;
    std::unique_ptr<TCompiled> FExclude;
};

// The saved browse-filter settings.
class TFilterProperties : public TPersistent {
    WENDLORE_PUBLISHED()

public:
    explicit TFilterProperties(const QString& AExtensions = QString()) : FExtensions(AExtensions) {}
    void AssignTo(TAdvancedFileFilter& Filter) const;
    // A name condition, a size limit or a date is set.
    bool AdvancedUsed() const;
    void LoadFromIni(IXMLIni& Ini);
    void SaveToIni(IXMLIni& Ini) const;

    QString FSizeLessThan;
    QString FExtensions;
    TDateTime FDateOlderThan = 0;
    QString FSizeMoreThan;
    QString FNameContains;
    QString FNameNotContains;
    TDateTime FDateNewerThan = 0;
};

// One entry of a filter menu.
class TFileFilterItem : public TObject {
public:
    QString Filter;
    int ImageIndex = -1;
    TNotifyEvent OnClick;
};

struct TFileIDRec {
    int RecNo = 0;
    QVariant ID;
};
using PFileIDRec = TFileIDRec*;

class TFileIDList : public TObject {
public:
    void Add(int RecNo, const QVariant& ID) { FLst.push_back({RecNo, ID}); }
    // Appends copies of all records of List.
    void Assign(const TFileIDList& List) { FLst.insert(FLst.end(), List.FLst.begin(), List.FLst.end()); }
    int Count() const { return static_cast<int>(FLst.size()); }
    PFileIDRec GetID(int Index) { return &FLst.at(static_cast<size_t>(Index)); }

private:
    std::vector<TFileIDRec> FLst;
};

struct TFileInfoRec {
    int RecNo = 0;
    std::unique_ptr<TObject> Info;
};
using PFileInfoRec = TFileInfoRec*;

class TFileInfoList : public TObject {
public:
    // The list owns Obj.
    void Add(int RecNo, TObject* Obj) { FLst.push_back({RecNo, std::unique_ptr<TObject>(Obj)}); }
    int Count() const { return static_cast<int>(FLst.size()); }
    PFileInfoRec GetInfo(int Index) { return &FLst.at(static_cast<size_t>(Index)); }

private:
    std::vector<TFileInfoRec> FLst;
};
