/*
 * Collects the bodies of changed and new objects as PDF text by object number and lays them out
 * behind the file, with offsets counted from the file's size. The constructor reads what that
 * layout depends on: the size, the last cross-reference offset, the last byte and how strings are
 * encrypted. Update and Put then fill the map, Build turns it into bytes and Append writes them.
 * Strings are encrypted while an object is serialized, so its number has to be known by then.
 */
#include "Platform/Pdf/PdfUpdate.h"

#include <QFile>

#include <qpdf/QPDFCryptoProvider.hh>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

QByteArray Std(const std::string& S)
{
    return QByteArray(S.data(), qsizetype(S.size()));
}

QByteArray Ref(QPDFObjGen Id)
{
    return QByteArray::number(Id.getObj()) + ' ' + QByteArray::number(Id.getGen()) + " R";
}

// The offset named by the last "startxref" of the file; -1 when none.
qint64 LastXRefOffset(QFile& F)
{
    const qint64 Size = F.size();
    const qint64 Tail = qMin<qint64>(Size, 4096);
    if (!F.seek(Size - Tail)) return -1;
    const QByteArray End = F.read(Tail);
    // The last match counts, since each earlier update leaves a startxref of its own.
    const qsizetype At = End.lastIndexOf("startxref");
    if (At < 0) return -1;
    bool Ok = false;
    // Skips the 9 letters of the word and keeps the first line after it, whether lines end in LF,
    // CR or both.
    const qint64 Offset = End.mid(At + 9).trimmed().split('\n').first().split('\r').first().trimmed().toLongLong(&Ok);
    return Ok ? Offset : -1;
}

QByteArray AesEncrypt(const std::string& Key, const QByteArray& Data)
{
    unsigned char Iv[16];
    if (RAND_bytes(Iv, sizeof Iv) != 1) throw EPdfError(QStringLiteral("No random data for encryption"));
    const EVP_CIPHER* Cipher = Key.size() == 32 ? EVP_aes_256_cbc() : EVP_aes_128_cbc();
    std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> Ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    // The random start vector goes in front of the encrypted data, where a reader expects it. The
    // buffer leaves room for a full block of padding and is cut to what was written: 20 bytes of
    // data take 52 at first and end as 16 + 32 = 48.
    QByteArray Out(reinterpret_cast<const char*>(Iv), 16);
    Out.resize(16 + Data.size() + 16);
    int N1 = 0, N2 = 0;
    auto* Dest = reinterpret_cast<unsigned char*>(Out.data()) + 16;
    if (!Ctx || EVP_EncryptInit_ex(Ctx.get(), Cipher, nullptr, reinterpret_cast<const unsigned char*>(Key.data()), Iv) != 1
        || EVP_EncryptUpdate(Ctx.get(), Dest, &N1, reinterpret_cast<const unsigned char*>(Data.constData()), int(Data.size())) != 1
        || EVP_EncryptFinal_ex(Ctx.get(), Dest + N1, &N2) != 1)
        throw EPdfError(QStringLiteral("Encryption failed"));
    Out.resize(16 + N1 + N2);
    return Out;
}

} // namespace

TPdfUpdate::TPdfUpdate(QPDF& Pdf, const QString& FileName) : FPdf(Pdf), FFileName(FileName)
{
    QFile F(FileName);
    if (!F.open(QIODevice::ReadOnly)) throw EPdfError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, F.errorString()));
    FFileSize = F.size();
    FPrevXRef = LastXRefOffset(F);
    if (FPrevXRef < 0) throw EPdfError(QStringLiteral("No cross-reference table in \"%1\".").arg(FileName));
    if (FFileSize > 0 && F.seek(FFileSize - 1)) {
        const QByteArray Last = F.read(1);
        FEndsWithEol = Last == "\n" || Last == "\r";
    }
    const int Size = int(Pdf.getTrailer().getKey("/Size").isInteger() ? Pdf.getTrailer().getKey("/Size").getIntValue() : 0);
    // The larger of both, so new numbers start past the file's /Size and past the objects Pdf
    // holds now: /Size 12 with 14 objects gives 15.
    FNextObject = qMax(Size, int(Pdf.getObjectCount()) + 1);
    int P = 0;
    QPDF::encryption_method_e Stream, String, File;
    // Below V 4 there are no crypt filters (qpdf reports no method): strings
    // are always RC4; from V 4 on the string filter says.
    if (Pdf.isEncrypted(FR, P, FV, Stream, String, File) && (FV < 4 || String != QPDF::e_none)) {
        FEncrypted = true;
        FAes = FV >= 4 && (String == QPDF::e_aes || String == QPDF::e_aesv3);
        FKey = Pdf.getEncryptionKey();
    }
}

