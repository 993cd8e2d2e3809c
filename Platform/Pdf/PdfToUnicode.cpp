#include "Platform/Pdf/PdfToUnicode.h"

#include <QGlyphRun>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>
#include <QTextLayout>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <map>

namespace {

// The code points of the basic plane (Qt's maps know no others), surrogate
// halves left out, by position.
const QString& BasicPlane()
{
    static const QString S = [] {
        QString T(0x10000, QChar(u' '));
        for (char32_t C = 0; C < 0x10000; ++C)
            if (C < 0xD800 || C > 0xDFFF) T[qsizetype(C)] = QChar(char16_t(C));
        return T;
    }();
    return S;
}

// One ToUnicode value ("<9875>") with Fixes applied.
QByteArray FixValue(const QByteArray& Hex, const QHash<char32_t, char32_t>& Fixes)
{
    bool Ok = false;
    const uint V = Hex.toUInt(&Ok, 16);
    const auto It = Ok && Hex.size() == 4 ? Fixes.constFind(V) : Fixes.constEnd();
    if (It == Fixes.constEnd()) return Hex;
    return QByteArray::number(uint(*It), 16).toUpper().rightJustified(4, '0');
}

// The glyph runs of Text laid out in Font on one line, as Qt's PDF writer draws them.
QList<QGlyphRun> DrawnRuns(const QFont& Font, const QString& Text)
{
    QTextLayout Layout(Text, Font);
    Layout.beginLayout();
    Layout.createLine();
    Layout.endLayout();
    return Layout.glyphRuns();
}

// The glyph of character C in Font; 0 for none.
quint32 GlyphOf(const QRawFont& Font, char32_t C)
{
    if (!Font.supportsCharacter(C)) return 0;
    const QList<quint32> G = Font.glyphIndexesForString(QString::fromUcs4(&C, 1));
    return G.size() == 1 ? G[0] : 0;
}

} // namespace

QHash<char32_t, char32_t> DrawnCharacterFixes(const QList<QPair<QFont, QString>>& Texts)
{
    // Per font that drew something: its glyph -> the character drawn with it.
    std::map<QString, std::pair<QRawFont, QHash<quint32, char32_t>>> Drawn;
    QSet<char32_t> AllDrawn;
    for (const auto& [Font, Text] : Texts) {
        for (const QGlyphRun& Run : DrawnRuns(Font, Text)) {
            const QRawFont Raw = Run.rawFont();
            auto& Entry = Drawn[Raw.familyName() + u'/' + Raw.styleName()];
            Entry.first = Raw;
            for (const char32_t C : Text.toUcs4()) {
                if (C >= 0x10000 || !Raw.supportsCharacter(C)) continue;
                AllDrawn.insert(C);
                const quint32 G = GlyphOf(Raw, C);
                if (G != 0 && !Entry.second.contains(G)) Entry.second.insert(G, C);
            }
        }
    }
    QHash<char32_t, char32_t> Fixes;
    for (const auto& [Name, Entry] : Drawn) {
        // The glyph of every code point, once per font (a font's table is
        // the same for every document).
        thread_local QHash<QString, QList<quint32>> Tables;
        auto Table = Tables.find(Name);
        if (Table == Tables.end()) {
            if (Tables.size() > 32) Tables.clear();
            Table = Tables.insert(Name, Entry.first.glyphIndexesForString(BasicPlane()));
        }
        const QList<quint32>& Glyphs = *Table;
        QSet<quint32> Seen;
        for (qsizetype C = 0; C < Glyphs.size(); ++C) {
            const quint32 G = Glyphs[C];
            if (G == 0 || Seen.contains(G)) continue;
            Seen.insert(G);
            // The code point the writer takes for this glyph; the drawn one when it differs.
            const auto It = Entry.second.constFind(G);
            if (It != Entry.second.constEnd() && char32_t(C) != *It && !AllDrawn.contains(char32_t(C)))
                Fixes.insert(char32_t(C), *It);
        }
    }
    return Fixes;
}

