/*
 * Decides whether a file name passes, by extension set, by name, date and size conditions, or by
 * masks turned into a regular expression. An unset condition lets everything through: an empty
 * set, a limit of 0, an empty text or a null pattern. TFilterProperties holds the conditions in
 * saved form, and AssignTo copies them into a TAdvancedFileFilter, where size texts become byte
 * counts. The extension-based filters end with the custom event, which can overturn the result
 * either way.
 */
#include "Converter/Core/FileFilter.h"

#include "Common/xFileUtil.h"
#include "Common/xStrUtils.h"
#include "Common/xUtils.h"
#include "Converter/Core/cmPathUtil.h"
#include "Converter/Core/cmProp.h"

// Must stand before the include: it selects the 16-bit API, whose code units match QString's, so
// utf16() is passed without conversion.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <cfenv>
#include <cmath>

// ---- Extension filter ----------------------------------------------------------

TFileFilter::TFileFilter(const QString& Ext)
{
    SetExt(Ext);
}

void TFileFilter::SetExt(const QString& Value)
{
    // Without the clear, extensions of the previous value would stay. For "*" the set is left
    // empty, which IsValidExt takes as accepting all.
    FHash.Clear();
    FExt = Value;
    if (!Value.isEmpty() && Value != QLatin1String("*")) FHash.LoadFileMask(Value);
}

bool TFileFilter::IsValidExt(const QString& Ext) const
{
    return FHash.Count() == 0 || FHash.Exists(Ext);
}

bool TFileFilter::IsValidFile(const QString& FileName)
{
    bool Accept = IsValidExt(ExtractFileExt(FileName));
    if (FOnCustomFilter) FOnCustomFilter(FileName, Accept);
    return Accept;
}

// ---- Conditions ------------------------------------------------------------------

void TAdvancedFilterName::SetContains(const QString& Value)
{
    FContains = Value;
    FContainsLower = Value.toLower();
}

void TAdvancedFilterName::SetNotContains(const QString& Value)
{
    FNotContains = Value;
    FNotContainsLower = Value.toLower();
}

bool TAdvancedFilterName::Allow(const QString& FileName) const
{
    // The whole string is searched, so folder names count when a caller passes a full path.
    const QString Lower = FileName.toLower();
    if (!FContainsLower.isEmpty() && !Lower.contains(FContainsLower)) return false;
    if (!FNotContainsLower.isEmpty() && Lower.contains(FNotContainsLower)) return false;
    return true;
}

// Collects the digits into one number and scales it by the last unit letter. "2,5k" becomes 2.5 *
// 1024 = 2560, and "1.2.3" is read as 1.23, since later points are dropped, and rounds to 1. Text
// without digits gives 0, which means no limit.
qint64 TAdvancedFilterSize::ParseSize(const QString& Text)
{
    QString Number;
    bool HavePoint = false;
    double Multiplier = 1;
    for (QChar c : Text) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9') Number += c;
        else if (u == u'.' || u == u',') {
            if (!HavePoint) Number += QLatin1Char('.');
            HavePoint = true;
        } else if (u == u'K' || u == u'k') Multiplier = 1024.0;
        else if (u == u'M' || u == u'm') Multiplier = 1048576.0;
        else if (u == u'G' || u == u'g') Multiplier = 1073741824.0;
    }
    bool Ok = false;
    const double V = Number.toDouble(&Ok);
    if (!Ok) return 0;
    // nearbyint follows the current rounding mode, so that is set to nearest for the call and then
    // restored; "2.5" gives 2 and "3.5" gives 4.
    const int Mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double R = std::nearbyint(V * Multiplier);
    std::fesetround(Mode);
    // Converting a double beyond the qint64 range is undefined, so the cap applies a little below
    // 2^63, about 9.22e18.
    if (R >= 9.2e18) return std::numeric_limits<qint64>::max();
    return qint64(R);
}

QString TAdvancedFilterSize::LessThan() const
{
    return FLessThan == 0 ? QString() : FormatFileSize(FLessThan, false, FormatSettings);
}