QPDFObjGen TPdfUpdate::NewObject()
{
    return QPDFObjGen(FNextObject++, 0);
}

void TPdfUpdate::Put(QPDFObjGen Id, const QByteArray& Body)
{
    FObjects[Id] = Body;
}

void TPdfUpdate::Update(QPDFObjectHandle Object)
{
    if (!Object.isIndirect() || Object.isStream()) throw EPdfError(QStringLiteral("Only indirect objects can be updated"));
    // The object is its own owner here, so Serialize writes its content instead of a reference to
    // it.
    Put(Object.getObjGen(), Serialize(Object, Object.getObjGen()));
}

QByteArray TPdfUpdate::StringText(const QByteArray& Bytes, QPDFObjGen Owner) const
{
    QByteArray Data = Bytes;
    if (FEncrypted) {
        // Below V 5 the key also depends on the owner's number and generation, so the text can be
        // read back only when it is put under that same Id.
        const std::string Key = QPDF::compute_data_key(FKey, Owner.getObj(), Owner.getGen(), FAes, FV, FR);
        if (FAes) {
            Data = AesEncrypt(Key, Bytes);
        } else {
            auto Crypto = QPDFCryptoProvider::getImpl();
            Crypto->RC4_init(reinterpret_cast<const unsigned char*>(Key.data()), int(Key.size()));
            Crypto->RC4_process(reinterpret_cast<const unsigned char*>(Bytes.constData()), size_t(Bytes.size()),
                                reinterpret_cast<unsigned char*>(Data.data()));
            Crypto->RC4_finalize();
        }
    }
    return '<' + Data.toHex() + '>';
}

QByteArray TPdfUpdate::Serialize(QPDFObjectHandle Object, QPDFObjGen Owner, bool Plain) const
{
    if (Object.isIndirect() && Object.getObjGen() != Owner) return Ref(Object.getObjGen());
    if (Object.isString()) {
        const QByteArray Bytes = Std(Object.getStringValue());
        return Plain ? '<' + Bytes.toHex() + '>' : StringText(Bytes, Owner);
    }
    if (Object.isArray()) {
        QByteArray S = "[";
        for (int i = 0; i < Object.getArrayNItems(); ++i) {
            if (i) S += ' ';
            S += Serialize(Object.getArrayItem(i), Owner, Plain);
        }
        return S + ']';
    }
    if (Object.isDictionary()) {
        QByteArray S = "<<";
        // Going through a name object writes special characters of the key in their escaped form,
        // a space as #20.
        for (const std::string& Key : Object.getKeys())
            S += Std(QPDFObjectHandle::newName(Key).unparse()) + ' ' + Serialize(Object.getKey(Key), Owner, Plain) + '\n';
        return S + ">>";
    }
    if (Object.isStream()) throw EPdfError(QStringLiteral("A stream cannot be written into an update"));
    return Std(Object.unparse());
}

