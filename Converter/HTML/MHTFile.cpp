/*
 * Turns a web archive into one HTML page by putting the content of its parts where the page refers
 * to them. TMHTHelper::Expand sorts the parts into images and texts, works out the page's folder
 * and site, and lets AddKeys fill three parallel lists of keys, values and contexts.
 * ReplaceStreamText then rewrites a text in passes, each matching one batch of keys with PCRE2's
 * DFA matcher. The order matters: image keys are applied to the text parts before style sheets and
 * scripts become values themselves, so a sheet already carries its pictures when it enters the
 * page.
 */
#include "Converter/HTML/MHTFile.h"

#include "Common/xImageMime.h"
#include "Platform/Mime/MimeMessage.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QUrl>

#include <vector>

namespace {

// The literal text of a key as a pattern: either slash matches the other;
// every other character that means something to the matcher is escaped.
QByteArray EscapeKey(const QByteArray& Key)
{
    QByteArray R;
    R.reserve(Key.size() + 8);
    for (char C : Key) {
        // Both slashes give the same group, so the escaped form doubles as a lookup key:
        // "img/a.gif" and "img\a.gif" both become "img(/|\\)a\.gif".
        if (C == '/' || C == '\\') R += "(/|\\\\)";
        else if (QByteArrayView("$()+.?*[]{}^|").contains(C)) {
            R += '\\';
            R += C;
        } else R += C;
    }
    return R;
}

// One alternation of keys with the way back from a matched text to its key. The DFA matcher
// reports no capture groups, so the key is found by escaping and lower-casing the matched text
// again and looking it up in KeyIndex.
struct TBatch {
    QByteArray Pattern;
    QHash<QByteArray, int> KeyIndex; // escaped key, lower case -> key index
};

// Keys from First on until the pattern reaches 1000 characters; First is
// moved past the keys looked at.
TBatch NextBatch(const QList<QByteArray>& Keys, qsizetype& First)
{
    TBatch B;
    qsizetype Size = 0;
    // The size is tested before a key is added, so the last key may carry the pattern past 1000,
    // and a single very long key still gets a batch of its own.
    while (First < Keys.size() && Size < 1000) {
        const QByteArray& Key = Keys[First];
        const qsizetype Index = First++;
        if (Key.isEmpty()) continue;
        const QByteArray Escaped = EscapeKey(Key);
        const QByteArray Lookup = Escaped.toLower();
        // Of keys that are equal after escaping and lower-casing, the first in the batch wins; its
        // index selects the value and the context.
        if (B.KeyIndex.contains(Lookup)) continue;
        B.KeyIndex.insert(Lookup, int(Index));
        if (!B.Pattern.isEmpty()) B.Pattern += '|';
        B.Pattern += '(' + Escaped + ')';
        // The 3 stands for the two parentheses and the bar around each key.
        Size += Escaped.size() + 3;
    }
    return B;
}

void ReplacePass(const QByteArray& In, QByteArray& Out, const TBatch& Batch, const QList<QByteArray>& Keys,
                 const TReplaceCallback& Callback, bool CaseInsensitive, const QList<QByteArray>& Contexts,
                 const QList<QByteArray>& Values)
{
    int ErrorCode = 0;
    PCRE2_SIZE ErrorOffset = 0;
    pcre2_code* Code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(Batch.Pattern.constData()), Batch.Pattern.size(),
                                     CaseInsensitive ? PCRE2_CASELESS : 0, &ErrorCode, &ErrorOffset, nullptr);
    if (!Code) throw EMHTError(QStringLiteral("Can not match the keys of the archive"));
    pcre2_match_data* Match = pcre2_match_data_create(16, nullptr);
    std::vector<int> Workspace(2048);
    const auto* Subject = reinterpret_cast<PCRE2_SPTR>(In.constData());
    const PCRE2_SIZE Length = PCRE2_SIZE(In.size());