QString TAdvancedFilterSize::MoreThan() const
{
    return FMoreThan == 0 ? QString() : FormatFileSize(FMoreThan, false, FormatSettings);
}

bool TAdvancedFilterSize::Allow(const QString& FileName) const
{
    if (IsNull()) return true;
    const qint64 Size = GetFileSizeByName(FileName);
    // Both limits are strict: with LessThan at 1024, a file of 1024 bytes is refused.
    if (FLessThan != 0 && !(Size < FLessThan)) return false;
    if (FMoreThan != 0 && !(Size > FMoreThan)) return false;
    return true;
}

bool TAdvancedFilterDate::Allow(const QString& FileName) const
{
    if (IsNull()) return true;
    const TDateTime T = GetFileDateTime(FileName);
    // These bounds are strict as well, and one of 0 or less is not applied.
    if (FNewerThan > 0 && !(T > FNewerThan)) return false;
    if (FOlderThan > 0 && !(T < FOlderThan)) return false;
    return true;
}

bool TAdvancedFileFilter::IsValidFile(const QString& FileName)
{
    // The text tests come first, so the date and size lookups run only for names that passed them.
    bool Accept = IsValidExt(ExtractFileExt(FileName)) && FAdvanced.FileName().Allow(FileName)
                  && FAdvanced.Date().Allow(FileName) && FAdvanced.Size().Allow(FileName);
    if (FOnCustomFilter) FOnCustomFilter(FileName, Accept);
    return Accept;
}

// ---- Mask filter -------------------------------------------------------------------

struct TRegExFileFilter::TCompiled {
    pcre2_code* Code = nullptr;
    pcre2_match_data* Match = nullptr;
    ~TCompiled()
    {
        // Both functions accept null, which occurs when compilation fails and the exception
        // destroys the half-filled object.
        pcre2_match_data_free(Match);
        pcre2_code_free(Code);
    }
};

// Each mask becomes one alternative tied to the end of the name: "olm;*.tx?" gives
// (?i)((.*\.olm)$)|((.*\.tx.)$). The start is not tied, so "report.txt" accepts "/tmp/report.txt"
// and also "oldreport.txt".
QString TRegExFileFilter::MaskToRegEx(const QString& Masks)
{
    const QString T = Masks.trimmed();
    if (T.isEmpty() || T == QLatin1String("*") || T == QLatin1String("*.*")) return QString();
    static const QString Special = QStringLiteral("$().[\\]^{|}");
    QStringList Parts;
    for (QString Mask : ParseTokens(Masks, QStringLiteral(";, "))) {
        if (!Mask.contains(QLatin1Char('.'))) Mask = QStringLiteral("*.") + Mask;
        QString R;
        for (QChar c : Mask) {
            if (c == QLatin1Char('*')) R += QLatin1String(".*");
            else if (c == QLatin1Char('?')) R += QLatin1Char('.');
            else {
                if (Special.contains(c)) R += QLatin1Char('\\');
                R += c;
            }
        }
        Parts << QStringLiteral("((") + R + QStringLiteral(")$)");
    }
    return Parts.isEmpty() ? QString() : QStringLiteral("(?i)") + Parts.join(QLatin1Char('|'));
}

TRegExFileFilter::TRegExFileFilter(const QString& Filter, const QString& Exclude)
{
    auto Compile = [](const QString& Masks) -> std::unique_ptr<TCompiled> {
        const QString Expr = MaskToRegEx(Masks);
        if (Expr.isEmpty()) return nullptr;
        auto C = std::make_unique<TCompiled>();
        int Error = 0;
        PCRE2_SIZE Offset = 0;
        // PCRE2_MATCH_INVALID_UTF keeps names with unpaired surrogates from failing with an
        // encoding error, and PCRE2_DOTALL lets "*" run across a newline in a name.
        C->Code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(Expr.utf16()), PCRE2_SIZE(Expr.size()),
                                PCRE2_CASELESS | PCRE2_DOTALL | PCRE2_NO_AUTO_CAPTURE | PCRE2_UTF
                                    | PCRE2_MATCH_INVALID_UTF,
                                &Error, &Offset, nullptr);
        if (!C->Code) {
            PCRE2_UCHAR Buf[256];
            pcre2_get_error_message(Error, Buf, 256);
            throw EInvalidParam(QStringLiteral("Invalid file mask %1: %2")
                                    .arg(Masks, QString::fromUtf16(reinterpret_cast<const char16_t*>(Buf))));
        }
        C->Match = pcre2_match_data_create_from_pattern(C->Code, nullptr);
        return C;
    };
    FFilter = Compile(Filter);
    FExclude = Compile(Exclude);
}