void FixToUnicodeMaps(QPDF& Pdf, const QHash<char32_t, char32_t>& Fixes)
{
    if (Fixes.isEmpty()) return;
    // Single mappings ("<01> <2EDA>") and the values of array ranges
    // ("<01> <03> [<6E21> <2EDA> <0031>]"); a plain range keeps its start.
    static const QRegularExpression Single(QStringLiteral("^(\\s*<[0-9A-Fa-f]+>\\s*<)([0-9A-Fa-f]{4})(>\\s*)$"));
    static const QRegularExpression Value(QStringLiteral("<([0-9A-Fa-f]{4})>"));
    for (QPDFObjectHandle Object : Pdf.getAllObjects()) {
        if (!Object.isDictionary() || !Object.hasKey("/ToUnicode")) continue;
        QPDFObjectHandle Map = Object.getKey("/ToUnicode");
        if (!Map.isStream()) continue;
        const std::shared_ptr<Buffer> Data = Map.getStreamData(qpdf_dl_generalized);
        const QString Text = QString::fromLatin1(reinterpret_cast<const char*>(Data->getBuffer()), qsizetype(Data->getSize()));
        QStringList Lines = Text.split(u'\n');
        bool Char = false, Range = false, Changed = false;
        for (QString& L : Lines) {
            const QString T = L.trimmed();
            if (T.endsWith(QLatin1String("beginbfchar"))) Char = true;
            else if (T == QLatin1String("endbfchar")) Char = false;
            else if (T.endsWith(QLatin1String("beginbfrange"))) Range = true;
            else if (T == QLatin1String("endbfrange")) Range = false;
            else if (Char) {
                const QRegularExpressionMatch M = Single.match(L);
                if (!M.hasMatch()) continue;
                const QByteArray V = FixValue(M.captured(2).toLatin1(), Fixes);
                if (V == M.captured(2).toLatin1()) continue;
                L = M.captured(1) + QString::fromLatin1(V) + M.captured(3);
                Changed = true;
            } else if (Range) {
                const qsizetype Open = L.indexOf(u'[');
                if (Open < 0) continue;
                QString Out = L.left(Open);
                qsizetype Pos = Open;
                for (auto It = Value.globalMatch(L, Open); It.hasNext();) {
                    const QRegularExpressionMatch M = It.next();
                    const QByteArray V = FixValue(M.captured(1).toLatin1(), Fixes);
                    Out += QStringView(L).mid(Pos, M.capturedStart(1) - Pos);
                    Out += QString::fromLatin1(V);
                    Pos = M.capturedEnd(1);
                    Changed = Changed || V != M.captured(1).toLatin1();
                }
                Out += QStringView(L).mid(Pos);
                L = Out;
            }
        }
        if (Changed) Map.replaceStreamData(Lines.join(u'\n').toStdString(), QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    }
}

namespace {

// The PostScript name of a font (name 6 of its "name" table), as Qt's PDF
// writer names the font it embeds.
QByteArray PostScriptName(const QRawFont& Font)
{
    const QByteArray Table = Font.fontTable("name");
    auto U16 = [&](qsizetype At) { return At + 2 <= Table.size() ? int(uchar(Table[At])) << 8 | uchar(Table[At + 1]) : 0; };
    const int Count = U16(2), Strings = U16(4);
    for (int i = 0; i < Count; ++i) {
        const qsizetype Record = 6 + 12 * qsizetype(i);
        const int Platform = U16(Record), Id = U16(Record + 6), Length = U16(Record + 8), Offset = U16(Record + 10);
        if (Id != 6 || Strings + Offset + Length > Table.size()) continue;
        const QByteArray Bytes = Table.mid(Strings + Offset, Length);
        if (Platform == 1) return Bytes;
        QByteArray Name;  // UTF-16 big-endian, ASCII in fact
        for (qsizetype k = 1; k < Bytes.size(); k += 2) Name += Bytes[k];
        return Name;
    }
    return QByteArray();
}

// What a ToUnicode map says: code -> characters (single codes, and ranges
// with a start or an array of values).
QHash<uint, QString> ReadMap(const QString& Text)
{
    static const QRegularExpression Hex(QStringLiteral("<([0-9A-Fa-f]*)>|\\[|\\]"));
    auto Chars = [](const QString& H) {
        QString S;
        for (qsizetype i = 0; i + 4 <= H.size(); i += 4) S += QChar(char16_t(H.mid(i, 4).toUShort(nullptr, 16)));
        return S;
    };
    QHash<uint, QString> Map;
    bool Char = false, Range = false;
    for (const QString& L : Text.split(u'\n')) {
        const QString T = L.trimmed();
        if (T.endsWith(QLatin1String("beginbfchar"))) Char = true;
        else if (T == QLatin1String("endbfchar")) Char = false;
        else if (T.endsWith(QLatin1String("beginbfrange"))) Range = true;
        else if (T == QLatin1String("endbfrange")) Range = false;
        if (!Char && !Range) continue;
        QStringList Tokens;
        for (auto It = Hex.globalMatch(T); It.hasNext();) {
            const QRegularExpressionMatch M = It.next();
            Tokens << (M.captured(0).startsWith(u'<') ? M.captured(1) : M.captured(0));
        }
        if (Char && Tokens.size() == 2) {
            Map.insert(Tokens[0].toUInt(nullptr, 16), Chars(Tokens[1]));
        } else if (Range && Tokens.size() >= 3) {
            const uint Low = Tokens[0].toUInt(nullptr, 16), High = Tokens[1].toUInt(nullptr, 16);
            for (uint C = Low; C <= High && C - Low < 0x10000; ++C) {
                if (Tokens[2] == QLatin1String("[")) {
                    if (3 + (C - Low) < uint(Tokens.size()) && Tokens[qsizetype(3 + C - Low)] != QLatin1String("]"))
                        Map.insert(C, Chars(Tokens[qsizetype(3 + C - Low)]));
                } else {
                    QString S = Chars(Tokens[2]);
                    if (S.isEmpty()) break;
                    S.back() = QChar(char16_t(S.back().unicode() + (C - Low)));
                    Map.insert(C, S);
                }
            }
        }
    }
    return Map;
}

} // namespace

void CompleteToUnicodeMaps(QPDF& Pdf, const QList<QPair<QFont, QString>>& Texts)
{
    // Qt's PDF writer gives the glyphs of a font their codes in the order it
    // meets them (code 0 is the missing glyph): drawing the texts again in
    // their order gives each code its glyph, font by font, and the drawn
    // characters give each glyph its character.
    struct TFontGlyphs {
        std::vector<quint32> ByCode{0};
        QHash<quint32, char32_t> Characters;
    };
    std::map<QByteArray, TFontGlyphs> Fonts;
    for (const auto& [Font, Text] : Texts) {
        for (const QGlyphRun& Run : DrawnRuns(Font, Text)) {
            const QRawFont Raw = Run.rawFont();
            TFontGlyphs& F = Fonts[PostScriptName(Raw)];
            for (const quint32 G : Run.glyphIndexes())
                if (std::find(F.ByCode.begin(), F.ByCode.end(), G) == F.ByCode.end()) F.ByCode.push_back(G);
            for (const char32_t C : Text.toUcs4()) {
                const quint32 G = GlyphOf(Raw, C);
                if (G != 0 && !F.Characters.contains(G)) F.Characters.insert(G, C);
            }
        }
    }
    for (QPDFObjectHandle Object : Pdf.getAllObjects()) {
        if (!Object.isDictionary() || !Object.getKey("/Subtype").isNameAndEquals("/Type0")) continue;
        QPDFObjectHandle Map = Object.getKey("/ToUnicode"), Name = Object.getKey("/BaseFont");
        if (!Map.isStream() || !Name.isName()) continue;
        QByteArray Base = QByteArray::fromStdString(Name.getName().substr(1));
        if (Base.size() > 7 && Base[6] == '+') Base = Base.mid(7);  // a subset's tag
        const auto It = Fonts.find(Base);
        if (It == Fonts.end()) continue;
        const TFontGlyphs& F = It->second;
        const std::shared_ptr<Buffer> Data = Map.getStreamData(qpdf_dl_generalized);
        QString Text = QString::fromLatin1(reinterpret_cast<const char*>(Data->getBuffer()), qsizetype(Data->getSize()));
        const QHash<uint, QString> Known = ReadMap(Text);
        // Where the map names a code, it names the glyph drawn again there;
        // else the order is not the writer's, and the map stays as it is.
        bool Same = true;
        QByteArray Added;
        int Count = 0;
        for (uint Code = 1; Code < F.ByCode.size() && Same; ++Code) {
            const auto Character = F.Characters.constFind(F.ByCode[Code]);
            const auto Named = Known.constFind(Code);
            if (Named != Known.constEnd()) {
                Same = Character == F.Characters.constEnd() || Named->toUcs4() == QList<uint>{uint(*Character)};
            } else if (Character != F.Characters.constEnd()) {
                QByteArray Value;
                for (const QChar U : QString::fromUcs4(&*Character, 1)) Value += QByteArray::number(U.unicode(), 16).rightJustified(4, '0');
                Added += '<' + QByteArray::number(Code, 16).rightJustified(4, '0').toUpper() + "> <" + Value.toUpper() + ">\n";
                ++Count;
            }
        }
        const qsizetype End = Text.lastIndexOf(QLatin1String("endcmap"));
        if (!Same || Count == 0 || End < 0) continue;
        Text.insert(End, QString::number(Count) + QStringLiteral(" beginbfchar\n") + QString::fromLatin1(Added)
                             + QStringLiteral("endbfchar\n"));
        Map.replaceStreamData(Text.toStdString(), QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    }
}
