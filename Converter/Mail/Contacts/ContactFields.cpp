#include "Converter/Mail/Contacts/ContactFields.h"

#include "Common/xTemplate.h"
#include "Common/xUtils.h"
#include "Converter/Mail/MailTXTTask.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>

namespace {

// A contact picture beyond these is not decoded: a few bytes can claim an
// image of gigabytes.
constexpr qsizetype kMaxPictureBytes = 32 << 20;
constexpr int kMaxPictureSide = 10000;
constexpr qint64 kMaxPicturePixels = qint64(40) * 1000 * 1000;

TDateTime DateOf(const QVariant& V)
{
    switch (V.typeId()) {
    case QMetaType::QDate: return DateTimeUtil::FromQDateTime(V.toDate().startOfDay());
    case QMetaType::QDateTime: return DateTimeUtil::FromQDateTime(V.toDateTime());
    case QMetaType::QString:
    case QMetaType::QByteArray: return 0;
    default: return V.canConvert<double>() ? V.toDouble() : 0;
    }
}

} // namespace

TDateTime ContactFieldDate(IContact& Contact, TContactField Field)
{
    return DateOf(Contact.GetField(Field));
}

QString ContactFieldText(IContact& Contact, TContactField Field, const TFormatSettings& Settings)
{
    const QVariant V = Contact.GetField(Field);
    if (V.isNull()) return QString();
    if (Field == cfBirthday || Field == cfAnniversary) {
        const TDateTime D = DateOf(V);
        if (D != 0) return TMacro::FormatDateTime(QStringLiteral("ddddd"), D, Settings);
        // A date given as text is shown as written; a zero day count is no date.
        return V.typeId() == QMetaType::QString ? V.toString() : QString();
    }
    if (Field == cfAvatar) return QString();
    return V.toString();
}

QString ContactNotesText(IContact& Contact)
{
    const QVariant Text = Contact.GetField(cfNotesTxt);
    if (!Text.isNull()) return Text.toString();
    const QString Notes = Contact.GetField(cfNotes).toString();
    static const QRegularExpression Markup(QStringLiteral("<(/?[A-Za-z][A-Za-z0-9]*|!--)"));
    if (!Notes.contains(Markup)) return Notes;
    // The text as a browser would show it, without trailing line ends.
    QString S = HTMLBodyToText(Notes);
    while (S.endsWith(QLatin1Char('\n')) || S.endsWith(QLatin1Char('\r'))) S.chop(1);
    return S;
}

QByteArray ContactAvatarBytes(IContact& Contact)
{
    const QVariant V = Contact.GetField(cfAvatar);
    if (V.isNull()) return QByteArray();
    if (V.typeId() == QMetaType::QByteArray) return V.toByteArray();
    // Characters that stand for bytes: their low 8 bits.
    const QString S = V.toString();
    QByteArray B(S.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < S.size(); ++i) B[i] = char(S[i].unicode() & 0xFF);
    return B;
}

QByteArray ContactPictureJPEG(const QByteArray& Bytes)
{
    if (Bytes.isEmpty() || Bytes.size() > kMaxPictureBytes) return QByteArray();
    QBuffer In;
    In.setData(Bytes);
    In.open(QIODevice::ReadOnly);
    QImageReader Reader(&In);
    Reader.setAllocationLimit(int(kMaxPicturePixels * 4 / (1 << 20)) + 1);
    const QSize Size = Reader.size();
    if (!Size.isValid() || Size.width() > kMaxPictureSide || Size.height() > kMaxPictureSide
        || qint64(Size.width()) * Size.height() > kMaxPicturePixels)
        return QByteArray();
    const QByteArray Format = Reader.format();
    const QImage Image = Reader.read();
    if (Image.isNull()) return QByteArray();
    if (Format == "jpeg" || Format == "jpg") return Bytes;
    QImage Flat(Image.size(), QImage::Format_RGB32);
    Flat.fill(Qt::white);
    {
        QPainter P(&Flat);
        P.drawImage(0, 0, Image);
    }
    QBuffer Out;
    Out.open(QIODevice::WriteOnly);
    if (!Flat.save(&Out, "JPEG", 92)) return QByteArray();
    return Out.data();
}

QStringList ContactTextLines(const QString& Text)
{
    static const QRegularExpression Breaks(QStringLiteral("\r\n|\n|\r"));
    QStringList L = Text.split(Breaks);
    if (L.size() > 1 && L.back().isEmpty()) L.removeLast();
    return L;
}

QString ContactTextToHTML(const QString& Text)
{
    QStringList Lines = ContactTextLines(Text);
    // Lists are joined by commas alone ("a@x.example,b@y.example"): a line
    // may break after each, so that a list wider than its box wraps between
    // its entries rather than inside an address.
    const QString Comma = HTMLEncode(QStringLiteral(","), false) + QStringLiteral("<wbr>");
    for (QString& L : Lines) {
        QStringList Entries = L.split(QLatin1Char(','));
        for (QString& E : Entries) E = HTMLEncode(E, false);
        L = Entries.join(Comma);
    }
    return Lines.join(QStringLiteral("<br>"));
}
