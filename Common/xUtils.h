#pragma once
// General helpers: showing a file in the file manager, fitting pictures into
// boxes, colour shades, file sizes as text, HTML entities, code-page tests and
// a fast caseless search.

#include "Common/CharSet.h"
#include "Common/Exceptions.h"
#include "Common/FormatSettings.h"
#include "Common/Types.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// A value outside the range its target can hold.
WENDLORE_EXCEPTION(ERangeError, Exception)

// ---- Shell ----------------------------------------------------------------

// Shows the folder holding FileName in the file manager, with the file
// selected where the file manager can do so. False when the path does not
// exist or nothing could be started.
bool ShowInExplorer(const QString& FileName);
// Asks the desktop's file manager (the org.freedesktop.FileManager1 D-Bus
// service) to show FileName selected in its folder; false when the path
// does not exist or no file manager answered.
bool ShowInFileManager(const QString& FileName);
// The D-Bus address ShowInFileManager calls on; empty (the default) for the
// session bus. Tests set a private bus.
QString& FileManagerBusAddress();

// Opens a local file or folder with the desktop's program for it: the
// launcher xdg-open (found on PATH), given the absolute path as its one
// argument. NotOpened runs when nothing opened it: at once when there is no
// launcher and Qt has no opener of its own either; later, on this thread,
// when the launcher fails to start or ends with a failure status ("no
// method available"). The launcher, while it runs, is a child of the
// application named "DesktopLauncher".
void OpenWithDesktop(const QString& Path, const std::function<void()>& NotOpened);

// Opens URL (an address with its scheme, or a local file) in the user's
// default program, through the launcher as OpenWithDesktop does; when
// nothing opens it (at once, or when the launcher fails), shows Msg (or a
// "Please, open link" text) through OpenURLMessageProc. Never raises.
void OpenURL(const QString& URL, const QString& Msg = QString());
// How OpenURL tells the user; the desktop windows install a message box, the
// default writes to standard error.
using TShowMessageProc = void (*)(const QString& Text);
extern TShowMessageProc OpenURLMessageProc;
// Tells the user, as OpenURL does, that nothing could open URL.
void TellLinkNotOpened(const QString& URL, const QString& Msg = QString());
// Opens a web link the same way, telling the user when nothing can open it.
void OpenWebLink(const QString& Link);

// ---- Rectangles and sizes -------------------------------------------------

inline int GetRectWidth(const TRect& R) { return R.Right - R.Left; }
inline int GetRectHeight(const TRect& R) { return R.Bottom - R.Top; }
inline int CalcRectWidth(const TRect& R) { return GetRectWidth(R); }
inline int CalcRectHeight(const TRect& R) { return GetRectHeight(R); }
void SwapInt(int& A, int& B);
// A * B div Divisor without overflow in between; 0 when Divisor is 0. A result
// beyond the 64-bit range is clamped to it.
qint64 MulDiv64(qint64 A, qint64 B, qint64 Divisor);
// R := a W x H picture fitted into (Fill: covering) the box BoxW x BoxH and
// centred on it. A picture that fits keeps its size unless Enlarge is set.
void FitRect(bool Fill, bool Enlarge, TRect& R, qint64 BoxW, qint64 BoxH, qint64 W, qint64 H);
// "Left,Top,Right,Bottom", optionally in (), [] or {}; parts that are missing
// or not numbers keep Default's value.
void StrToRect(const QString& S, const TRect& Default, TRect& R);
// "WidthxHeight" (lower-case x), or one number for both.
TSize StrToSize(const QString& S, const TSize& Default);

// ---- Colours --------------------------------------------------------------

// Hue, saturation and lightness in 0..1; H = -1 for a grey.
void RGBToHSL(TColor Color, double& H, double& S, double& L);
// Raises ERangeError for values outside 0..1.
TColor HSLToRGB(double H, double S, double L);
TColor ChangeLightness(TColor Color, double Factor);

// ---- Text -----------------------------------------------------------------

// Fields of S split at every delimiter (delimiters + 1); 0 for an empty S.
int CountFields(const QString& S, const CharSet& Delims);
// Field Index (from 0); empty when there is none.
QString ExtractField(const QString& S, int Index, const CharSet& Delims);
QString HTMLDecode(const QString& S);
// The text outside tags, entities decoded.
QString HTMLToText(const QString& S);
QString HTMLEncode(const QString& S, bool KeepMarkup);
// Items joined by Delimiter; one holding a blank, a control character, a
// double quote or the delimiter is quoted with its quotes doubled.
QString DelimitedText(const QStringList& Items, QChar Delimiter);
// S unquoted when it begins with Quote (see ReadQuotedText); else S.
QString UnquoteStr(const QString& S, QChar Quote);
// The text from Pos, just after an opening Quote, up to the closing Quote,
// a doubled Quote standing for one inside; Pos ends past the closing Quote
// (at the end of S when there is none).
QString ReadQuotedText(const QString& S, qsizetype& Pos, QChar Quote);
// Line cut into lines of at most Width characters, each broken after the
// last blank that fits (the blank dropped), else at Width; a surrogate pair
// is never split. How the text exports wrap their lines.
QStringList WrapTextLine(const QString& Line, int Width);
// UTF-8 bytes of S, cut at the first zero byte.
QByteArray StringToUTF8Ansi(const QString& S);
QString RemoveChars(const QString& S, const CharSet& Chars);
// Printable ASCII other than ',', ';', '{', '|' and '}'; true for an empty S.
bool IsPlainASCII(const QString& S);
// First position >= Offset of SubStr in S ignoring case; 0 when none.
int PosText(const QString& SubStr, const QString& S, int Offset);
// "1,536", "1.50 KB", "5,120.00 MB", "5.00 GB": bytes below 1 KiB (Compact)
// or 1 MiB, else KB, MB or GB with two decimals.
QString FormatFileSize(qint64 Size, bool Compact,
                       const TFormatSettings& Settings = TFormatSettings::Default());
// "1.5 MB" -> 1572864, "2 gb", "100 KB per second", "12".
qint64 StrToFileSize(const QString& S,
                     const TFormatSettings& Settings = TFormatSettings::Default());

// ---- Code pages -----------------------------------------------------------

// The legacy 8-bit code page of the program, used where a text's fitness for
// an 8-bit code page is tested (the system code page itself is UTF-8).
constexpr int LegacyAnsiCodePage = 1252;

// True when S survives CodePage unchanged but does not fit the legacy code page.
bool NeedsCodePage(const QString& S, int CodePage);
bool NeedsChineseCodePage(const QString& S);
// True when Text converts to the legacy code page without a replacement
// character (an empty text does).
bool IsAnsiText(const QString& Text);
// The system code page number as text: "65001", UTF-8.
QString GetDefaultAnsiCodePage();
