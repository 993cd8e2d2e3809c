/*
 * Signs a PDF by appending one incremental update to it. The signer is read first and signs
 * nothing once, to learn how large a signature gets. The update is then built with a zero-filled
 * gap of that size, its byte range is filled in, and the old file plus the update around the gap
 * is fed through the digest. Only then does the signature go into the gap and the update onto the
 * file. Steps after the build must keep the length of the update, because the offsets are taken
 * once. OpenSSL's error queue is cleared along the way, so no stale errors stay behind.
 */
#include "Platform/Pdf/PdfSign.h"

#include "Common/xFileUtil.h"
#include "Platform/Pdf/PdfDocument.h"
#include "Platform/Pdf/PdfUpdate.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFile>
#include <QTimeZone>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Frees an OpenSSL object at the end of its scope. P is open so that it can be brace-initialised
// or filled through its address. Pass owners by reference: a copy would free the same object
// twice.
template <typename T, void (*Free)(T*)> struct TOwned {
    T* P = nullptr;
    ~TOwned()
    {
        if (P) Free(P);
    }
};

// Releases the certificates as well as the stack, in the one-argument form that TOwned takes as
// its Free.
void FreeCerts(STACK_OF(X509)* S)
{
    sk_X509_pop_free(S, X509_free);
}

struct TSigner {
    TOwned<EVP_PKEY, EVP_PKEY_free> Key;
    TOwned<X509, X509_free> Cert;
    TOwned<STACK_OF(X509), FreeCerts> Chain;
};

// Reads the key and certificates of a PKCS#12 file. Files protected the old
// way (RC2, 3DES) need the legacy algorithms, which are loaded on demand.
bool ReadPfx(const QString& FileName, const QString& Password, TSigner& S, QString& Error)
{
    QFile F(FileName);
    if (!F.open(QIODevice::ReadOnly)) {
        Error = QStringLiteral("Can not open the certificate file \"%1\". %2").arg(FileName, F.errorString());
        return false;
    }
    const QByteArray Bytes = F.readAll();
    const QByteArray Pass = Password.toUtf8();
    // Can run twice, so it takes a fresh P each time: d2i_PKCS12 moves the pointer past what it
    // has read.
    auto Parse = [&] {
        const unsigned char* P = reinterpret_cast<const unsigned char*>(Bytes.constData());
        TOwned<PKCS12, PKCS12_free> P12{d2i_PKCS12(nullptr, &P, long(Bytes.size()))};
        if (!P12.P) return false;
        return PKCS12_parse(P12.P, Pass.constData(), &S.Key.P, &S.Cert.P, &S.Chain.P) == 1;
    };
    bool Ok = Parse();
    if (!Ok) {
        ERR_clear_error();
        // Tried once per process and the outcome kept. Loading any provider explicitly stops
        // OpenSSL from loading the default one by itself, hence the second load.
        static const bool Legacy = OSSL_PROVIDER_load(nullptr, "legacy") && OSSL_PROVIDER_load(nullptr, "default");
        Ok = Legacy && Parse();
    }
    ERR_clear_error();
    // A file can parse well and still hold no key or no certificate; both are needed to sign.
    if (!Ok || !S.Key.P || !S.Cert.P) {
        Error = QStringLiteral("Can not read the certificate file \"%1\": a wrong password or not a PKCS#12 file.").arg(FileName);
        return false;
    }
    return true;
}

// A detached CMS signature of the data Feed writes into the BIO it is given.
QByteArray Sign(TSigner& S, const std::function<bool(BIO*)>& Feed)
{
    // CMS_BINARY keeps line ends from being translated, and CMS_PARTIAL leaves the structure open
    // so that a signer with SHA-256 can be added and the data streamed in before it is finished.
    const unsigned Flags = CMS_DETACHED | CMS_BINARY | CMS_PARTIAL;
    TOwned<CMS_ContentInfo, CMS_ContentInfo_free> Cms{CMS_sign(nullptr, nullptr, S.Chain.P, nullptr, Flags)};
    if (!Cms.P || !CMS_add1_signer(Cms.P, S.Cert.P, S.Key.P, EVP_sha256(), Flags)) return QByteArray();
    // With detached content, what is written to this BIO is digested and not stored, so a large
    // file need not be held in memory.
    BIO* Data = CMS_dataInit(Cms.P, nullptr);
    if (!Data) return QByteArray();
    const bool Fed = Feed(Data);
    const bool Final = Fed && CMS_dataFinal(Cms.P, Data) == 1;
    // Freed before the outcome is tested, so that a failed feed releases the chain too.
    BIO_free_all(Data);
    if (!Final) return QByteArray();
    // A null Der makes i2d_CMS_ContentInfo allocate the buffer, which is why OPENSSL_free has to
    // release it.
    unsigned char* Der = nullptr;
    const int Length = i2d_CMS_ContentInfo(Cms.P, &Der);
    if (Length <= 0) return QByteArray();
    QByteArray Out(reinterpret_cast<const char*>(Der), Length);
    OPENSSL_free(Der);
    return Out;
}