TRegExFileFilter::~TRegExFileFilter() = default;

bool TRegExFileFilter::IsValidFile(const QString& FileName) const
{
    auto Matches = [&](const TCompiled& C) {
        // Negative results, no match and errors alike, count as not matching. The call writes to
        // the match block kept in C, so despite const one object must not be used by two threads
        // at once.
        return pcre2_match(C.Code, reinterpret_cast<PCRE2_SPTR>(FileName.utf16()), PCRE2_SIZE(FileName.size()), 0, 0,
                           C.Match, nullptr)
               >= 0;
    };
    if (FFilter && !Matches(*FFilter)) return false;
    // An excluded name is refused even when the filter matches it.
    if (FExclude && Matches(*FExclude)) return false;
    return true;
}

// ---- Filter settings ---------------------------------------------------------------

const TPropTable& TFilterProperties::ClassPropTable()
{
    using C = TFilterProperties;
    static const TPropTable T = TPropTableBuilder<C>(QStringLiteral("TFilterProperties"), &TPersistent::ClassPropTable())
        .Field(QStringLiteral("Extensions"), &C::FExtensions)
        .Field(QStringLiteral("SizeLessThan"), &C::FSizeLessThan).Default(QString())
        .Field(QStringLiteral("SizeMoreThan"), &C::FSizeMoreThan).Default(QString())
        .Field(QStringLiteral("DateNewerThan"), &C::FDateNewerThan).Default(QStringLiteral("0"))
        .Field(QStringLiteral("DateOlderThan"), &C::FDateOlderThan).Default(QStringLiteral("0"))
        .Field(QStringLiteral("NameContains"), &C::FNameContains).Default(QString())
        .Field(QStringLiteral("NameNotContains"), &C::FNameNotContains).Default(QString())
        .Build();
    return T;
}

void TFilterProperties::AssignTo(TAdvancedFileFilter& Filter) const
{
    // Each condition is overwritten, empty ones included, so a reused filter keeps nothing from
    // earlier settings except its custom event.
    Filter.SetExt(FExtensions);
    Filter.Advanced().FileName().SetContains(FNameContains);
    Filter.Advanced().FileName().SetNotContains(FNameNotContains);
    Filter.Advanced().Size().SetLessThan(FSizeLessThan);
    Filter.Advanced().Size().SetMoreThan(FSizeMoreThan);
    Filter.Advanced().Date().SetNewerThan(FDateNewerThan);
    Filter.Advanced().Date().SetOlderThan(FDateOlderThan);
}

bool TFilterProperties::AdvancedUsed() const
{
    // Sizes are parsed, not just checked for text, so "0" or "abc" does not count as set.
    return !FNameContains.isEmpty() || !FNameNotContains.isEmpty() || TAdvancedFilterSize::ParseSize(FSizeLessThan) != 0
           || TAdvancedFilterSize::ParseSize(FSizeMoreThan) != 0 || FDateNewerThan != 0 || FDateOlderThan != 0;
}

void TFilterProperties::LoadFromIni(IXMLIni& Ini)
{
    LoadPropsFromIni(Ini, *BuildPersistentPropList(*this), *this);
}

void TFilterProperties::SaveToIni(IXMLIni& Ini) const
{
    SavePropsToIni(Ini, *BuildPersistentPropList(*this), *this);
}
