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

} // namespace

QHash<char32_t, char32_t> DrawnCharacterFixes(const QList<QPair<QFont, QString>>& Texts)
{
    // Per font that drew something: its glyph -> the character drawn with it.
    std::map<QString, std::pair<QRawFont, QHash<quint32, char32_t>>> Drawn;
    QSet<char32_t> AllDrawn;
    for (const auto& [Font, Text] : Texts) {
        QTextLayout Layout(Text, Font);
        Layout.beginLayout();
        Layout.createLine();
        Layout.endLayout();
        for (const QGlyphRun& Run : Layout.glyphRuns()) {
            const QRawFont Raw = Run.rawFont();
            auto& Entry = Drawn[Raw.familyName() + u'/' + Raw.styleName()];
            Entry.first = Raw;
            for (const char32_t C : Text.toUcs4()) {
                if (C >= 0x10000 || !Raw.supportsCharacter(C)) continue;
                AllDrawn.insert(C);
                const QList<quint32> G = Raw.glyphIndexesForString(QString(QChar(char16_t(C))));
                if (G.size() == 1 && G[0] != 0 && !Entry.second.contains(G[0])) Entry.second.insert(G[0], C);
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