// BIO_write takes an int length and may accept less than it was offered, so the data goes in
// pieces of at most 1 MiB and advances by what was really written. A Size of 0 succeeds.
bool WriteAll(BIO* B, const char* Data, qint64 Size)
{
    while (Size > 0) {
        const int N = BIO_write(B, Data, int(qMin<qint64>(Size, 1 << 20)));
        if (N <= 0) return false;
        Data += N;
        Size -= N;
    }
    return true;
}

// Local time with its distance from UTC. The sign is chosen before the absolute values are taken:
// 330 minutes gives +05'30' and -210 gives -03'30'.
QByteArray PdfDate()
{
    const QDateTime Now = QDateTime::currentDateTime();
    const int Offset = Now.offsetFromUtc() / 60;
    return "D:" + Now.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + (Offset >= 0 ? '+' : '-')
           + QByteArray::number(qAbs(Offset) / 60).rightJustified(2, '0') + '\''
           + QByteArray::number(qAbs(Offset) % 60).rightJustified(2, '0') + '\'';
}

// Characters outside the basic plane come out as their two surrogates, each written high byte
// first; "A" becomes 00 41.
QByteArray TextBytes(const QString& S)
{
    // A text string in UTF-16BE with its byte-order mark.
    QByteArray B("\xFE\xFF", 2);
    for (QChar C : S) {
        B += char(C.unicode() >> 8);
        B += char(C.unicode() & 0xFF);
    }
    return B;
}

// Stands in the update until the offsets are known. Each zero field is ten digits wide, so the
// real numbers can replace it without moving a byte.
const QByteArray kRangeMark = "/ByteRange [0 0000000000 0000000000 0000000000]";

} // namespace