    Out.clear();
    Out.reserve(In.size());
    qint64 Resume = 0;
    PCRE2_SIZE Pos = 0;
    while (Pos <= Length) {
        int Rc = pcre2_dfa_match(Code, Subject, Length, Pos, 0, Match, nullptr, Workspace.data(), Workspace.size());
        // A large pattern may need more workspace than the first 2048 ints. It grows fourfold and
        // the same position is tried again, up to 2097152 ints; after that the error ends the scan
        // below.
        while (Rc == PCRE2_ERROR_DFA_WSSIZE && Workspace.size() < (1u << 20)) {
            Workspace.resize(Workspace.size() * 4);
            Rc = pcre2_dfa_match(Code, Subject, Length, Pos, 0, Match, nullptr, Workspace.data(), Workspace.size());
        }
        // A result of 0 means more matches than the 16 pairs hold; the longest still comes first,
        // so it counts as a match. On a negative result the rest of the input is copied unchanged.
        if (Rc < 0) break;
        // The first pair is the longest match at the leftmost position.
        const PCRE2_SIZE* V = pcre2_get_ovector_pointer(Match);
        const qint64 Start = qint64(V[0]), End = qint64(V[1]);
        const int Index = Batch.KeyIndex.value(EscapeKey(In.mid(Start, End - Start)).toLower(), -1);
        // Resume is the input position up to which text has been copied or replaced. A match
        // without a key leaves it alone, so the skipped text is copied later with the next piece.
        if (Index < 0 || Start < Resume) {
            Pos = End > qint64(Pos) ? PCRE2_SIZE(End) : Pos + 1;
            continue;
        }
        // The text before the match must be in Out before the callback runs: StyleCallback looks
        // there for the start of the tag.
        Out += QByteArrayView(In).sliced(Resume, Start - Resume);
        QByteArray Replacement = Values.value(Index);
        if (Callback) {
            TReplaceInfo Info{&In, &Out, Contexts.value(Index), Start, End - Start};
            Callback(Keys, Info, Replacement);
            // The callback may skip input after the match but can't return into it or pass the end
            // of the text.
            Resume = std::clamp<qint64>(Info.ByteStart, End, In.size());
        } else {
            Resume = End;
        }
        if (!Replacement.isEmpty()) {
            // A match at the very start has no character before it and counts as unquoted.
            const char Before = Start > 0 ? In[Start - 1] : '\0';
            if (Replacement.startsWith("data:image") && Before != '"' && Before != '\'')
                Out += '"' + Replacement + '"';
            else Out += Replacement;
        }
        // Scanning goes on behind whatever the callback consumed, and at least one byte after
        // Start, so the loop always advances.
        Pos = PCRE2_SIZE(Resume > End ? Resume : std::max<qint64>(End, Start + 1));
    }
    Out += QByteArrayView(In).sliced(Resume);
    pcre2_match_data_free(Match);
    pcre2_code_free(Code);
}

// The header as it stands in the part is preferred to the parsed ContentLocation, which serves
// only when no such header exists.
QString RawLocation(const TMimePart& Part)
{
    for (const auto& [Name, Value] : Part.Headers)
        if (Name.compare(QLatin1String("Content-Location"), Qt::CaseInsensitive) == 0) return Value.trimmed();
    return Part.ContentLocation;
}

// Judges by the bytes, not the declared type, so an image sent under another type is still
// recognised; an empty result means none of these formats.
QString DetectedImageType(const QByteArray& Data)
{
    QBuffer B;
    B.setData(Data);
    B.open(QIODevice::ReadOnly);
    switch (GetImageStreamType(&B)) {
    case itJPEG: return QStringLiteral("image/jpeg");
    case itGIF: return QStringLiteral("image/gif");
    case itPNG: return QStringLiteral("image/png");
    case itBMP: return QStringLiteral("image/bmp");
    case itTIFF: return QStringLiteral("image/tiff");
    default: return QString();
    }
}