QByteArray TPdfUpdate::Build() const
{
    QByteArray Out;
    if (!FEndsWithEol) Out += '\n';
    std::map<QPDFObjGen, qint64> Offsets;
    for (const auto& [Id, Body] : FObjects) {
        // Taken before the object is added, so it points at the object's first digit: in a file of
        // 1000 bytes without a final line break the first one is at 1001.
        Offsets[Id] = FFileSize + Out.size();
        Out += QByteArray::number(Id.getObj()) + ' ' + QByteArray::number(Id.getGen()) + " obj\n" + Body + "\nendobj\n";
    }
    const qint64 XRef = FFileSize + Out.size();
    Out += "xref\n";
    // Subsections of consecutive object numbers.
    for (auto It = Offsets.begin(); It != Offsets.end();) {
        // The map is sorted by number, so a run ends at the first gap: objects 5, 6 and 9 give the
        // headers "5 2" and "9 1".
        auto End = It;
        int Count = 0;
        while (End != Offsets.end() && End->first.getObj() == It->first.getObj() + Count) {
            ++End;
            ++Count;
        }
        Out += QByteArray::number(It->first.getObj()) + ' ' + QByteArray::number(Count) + '\n';
        // An entry has to be exactly 20 bytes, 10 + 1 + 5 + 4, because readers find it by
        // multiplying; the space before the line break is part of that.
        for (; It != End; ++It)
            Out += QByteArray::number(It->second).rightJustified(10, '0') + ' '
                   + QByteArray::number(It->first.getGen()).rightJustified(5, '0') + " n \n";
    }
    QPDFObjectHandle Trailer = FPdf.getTrailer();
    // Entries from SetTrailer go in first and emplace leaves an existing key alone, so they win
    // over the values added below.
    std::map<QByteArray, QByteArray> Keys = FTrailer;
    Keys.emplace("/Size", QByteArray::number(FNextObject));
    Keys.emplace("/Prev", QByteArray::number(FPrevXRef));
    for (const char* Key : {"/Root", "/Info", "/Encrypt"}) {
        QPDFObjectHandle V = Trailer.getKey(Key);
        // Strings of the encryption dictionary and of /ID stay unencrypted, as a reader needs them
        // to work out the key; hence Plain.
        if (V.isIndirect()) Keys.emplace(Key, Ref(V.getObjGen()));
        else if (!V.isNull()) Keys.emplace(Key, Serialize(V, QPDFObjGen(), true));
    }
    if (QPDFObjectHandle Id = Trailer.getKey("/ID"); Id.isArray()) Keys.emplace("/ID", Serialize(Id, QPDFObjGen(), true));
    Out += "trailer\n<<";
    for (const auto& [Key, Value] : Keys) Out += Key + ' ' + Value + '\n';
    Out += ">>\nstartxref\n" + QByteArray::number(XRef) + "\n%%EOF\n";
    return Out;
}

void TPdfUpdate::AppendToFile(const QString& FileName, qint64 Size, const QByteArray& Bytes)
{
    QFile F(FileName);
    if (!F.open(QIODevice::ReadWrite))
        throw EPdfError(QStringLiteral("Cannot write file \"%1\". %2").arg(FileName, F.errorString()));
    // The offsets in Bytes hold for this size alone.
    if (F.size() != Size) throw EPdfError(QStringLiteral("The file \"%1\" changed while it was updated.").arg(FileName));
    errno = 0;
    // A buffered write may fail only when it is flushed, so flush counts too.
    const bool Ok = F.seek(Size) && F.write(Bytes) == Bytes.size() && F.flush();
    if (!Ok) {
        // The system's reason: the file device forgets it after a write
        // that got part of its bytes out.
        const QString Why = errno ? QString::fromLocal8Bit(std::strerror(errno)) : F.errorString();
        F.resize(Size);
        throw EPdfError(QStringLiteral("Cannot write file \"%1\". %2").arg(FileName, Why));
    }
}

void TPdfUpdate::Append() const
{
    // FFileSize stays as it was read, so a second Append raises once the first has written.
    // Trailer entries without an object write nothing.
    if (!IsEmpty()) AppendToFile(FFileName, FFileSize, Build());
}