bool SignPdf(const QString& InputFile, const QString& OpenPassword, const QString& OutputFile,
             const TPdfSignature& Signature, QString& Error)
{
    TSigner Signer;
    if (!ReadPfx(Signature.PFXFile, Signature.PFXPassword, Signer, Error)) return false;
    // The size of a signature: that of one over nothing, with room to spare.
    const QByteArray Trial = Sign(Signer, [](BIO*) { return true; });
    if (Trial.isEmpty()) {
        Error = QStringLiteral("The certificate of \"%1\" can not sign.").arg(Signature.PFXFile);
        ERR_clear_error();
        return false;
    }
    // Two hex digits per byte: a trial of 2000 bytes reserves (2000 + 1024) * 2 = 6048 digits. The
    // signature is detached, so its size does not grow with the document.
    const qsizetype HexLength = (Trial.size() + 1024) * 2;

    // The file that is signed: the output itself, or a copy of the input
    // beside the output that is renamed onto it when complete.
    const bool InPlace = QFileInfo(InputFile).absoluteFilePath() == QFileInfo(OutputFile).absoluteFilePath();
    QString Work = OutputFile;
    // Deletes the working copy on every early return. It does nothing while F is empty, as it
    // stays when signing in place.
    struct TRemove {
        QString F;
        ~TRemove()
        {
            if (!F.isEmpty()) QFile::remove(F);
        }
    } Remove;
    if (!InPlace) {
        // Placed in the output's own directory, because rename can not move a file across file
        // systems.
        Work = GetUniqueFileName(ExtractPathEx(OutputFile) + QLatin1Char('.') + ExtractNameEx(OutputFile).left(40)
                                 + QStringLiteral(".sign"));
        TOutputFile Copy(Work);
        QString Why = Copy.Open() ? CopyFileInto(InputFile, Copy) : Copy.errorString();
        if (Why.isEmpty() && !Copy.Commit()) Why = Copy.errorString();
        if (!Why.isEmpty()) {
            Error = QStringLiteral("Cannot write file \"%1\". %2").arg(OutputFile, Why);
            return false;
        }
        // Set only now that the copy is committed; from here each failure has to remove it.
        Remove.F = Work;
    }

    try {
        QPDF Pdf;
        Pdf.setSuppressWarnings(true);
        Pdf.processFile(QFile::encodeName(Work).constData(),
                        OpenPassword.isEmpty() ? nullptr : OpenPassword.toUtf8().toStdString().c_str());
        const auto Pages = QPDFPageDocumentHelper(Pdf).getAllPages();
        if (Pages.empty()) {
            Error = QStringLiteral("A document without pages can not be signed.");
            return false;
        }
        TPdfUpdate Update(Pdf, Work);
        // Both numbers are taken before any text is written, since the field refers to the
        // signature and each string is written for the object that holds it.
        const QPDFObjGen SigId = Update.NewObject(), FieldId = Update.NewObject();

        // The signature value: its place (/Contents) is left out of what it signs.
        QByteArray Sig = "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached\n" + kRangeMark
                         + "\n/Contents <" + QByteArray(HexLength, '0') + ">\n/M " + Update.StringText(PdfDate(), SigId);
        const QString Field = Signature.FieldName;
        auto Text = [&](const char* Key, const QString& Value) {
            if (!Value.isEmpty()) Sig += QByteArray("\n") + Key + ' ' + Update.StringText(TextBytes(Value), SigId);
        };
        Text("/Name", Field);
        Text("/Reason", Signature.Reason);
        Text("/Location", Signature.Location);
        Text("/ContactInfo", Signature.Contact);
        Sig += "\n>>";
        Update.Put(SigId, Sig);

        // An invisible signature field on the first page.
        QPDFObjectHandle Page = Pages.front().getObjectHandle();
        // One dictionary serves as both form field and page annotation; the empty rectangle keeps
        // it out of sight. The page is referred to with its own generation, as it may be other
        // than 0.
        Update.Put(FieldId, "<< /Type /Annot /Subtype /Widget /FT /Sig /F 132 /Rect [0 0 0 0] /T "
                                + Update.StringText(TextBytes(Field), FieldId) + " /V " + QByteArray::number(SigId.getObj())
                                + " 0 R /P " + QByteArray::number(Page.getObjGen().getObj()) + ' '
                                + QByteArray::number(Page.getObjGen().getGen()) + " R >>");
        // The page lists the field among its annotations, the form among its fields.
        QPDFObjectHandle Root = Pdf.getRoot();
        QPDFObjectHandle Annots = Page.getKey("/Annots");
        QPDFObjectHandle Form = Root.getKey("/AcroForm");
        const QByteArray FieldText = QByteArray::number(FieldId.getObj()) + " 0 R";
        // Reopens the serialized array by cutting its "]" and adds the new reference: "[7 0 R]"
        // becomes "[7 0 R 12 0 R]" for field 12. A missing array starts as "[]" and gets no
        // leading space.
        auto WithField = [&](QPDFObjectHandle Array, QPDFObjGen Owner) {
            QByteArray S = Array.isArray() ? Update.Serialize(Array, Owner) : QByteArray("[]");
            S.chop(1);
            return S + (S.size() > 1 ? " " : "") + FieldText + ']';
        };
        // An array that is an object of its own can be replaced alone; otherwise the page that
        // contains it must be written anew.
        if (Annots.isIndirect()) {
            Update.Put(Annots.getObjGen(), WithField(Annots, Annots.getObjGen()));
        } else {
            // The key is removed from a copy, leaving the loaded page alone, and put back with the
            // longer array; left in, it would appear twice.
            QPDFObjectHandle Copy = Page.shallowCopy();
            Copy.removeKey("/Annots");
            QByteArray Body = Update.Serialize(Copy, Page.getObjGen());
            // Two bytes from the end is just before the closing ">>", so the serialized text must
            // end with exactly that.
            Body.insert(Body.size() - 2, "/Annots " + WithField(Annots, Page.getObjGen()) + '\n');
            Update.Put(Page.getObjGen(), Body);
        }
        // Keeps the other entries of an existing form and starts from an empty dictionary when
        // there is none. Owner is the object the text will stand in: the form itself, or the
        // document root when the form is direct.
        auto FormBody = [&](QPDFObjectHandle F, QPDFObjGen Owner) {
            QPDFObjectHandle C = F.isDictionary() ? F.shallowCopy() : QPDFObjectHandle::newDictionary();
            QPDFObjectHandle Fields = C.getKey("/Fields");
            C.removeKey("/Fields");
            C.replaceKey("/SigFlags", QPDFObjectHandle::newInteger(3));
            QByteArray Body = Update.Serialize(C, Owner);
            Body.insert(Body.size() - 2, "/Fields " + WithField(Fields, Owner) + '\n');
            return Body;
        };
        if (Form.isIndirect()) {
            Update.Put(Form.getObjGen(), FormBody(Form, Form.getObjGen()));
        } else {
            QPDFObjectHandle C = Root.shallowCopy();
            C.removeKey("/AcroForm");
            QByteArray Body = Update.Serialize(C, Root.getObjGen());
            Body.insert(Body.size() - 2, "/AcroForm " + FormBody(Form, Root.getObjGen()) + '\n');
            Update.Put(Root.getObjGen(), Body);
        }

        // All objects must have been Put by now. Offsets in Bytes become file offsets by adding
        // Base, the length of the file before the update.
        QByteArray Bytes = Update.Build();
        const qint64 Base = Update.FileSize();
        const qsizetype Mark = Bytes.indexOf(kRangeMark);
        // Points at the "<". The search starts at Mark so that a /Contents in an earlier object is
        // not taken.
        const qsizetype Open = Bytes.indexOf("/Contents <", Mark) + 10;
        const qsizetype Close = Open + 1 + HexLength; // the '>'
        // The gap includes both angle brackets. With Base 1000, Open 300, 6048 digits and an
        // update of 7000 bytes, Close is 6349, Second 7350 and Total 8000, giving the range 0 1300
        // 7350 650.
        const qint64 Second = Base + Close + 1;
        const qint64 Total = Base + Bytes.size();
        const QByteArray Range = "/ByteRange [0 " + QByteArray::number(Base + Open).rightJustified(10, '0') + ' '
                                 + QByteArray::number(Second).rightJustified(10, '0') + ' '
                                 + QByteArray::number(Total - Second).rightJustified(10, '0') + ']';
        // Has to precede the signing, because the range itself lies within the signed bytes.
        Bytes.replace(Mark, kRangeMark.size(), Range);

        QFile In(Work);
        if (!In.open(QIODevice::ReadOnly)) throw EPdfError(In.errorString());
        const QByteArray Der = Sign(Signer, [&](BIO* B) {
            qint64 Left = Base;
            while (Left > 0) {
                const QByteArray Chunk = In.read(qMin<qint64>(Left, 1 << 20));
                // An empty chunk before Base bytes are read means an error or a shortened file,
                // and ends the signing.
                if (Chunk.isEmpty() || !WriteAll(B, Chunk.constData(), Chunk.size())) return false;
                Left -= Chunk.size();
            }
            return WriteAll(B, Bytes.constData(), Open) && WriteAll(B, Bytes.constData() + Close + 1, Bytes.size() - Close - 1);
        });
        ERR_clear_error();
        // A signature larger than the gap would overwrite what follows it, so it is refused.
        if (Der.isEmpty() || Der.size() * 2 > HexLength) throw EPdfError(QStringLiteral("The signature could not be made."));
        const QByteArray Hex = Der.toHex().toUpper();
        // Replaces only as many digits as the signature has; the zeros after them remain as
        // padding.
        Bytes.replace(Open + 1, Hex.size(), Hex);
        // The first write to Work since it was opened for signing, so a failure before this point
        // leaves an in-place file untouched.
        TPdfUpdate::AppendToFile(Work, Base, Bytes);
    } catch (const std::exception& E) {
        Error = QStringLiteral("Can not sign \"%1\": %2").arg(OutputFile, QString::fromUtf8(E.what()));
        return false;
    }
    if (!InPlace) {
        // The output gets its new content only here. If the rename fails, Remove still deletes the
        // copy.
        if (::rename(QFile::encodeName(Work).constData(), QFile::encodeName(OutputFile).constData()) != 0) {
            Error = QStringLiteral("Cannot write file \"%1\". %2").arg(OutputFile, GetLastErrorText());
            return false;
        }
        Remove.F.clear();
    }
    return true;
}