// A style sheet's link tag becomes a style block holding the sheet.
void StyleCallback(const QList<QByteArray>&, TReplaceInfo& Info, QByteArray& Replacement)
{
    const qint64 MatchEnd = Info.ByteStart + Info.ByteLength;
    // Set before any return, so a match that isn't a style sheet is replaced plainly and scanning
    // goes on right behind it.
    Info.ByteStart = MatchEnd;
    if (Info.Context.compare("text/css", Qt::CaseInsensitive) != 0) return;
    // For <link href="a.css"> the output ends in <link href=" at this point; cutting it at the
    // last "<" removes the begun tag.
    const qsizetype TagStart = Info.OutStream->lastIndexOf('<');
    if (TagStart < 0) return;
    Info.OutStream->truncate(TagStart);
    *Info.OutStream += "<style type=\"text/css\">\r\n" + Replacement + "</style>";
    // The sheet is already written, so ReplacePass must not add it a second time.
    Replacement.clear();
    const qsizetype Close = Info.InStream->indexOf('>', MatchEnd);
    Info.ByteStart = Close < 0 ? Info.InStream->size() : Close + 1;
}

} // namespace

void ReplaceStreamText(const QByteArray& Input, QByteArray& Output, const QList<QByteArray>& Keys,
                       const TReplaceCallback& Callback, bool CaseInsensitive, const QList<QByteArray>& Contexts,
                       const QList<QByteArray>& Values)
{
    QByteArray Current = Input;
    qsizetype First = 0;
    while (First < Keys.size()) {
        const TBatch Batch = NextBatch(Keys, First);
        // A batch of nothing but empty keys has no pattern; NextBatch has moved First on, so the
        // loop still ends.
        if (Batch.Pattern.isEmpty()) continue;
        QByteArray Next;
        ReplacePass(Current, Next, Batch, Keys, Callback, CaseInsensitive, Contexts, Values);
        // The next batch scans this result, so it also sees text put in by the batches before it.
        Current = std::move(Next);
    }
    Output = std::move(Current);
}

// ---------------------------------------------------------------------------

TMHTHelper::TMHTHelper(QIODevice* MHT, bool EnlargeImages) : FMHT(MHT), FEnlargeImages(EnlargeImages) {}

TMHTHelper::~TMHTHelper() = default;

void TMHTHelper::AddKeys(const QString& Ref, const QByteArray& Value, const QByteArray& Context)
{
    if (Ref.isEmpty()) return;
    auto Add = [&](const QString& Key) {
        FKeys << Key.toUtf8();
        FValues << Value;
        FContexts << Context;
    };
    Add(Ref);
    if (FBase.isEmpty() || !Ref.startsWith(FBase, Qt::CaseInsensitive)) return;
    const QString S = Ref.mid(FBase.size());
    // A short remainder such as "/ab" could match ordinary text, so it gets no relative keys,
    // neither for the folder nor for the site.
    if (!(S.contains(u'.') || S.contains(u'=') || S.contains(u'?') || S.size() > 5)) return;
    Add(S);
    Add(S.mid(1));
    if (FSite != FBase && Ref.startsWith(FSite, Qt::CaseInsensitive)) {
        const QString R = Ref.mid(FSite.size());
        Add(R);
        Add(R.mid(1));
    }
}

