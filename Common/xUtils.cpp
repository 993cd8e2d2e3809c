#include "Common/xUtils.h"

#include "Common/xFileUtil.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cmath>
#include <limits>
#include <memory>

// ---- Shell ----------------------------------------------------------------

QString& FileManagerBusAddress()
{
    static QString Address;
    return Address;
}

bool ShowInFileManager(const QString& FileName)
{
    const QFileInfo Info(FileName);
    if (FileName.isEmpty() || !Info.exists()) return false;
    const QString Address = FileManagerBusAddress();
    // Another bus is connected to once, under a name of its own.
    QDBusConnection Bus = Address.isEmpty()
                              ? QDBusConnection::sessionBus()
                              : QDBusConnection::connectToBus(Address, QStringLiteral("wendlore-file-manager ") + Address);
    if (!Bus.isConnected()) return false;
    QDBusMessage Call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // The items as URIs, and no start-up notification id.
    Call << QStringList{QUrl::fromLocalFile(Info.absoluteFilePath()).toString(QUrl::FullyEncoded)} << QString();
    return Bus.call(Call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

bool ShowInExplorer(const QString& FileName)
{
    const QFileInfo Info(FileName);
    if (FileName.isEmpty() || !Info.exists()) return false;
    if (ShowInFileManager(FileName)) return true;
    // Otherwise just open the folder.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {Info.absolutePath()});
}

namespace {

// Hands Argument (an absolute path, or an address that starts with its
// scheme, so that it can't pass for an option) to the desktop's launcher
// and watches it: NotOpened runs when nothing opened it. Without a
// launcher, Qt's own opener is asked for Url at once.
void LaunchWithDesktop(const QString& Argument, const QUrl& Url, const std::function<void()>& NotOpened)
{
    const QString Program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (Program.isEmpty()) {
        if (!QDesktopServices::openUrl(Url) && NotOpened) NotOpened();
        return;
    }
    // The launcher's exit status tells whether anything opened it, so it is
    // watched rather than left to itself; it lives with the program.
    auto* Launcher = new QProcess(QCoreApplication::instance());
    Launcher->setObjectName(QStringLiteral("DesktopLauncher"));
    Launcher->setProcessChannelMode(QProcess::ForwardedChannels);
    auto Fail = [NotOpened] {
        // Nothing is told while the program ends (and ends the launcher).
        if (NotOpened && !QCoreApplication::closingDown()) NotOpened();
    };
    QObject::connect(Launcher, &QProcess::errorOccurred, Launcher, [Launcher, Fail](QProcess::ProcessError Error) {
        if (Error != QProcess::FailedToStart) return;
        Launcher->deleteLater();
        Fail();
    });
    QObject::connect(Launcher, &QProcess::finished, Launcher, [Launcher, Fail](int Code, QProcess::ExitStatus Status) {
        Launcher->deleteLater();
        if (Status != QProcess::NormalExit || Code != 0) Fail();
    });
    Launcher->start(Program, {Argument});
}

} // namespace

void OpenWithDesktop(const QString& Path, const std::function<void()>& NotOpened)
{
    const QString Target = QFileInfo(Path).absoluteFilePath();
    LaunchWithDesktop(Target, QUrl::fromLocalFile(Target), NotOpened);
}

namespace {
void WriteMessageToStderr(const QString& Text)
{
    QByteArray Line = Text.toUtf8();
    Line.replace('\r', '\n');
    fprintf(stderr, "%s\n", Line.constData());
}
} // namespace

TShowMessageProc OpenURLMessageProc = WriteMessageToStderr;

void OpenURL(const QString& URL, const QString& Msg)
{
    // The user is told whenever nothing shows the link: at once, or when the
    // launcher has failed.
    const auto NotOpened = [URL, Msg] { TellLinkNotOpened(URL, Msg); };
    // An address goes as it is (its scheme first); anything else names a
    // local file, which must be there.
    const QUrl Url(URL);
    if (Url.isValid() && Url.scheme().size() > 1) LaunchWithDesktop(URL, Url, NotOpened);
    else if (!URL.isEmpty() && QFileInfo::exists(URL)) OpenWithDesktop(URL, NotOpened);
    else NotOpened();
}

void TellLinkNotOpened(const QString& URL, const QString& Msg)
{
    QString Text = Msg;
    if (Text.isEmpty())
        Text = QCoreApplication::translate("xUtils", "Please, open link ") + u'\r' + URL + u'\r'
               + QCoreApplication::translate("xUtils", "for more details");
    if (OpenURLMessageProc) OpenURLMessageProc(Text);
}

void OpenWebLink(const QString& Link)
{
    OpenURL(Link, QString());
}

// ---- Rectangles and sizes -------------------------------------------------

void SwapInt(int& A, int& B)
{
    std::swap(A, B);
}

qint64 MulDiv64(qint64 A, qint64 B, qint64 Divisor)
{
    if (Divisor == 0) return 0;
    const __int128 R = __int128(A) * __int128(B) / __int128(Divisor);
    if (R > std::numeric_limits<qint64>::max()) return std::numeric_limits<qint64>::max();
    if (R < std::numeric_limits<qint64>::min()) return std::numeric_limits<qint64>::min();
    return qint64(R);
}

namespace {

int ClampToInt(qint64 V)
{
    return int(std::clamp<qint64>(V, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The integer at the start of a trimmed text part; false when it is not one.
bool ReadInt(const QString& Part, int& Value)
{
    bool Ok = false;
    const int V = Part.toInt(&Ok, 10);
    if (Ok) Value = V;
    return Ok;
}

} // namespace

void FitRect(bool Fill, bool Enlarge, TRect& R, qint64 BoxW, qint64 BoxH, qint64 W, qint64 H)
{
    qint64 Width = W, Height = H;
    if (W > BoxW || H > BoxH || Enlarge) {
        const double RatioW = double(W) / double(BoxW);
        const double RatioH = double(H) / double(BoxH);
        if (Fill == (RatioW > RatioH)) {
            Height = BoxH;
            Width = MulDiv64(W, BoxH, H);
        } else {
            Width = BoxW;
            Height = MulDiv64(H, BoxW, W);
        }
        if (Width < 2) Width = 1;
        if (Height < 2) Height = 1;
    }
    const qint64 Left = BoxW / 2 - Width / 2;
    const qint64 Top = BoxH / 2 - Height / 2;
    R.Left = ClampToInt(Left);
    R.Top = ClampToInt(Top);
    R.Right = ClampToInt(Left + Width);
    R.Bottom = ClampToInt(Top + Height);
}

void StrToRect(const QString& S, const TRect& Default, TRect& R)
{
    R = Default;
    QString T = S;
    if (T.size() >= 2 && QStringLiteral("([{").contains(T.front()) && QStringLiteral(")]}").contains(T.back()))
        T = T.mid(1, T.size() - 2);

    int* const Fields[4] = {&R.Left, &R.Top, &R.Right, &R.Bottom};
    qsizetype Start = 0;
    for (int i = 0; i < 4; ++i) {
        QString Part;
        if (i < 3) {
            const qsizetype Comma = T.indexOf(u',', Start);
            if (Comma < 0) break;
            Part = T.mid(Start, Comma - Start);
            Start = Comma + 1;
        } else {
            Part = T.mid(Start);
        }
        ReadInt(Part.trimmed().left(10), *Fields[i]);
    }
}

TSize StrToSize(const QString& S, const TSize& Default)
{
    TSize R = Default;
    const qsizetype X = S.indexOf(u'x');
    if (X >= 0) {
        ReadInt(S.left(X).trimmed(), R.cx);
        ReadInt(S.mid(X + 1).trimmed(), R.cy);
    } else {
        int V = Default.cy;
        ReadInt(S.trimmed(), V);
        R.cx = V;
        R.cy = V;
    }
    return R;
}

// ---- Colours --------------------------------------------------------------

namespace {

// A system colour resolved through the application's palette (a neutral light
// palette when there is no GUI application).
TColor ColorToRGB(TColor Color)
{
    if ((Color & 0xFF000000u) != 0xFF000000u) return Color & 0x00FFFFFFu;

    static constexpr std::array<QPalette::ColorRole, 31> Roles = {
        QPalette::Button,          QPalette::Window,        QPalette::Highlight,
        QPalette::Window,          QPalette::Window,        QPalette::Base,
        QPalette::Shadow,          QPalette::WindowText,    QPalette::WindowText,
        QPalette::HighlightedText, QPalette::Window,        QPalette::Window,
        QPalette::Mid,             QPalette::Highlight,     QPalette::HighlightedText,
        QPalette::Button,          QPalette::Dark,          QPalette::PlaceholderText,
        QPalette::ButtonText,      QPalette::WindowText,    QPalette::Light,
        QPalette::Shadow,          QPalette::Midlight,      QPalette::ToolTipText,
        QPalette::ToolTipBase,     QPalette::Window,        QPalette::Link,
        QPalette::Highlight,       QPalette::Window,        QPalette::Highlight,
        QPalette::Window};
    const unsigned Index = Color & 0xFFu;
    const QPalette::ColorRole Role = Index < Roles.size() ? Roles[Index] : QPalette::Window;
    const QPalette Palette = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                 ? QGuiApplication::palette()
                                 : QPalette(QColor(0xF0, 0xF0, 0xF0), QColor(0xF0, 0xF0, 0xF0));
    const QColor C = Palette.color(QPalette::Active, Role);
    return TColor(C.red()) | (TColor(C.green()) << 8) | (TColor(C.blue()) << 16);
}

int ColorComponent(double Value)
{
    const double V = std::trunc(Value * 255 + 0.5);
    if (!(V >= 0 && V <= 255)) throw ERangeError(QStringLiteral("Range check error"));
    return int(V);
}

} // namespace

void RGBToHSL(TColor Color, double& H, double& S, double& L)
{
    const TColor C = ColorToRGB(Color);
    const double R = double(C & 0xFF) / 255;
    const double G = double((C >> 8) & 0xFF) / 255;
    const double B = double((C >> 16) & 0xFF) / 255;
    const double Max = std::max({R, G, B});
    const double Min = std::min({R, G, B});
    L = (Max + Min) / 2;
    if (Max == Min) {
        H = -1;
        S = 0;
        return;
    }
    const double Delta = Max - Min;
    S = L <= 0.5 ? Delta / (Max + Min) : Delta / (2 - Max - Min);
    const double Rd = (Max - R) / Delta, Gd = (Max - G) / Delta, Bd = (Max - B) / Delta;
    if (R == Max)
        H = G == Min ? 5 + Bd : 1 - Gd;
    else if (G == Max)
        H = B == Min ? 1 + Rd : 3 - Bd;
    else
        H = R == Min ? 3 + Gd : 5 - Rd;
    H = H / 6;
}

TColor HSLToRGB(double H, double S, double L)
{
    double R, G, B;
    if (S == 0 || H == -1) {
        R = G = B = L;
    } else {
        const double M2 = L <= 0.5 ? L * (1 + S) : L + S - L * S;
        const double M1 = 2 * L - M2;
        const double Scaled = 6 * H;
        if (!(Scaled >= 0 && Scaled < 7)) throw ERangeError(QStringLiteral("Range check error"));
        const int Sector = int(std::trunc(Scaled));
        const double F = Scaled - Sector;
        const double Rising = M1 + (M2 - M1) * F;
        const double Falling = M2 - (M2 - M1) * F;
        switch (Sector) {
        case 0: case 6: R = M2; G = Rising; B = M1; break;
        case 1: R = Falling; G = M2; B = M1; break;
        case 2: R = M1; G = M2; B = Rising; break;
        case 3: R = M1; G = Falling; B = M2; break;
        case 4: R = Rising; G = M1; B = M2; break;
        default: R = M2; G = M1; B = Falling; break;
        }
    }
    return TColor(ColorComponent(R)) | (TColor(ColorComponent(G)) << 8) | (TColor(ColorComponent(B)) << 16);
}

TColor ChangeLightness(TColor Color, double Factor)
{
    double H, S, L;
    RGBToHSL(Color, H, S, L);
    return HSLToRGB(H, S, std::clamp(L * Factor, 0.0, 1.0));
}

// ---- Text -----------------------------------------------------------------

int CountFields(const QString& S, const CharSet& Delims)
{
    if (S.isEmpty()) return 0;
    int Count = 1;
    for (QChar c : S)
        if (Delims.Contains(c)) ++Count;
    return Count;
}

QString ExtractField(const QString& S, int Index, const CharSet& Delims)
{
    if (Index < 0) return QString();
    int Field = 0;
    qsizetype Start = 0;
    for (qsizetype i = 0; i <= S.size(); ++i) {
        if (i == S.size() || Delims.Contains(S[i])) {
            if (Field == Index) return S.mid(Start, i - Start);
            ++Field;
            Start = i + 1;
        }
    }
    return QString();
}

namespace {

void AppendCodePoint(QString& Out, qint64 Code)
{
    if (Code > 0x10FFFF) {
        Out += QChar(QChar::ReplacementCharacter);
    } else if (Code >= 0x10000) {
        Out += QChar(char16_t((Code - 0x10000) / 1024 + 0xD800));
        Out += QChar(char16_t(Code % 1024 + 0xDC00));
    } else {
        Out += QChar(char16_t(Code));
    }
}

// The leading digits of a numeric reference's text; false when there are none.
// Large numbers stop growing once they are past the last code point.
bool ReadCharRef(QStringView Text, qint64& Code)
{
    int Base = 10;
    if (Text.startsWith(u"0x")) {
        Text = Text.mid(2);
        Base = 16;
    } else if (!Text.isEmpty() && (Text[0] == u'x' || Text[0] == u'X' || Text[0] == u'$')) {
        Text = Text.mid(1);
        Base = 16;
    }
    Code = 0;
    qsizetype Digits = 0;
    for (QChar c : Text) {
        const int D = c.unicode() < 128 ? QChar(c).digitValue() : -1;
        int V = -1;
        if (D >= 0) V = D;
        else if (Base == 16 && c.unicode() >= u'a' && c.unicode() <= u'f') V = c.unicode() - u'a' + 10;
        else if (Base == 16 && c.unicode() >= u'A' && c.unicode() <= u'F') V = c.unicode() - u'A' + 10;
        if (V < 0) break;
        if (Code <= 0x10FFFF) Code = Code * Base + V;
        ++Digits;
    }
    return Digits > 0;
}

} // namespace

QString HTMLDecode(const QString& S)
{
    struct Entity { QStringView Name; QChar Ch; };
    static const Entity Entities[] = {
        {u"&amp;", u'&'}, {u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&quot;", u'"'}, {u"&nbsp;", u' '},
    };

    QString Out;
    Out.reserve(S.size());
    const qsizetype Len = S.size();
    qsizetype i = 0;
    while (i < Len) {
        const QChar c = S[i];
        if (c != u'&') {
            Out += c;
            ++i;
            continue;
        }
        if (i + 1 < Len && S[i + 1] == u'#') {
            const qsizetype Semi = S.indexOf(u';', i + 2);
            const qsizetype End = Semi < 0 ? Len : Semi;
            qint64 Code = 0;
            if (ReadCharRef(QStringView(S).mid(i + 2, End - (i + 2)), Code)) AppendCodePoint(Out, Code);
            if (Semi < 0) break;
            i = Semi + 1;
            continue;
        }
        const QStringView Rest = QStringView(S).mid(i);
        const Entity* Found = nullptr;
        for (const Entity& E : Entities)
            if (Rest.startsWith(E.Name)) Found = &E;
        if (Found) {
            Out += Found->Ch;
            i += Found->Name.size();
            continue;
        }
        // Any other '&' stays, with the character after it.
        Out += c;
        if (i + 1 < Len) Out += S[i + 1];
        i += 2;
    }
    return Out;
}

QString HTMLToText(const QString& S)
{
    QString Out;
    QString Field;
    bool Outside = true;
    for (QChar c : S) {
        if (c == u'<' || c == u'>') {
            if (Outside) Out += HTMLDecode(Field);
            Field.clear();
            Outside = !Outside;
        } else if (Outside) {
            Field += c;
        }
    }
    if (Outside) Out += HTMLDecode(Field);
    return Out;
}

QString HTMLEncode(const QString& S, bool KeepMarkup)
{
    QString Out;
    Out.reserve(S.size());
    const qsizetype Len = S.size();
    for (qsizetype i = 0; i < Len; ++i) {
        const char16_t c = S[i].unicode();
        if (c == 0) break;
        if (c == 1) continue;
        if (c > 255) {
            char32_t Code = c;
            // A surrogate pair is one character: one reference for it.
            if (QChar::isHighSurrogate(c) && i + 1 < Len && QChar::isLowSurrogate(S[i + 1].unicode())) {
                Code = QChar::surrogateToUcs4(c, S[i + 1].unicode());
                ++i;
            }
            Out += QStringLiteral("&#") + QString::number(quint32(Code)) + u';';
            continue;
        }
        if (c == u' ' || c == u'/' || c == u';' || c == u'=' || (c >= u'0' && c <= u'9')
            || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) {
            Out += QChar(c);
            continue;
        }
        const char16_t* Name = nullptr;
        switch (c) {
        case u'"': Name = u"&quot;"; break;
        case u'&': Name = u"&amp;"; break;
        case u'<': Name = u"&lt;"; break;
        case u'>': Name = u"&gt;"; break;
        default: break;
        }
        if (Name) {
            if (KeepMarkup) Out += QChar(c);
            else Out += QString::fromUtf16(Name);
            continue;
        }
        Out += QStringLiteral("&#") + QString::number(int(c)) + u';';
    }
    return Out;
}

QString DelimitedText(const QStringList& Items, QChar Delimiter)
{
    QStringList Out;
    for (const QString& Item : Items) {
        const bool Quote = std::any_of(Item.begin(), Item.end(),
                                       [Delimiter](QChar c) { return c.unicode() <= 32 || c == u'"' || c == Delimiter; });
        Out << (Quote ? u'"' + QString(Item).replace(QLatin1String("\""), QLatin1String("\"\"")) + u'"' : Item);
    }
    return Out.join(Delimiter);
}

QString UnquoteStr(const QString& S, QChar Quote)
{
    if (S.isEmpty() || S[0] != Quote) return S;
    qsizetype Pos = 1;
    return ReadQuotedText(S, Pos, Quote);
}

QString ReadQuotedText(const QString& S, qsizetype& Pos, QChar Quote)
{
    QString Out;
    const qsizetype Len = S.size();
    while (Pos < Len) {
        if (S[Pos] == Quote) {
            if (Pos + 1 < Len && S[Pos + 1] == Quote) {
                Out += Quote;
                Pos += 2;
                continue;
            }
            ++Pos;
            break;
        }
        Out += S[Pos++];
    }
    return Out;
}

QStringList WrapTextLine(const QString& Line, int Width)
{
    QStringList Out;
    if (Width <= 1) return {Line};
    QString Rest = Line;
    while (Rest.size() > Width) {
        qsizetype Cut = Rest.lastIndexOf(u' ', Width);
        qsizetype Next = Cut + 1;
        if (Cut <= 0) Cut = Next = Rest.at(Width - 1).isHighSurrogate() ? Width - 1 : Width;
        Out << Rest.left(Cut);
        Rest = Rest.mid(Next);
    }
    Out << Rest;
    return Out;
}

QByteArray StringToUTF8Ansi(const QString& S)
{
    QByteArray B = S.toUtf8();
    const qsizetype Zero = B.indexOf('\0');
    if (Zero >= 0) B.truncate(Zero);
    return B;
}

QString RemoveChars(const QString& S, const CharSet& Chars)
{
    QString Out;
    Out.reserve(S.size());
    for (QChar c : S)
        if (!Chars.Contains(c)) Out += c;
    return Out;
}

bool IsPlainASCII(const QString& S)
{
    for (QChar Ch : S) {
        const char16_t c = Ch.unicode();
        const bool Ok = (c >= 32 && c <= 43) || (c >= 45 && c <= 58) || (c >= 60 && c <= 122) || c == u'~';
        if (!Ok) return false;
    }
    return true;
}

namespace {

// The upper-case form of every UTF-16 code unit, built once.
const char16_t* UpperTable()
{
    static const std::unique_ptr<char16_t[]> Table = [] {
        auto T = std::make_unique<char16_t[]>(65536);
        for (unsigned i = 0; i < 65536; ++i) T[i] = QChar(char16_t(i)).toUpper().unicode();
        return T;
    }();
    return Table.get();
}

} // namespace

int PosText(const QString& SubStr, const QString& S, int Offset)
{
    if (Offset <= 0 || S.isEmpty()) return 0;
    if (SubStr.isEmpty()) return Offset;
    const char16_t* Up = UpperTable();
    const qsizetype N = S.size(), M = SubStr.size();
    for (qsizetype i = Offset - 1; i + M <= N; ++i) {
        qsizetype k = 0;
        while (k < M && Up[S[i + k].unicode()] == Up[SubStr[k].unicode()]) ++k;
        if (k == M) return int(i + 1);
    }
    return 0;
}

namespace {

// Magnitude Units (an integer count of 1/100 when Decimals is 2) with
// thousands separators, as the number formats ",0" and ",0.00" write it.
QString FormatGrouped(bool Negative, quint64 Units, int Decimals, const TFormatSettings& Settings)
{
    quint64 IntPart = Units;
    QString Fraction;
    if (Decimals > 0) {
        quint64 Scale = 1;
        for (int i = 0; i < Decimals; ++i) Scale *= 10;
        IntPart = Units / Scale;
        Fraction = QString::number(Units % Scale).rightJustified(Decimals, u'0');
    }
    const QString Digits = QString::number(IntPart);
    QString Out;
    for (qsizetype i = 0; i < Digits.size(); ++i) {
        if (i > 0 && (Digits.size() - i) % 3 == 0 && !Settings.ThousandSeparator.isNull())
            Out += Settings.ThousandSeparator;
        Out += Digits[i];
    }
    if (Decimals > 0) Out += Settings.DecimalSeparator + Fraction;
    if (Negative && (IntPart != 0 || Units != 0)) Out.prepend(u'-');
    return Out;
}

} // namespace

QString FormatFileSize(qint64 Size, bool Compact, const TFormatSettings& Settings)
{
    const qint64 Unit = Compact ? 1 : 1024;
    if (Size < 1024 * Unit) {
        const quint64 Magnitude = Size < 0 ? quint64(0) - quint64(Size) : quint64(Size);
        return FormatGrouped(Size < 0, Magnitude, 0, Settings);
    }
    qint64 Divisor = 1024;
    const char* Suffix = " KB";
    if (Size >= 1024LL * 1024 * 1024 * Unit) {
        Divisor = 1024LL * 1024 * 1024;
        Suffix = " GB";
    } else if (Size >= 1024LL * 1024 * Unit) {
        Divisor = 1024LL * 1024;
        Suffix = " MB";
    }
    // Hundredths, rounded half away from zero; the quotient stays far below
    // the 64-bit range since Divisor >= 1024.
    const quint64 Hundredths = quint64(std::llround(double(Size) / double(Divisor) * 100.0));
    return FormatGrouped(false, Hundredths, 2, Settings) + QLatin1String(Suffix);
}

qint64 StrToFileSize(const QString& S, const TFormatSettings& Settings)
{
    QString Number;
    bool HavePoint = false;
    double Multiplier = 1;
    for (QChar c : S) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9') {
            Number += c;
            continue;
        }
        const bool IsPoint = u == u'.' || c == Settings.DecimalSeparator
                             || (u == u',' && Settings.ThousandSeparator != u',');
        if (IsPoint) {
            if (!HavePoint) Number += u'.';
            HavePoint = true;
            continue;
        }
        const char16_t Up = (u >= u'a' && u <= u'z') ? char16_t(u - 32) : u;
        if (Up == u'B' || Up == u'K' || Up == u'M' || Up == u'G') {
            Multiplier = Up == u'B' ? 1.0 : Up == u'K' ? 1024.0 : Up == u'M' ? 1048576.0 : 1073741824.0;
            break;
        }
    }
    bool Ok = false;
    const double Value = Number.toDouble(&Ok);
    if (!Ok) return 0;
    const double Result = std::trunc(Value * Multiplier);
    // Keep far-too-large sizes inside the 64-bit range.
    if (Result >= 9223372036854775807.0) return std::numeric_limits<qint64>::max();
    return qint64(Result);
}

// ---- Code pages -----------------------------------------------------------

namespace {

QByteArray CodePageName(int CodePage)
{
    switch (CodePage) {
    case 65001: return "UTF-8";
    case 936: return "GBK";
    case 20127: return "US-ASCII";
    case 28591: return "ISO-8859-1";
    default: return "windows-" + QByteArray::number(CodePage);
    }
}

// S encoded in the code page without a replacement; when RoundTrip, decoding
// the bytes must also give S back.
bool FitsCodePage(const QString& S, int CodePage, bool RoundTrip)
{
    const QByteArray Name = CodePageName(CodePage);
    QStringEncoder Encoder(Name.constData(), QStringConverter::Flag::Stateless);
    if (!Encoder.isValid()) {
        Encoder = QStringEncoder(("cp" + QByteArray::number(CodePage)).constData(),
                                 QStringConverter::Flag::Stateless);
        if (!Encoder.isValid()) return false;
    }
    const QByteArray Bytes = Encoder.encode(S);
    if (Encoder.hasError()) return false;
    if (!RoundTrip) return true;
    QStringDecoder Decoder(Encoder.name(), QStringConverter::Flag::Stateless);
    if (!Decoder.isValid()) return false;
    const QString Back = Decoder.decode(Bytes);
    return !Decoder.hasError() && Back == S;
}

} // namespace

bool NeedsCodePage(const QString& S, int CodePage)
{
    return FitsCodePage(S, CodePage, true) && !FitsCodePage(S, LegacyAnsiCodePage, false);
}

bool NeedsChineseCodePage(const QString& S)
{
    return !S.isEmpty() && NeedsCodePage(S, 936);
}

bool IsAnsiText(const QString& Text)
{
    return FitsCodePage(Text, LegacyAnsiCodePage, false);
}

QString GetDefaultAnsiCodePage()
{
    return QStringLiteral("65001");
}