void TMHTHelper::Expand(QByteArray& OutStream)
{
    const std::unique_ptr<TMimeMessage> Msg = TMimeMessage::Parse(FMHT->readAll());
    const QList<TMimePart>& Parts = Msg->Parts();
    for (int i = 0; i < Parts.size(); ++i) {
        const TMimePart& P = Parts[i];
        TBody B{i, RawLocation(P), QString(), P.ContentType, Msg->Content(P)};
        const QString Detected = DetectedImageType(B.Data);
        const bool IsImage = P.ContentType.startsWith(QLatin1String("image/")) || !Detected.isEmpty();
        // An image with neither location nor content ID can't be referred to, so it is left out.
        if (IsImage && (!B.Location.isEmpty() || !P.ContentID.isEmpty())) {
            if (!P.ContentID.isEmpty()) B.ContentID = QStringLiteral("cid:") + P.ContentID;
            if (!B.ContentType.startsWith(QLatin1String("image/"))) B.ContentType = Detected;
            FImage << B;
        } else if (P.ContentType.startsWith(QLatin1String("text/")) && !B.Location.isEmpty()
                   && P.ContentType.compare(QLatin1String("text/html"), Qt::CaseInsensitive) != 0) {
            FText << B;
        }
    }

    // The base is the page's folder, the site its scheme and host.
    QString Location = Parts.isEmpty() ? QString() : RawLocation(Parts.first());
    // Without a location on the first part, the HTML part and then the plain text supply it. If
    // none has one, FBase stays empty and only full addresses and "cid:" names become keys.
    if (Location.isEmpty() && Msg->HtmlPart()) Location = RawLocation(*Msg->HtmlPart());
    if (Location.isEmpty() && Msg->TextPart()) Location = RawLocation(*Msg->TextPart());
    if (!Location.isEmpty()) {
        const qsizetype Cut = std::max(Location.lastIndexOf(u'/'), Location.lastIndexOf(u'\\'));
        // The cut leaves out the slash, so the remainders in AddKeys begin with one.
        FBase = Cut >= 0 ? Location.left(Cut) : QString();
        const QUrl U(FBase);
        FSite = (U.scheme().isEmpty() ? QStringLiteral("http") : U.scheme()) + QStringLiteral("://") + U.host();
    }

    for (TBody& B : FImage) {
        int W = 0, H = 0;
        if (B.ContentType.compare(QLatin1String("image/gif"), Qt::CaseInsensitive) == 0 || FEnlargeImages) {
            QImage Image;
            Image.loadFromData(B.Data);
            W = Image.width();
            H = Image.height();
            if (FEnlargeImages && !Image.isNull())
                Image = Image.scaled(4 * W, 4 * H, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            // A GIF, and with FEnlargeImages every image that can be decoded, is embedded as PNG;
            // data that can't be decoded stays as it came.
            if (!Image.isNull()) {
                QBuffer Png;
                Png.open(QIODevice::WriteOnly);
                Image.save(&Png, "PNG");
                B.Data = Png.data();
                B.ContentType = QStringLiteral("image/png");
            }
        }
        // Enlarged images keep their size on the page, with four times the detail.
        QByteArray Value = "data:" + B.ContentType.toUtf8() + ";base64," + B.Data.toBase64();
        // The quote closes the address, so the sizes become attributes of the tag. W and H were
        // taken before scaling: a 100 x 50 picture has 400 x 200 pixels but is shown at 100 x 50.
        if (FEnlargeImages) Value += "\" width=" + QByteArray::number(W) + " height=" + QByteArray::number(H);
        AddKeys(B.Location, Value, QByteArray());
        AddKeys(B.ContentID, Value, QByteArray());
    }

    // FKeys holds only images here, so references between text parts are left as they are.
    if (!FKeys.isEmpty())
        for (TBody& T : FText) ReplaceStreamText(QByteArray(T.Data), T.Data, FKeys, nullptr, true, FContexts, FValues);

    for (const TBody& T : FText) {
        if (!T.ContentType.contains(QLatin1String("javascript"), Qt::CaseInsensitive)
            && !T.ContentType.contains(QLatin1String("css"), Qt::CaseInsensitive))
            continue;
        if (T.Data.isEmpty()) throw EMHTError(QStringLiteral("Empty part in the archive: ") + T.Location);
        // The content type travels as context; StyleCallback tells a style sheet from a script by
        // it.
        AddKeys(T.Location, T.Data, T.ContentType.toUtf8());
    }

    if (const TMimePart* Html = Msg->HtmlPart()) {
        QString Text = Msg->Text(*Html);
        // Removes a mark that came with the text, so the page starts with exactly one.
        if (Text.startsWith(QChar(0xFEFF))) Text.remove(0, 1);
        const QByteArray Page = "\xEF\xBB\xBF" + Text.toUtf8();
        if (FKeys.isEmpty()) OutStream = Page;
        else ReplaceStreamText(Page, OutStream, FKeys, StyleCallback, true, FContexts, FValues);
    } else if (const TMimePart* Plain = Msg->TextPart()) {
        OutStream = Msg->Text(*Plain).toUtf8();
    } else {
        OutStream.clear();
    }
}

void ExpandMHT(QIODevice* Source, QByteArray& Dest, bool EnlargeImages)
{
    // A helper serves one archive: its keys and bodies pile up in members that Expand never
    // clears.
    TMHTHelper Helper(Source, EnlargeImages);
    Helper.Expand(Dest);
}
