#pragma once
// Contacts as vCard: the in-memory model, the writer of vCard 2.1, 3.0 and
// 4.0 text, a lenient reader of the same text, and a small XML form of the
// e-mail, phone and address lists.

#include "Common/DateTime.h"
#include "Common/Exceptions.h"
#include "Common/TObject.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <bitset>
#include <memory>
#include <vector>

class QIODevice;

enum TvCardVersion { vvNone, vv21, vv30, vv40 };
enum TvPhoneType { ptText, ptVoice, ptFax, ptCell, ptVideo, ptPager, ptTextPhone };
// Bit i stands for the phone type of ordinal i.
using TvPhoneTypes = std::bitset<7>;
enum TvFieldType { ftHome, ftWork, ftOther };
enum TvFileEncoding { feExternalURL, feInternalBase64 };
// Scoped: the image kinds of the MIME table use the same short names.
enum class TvImageType { itGIF, itJPEG, itPNG };

// The kind of graphic a picture holds, told from the first bytes of its file.
enum TGraphicClass { gcNone, gcBitmap, gcJPEG, gcGIF, gcPNG, gcTIFF, gcMetafile, gcIcon };

// A picture: one graphic kept in its own file format.
class TvPicture {
public:
    bool IsEmpty() const { return FClass == gcNone || FData.isEmpty(); }
    TGraphicClass GraphicClass() const { return FClass; }
    // The graphic's file bytes.
    const QByteArray& Data() const { return FData; }
    void SetGraphic(TGraphicClass Class, const QByteArray& Data);
    void Clear();
    void Assign(const TvPicture& Source) { FClass = Source.FClass; FData = Source.FData; }
    // The class of graphic whose file starts with these bytes; gcNone when
    // none is recognised (fewer than 44 bytes are never recognised).
    static TGraphicClass GraphicClassOf(const QByteArray& Bytes);

private:
    TGraphicClass FClass = gcNone;
    QByteArray FData;
};

// An owned, ordered list of items that copy themselves with Assign.
template <class T>
class TvCollection {
public:
    explicit TvCollection(void* Owner = nullptr) : FOwner(Owner) {}
    TvCollection(const TvCollection&) = delete;
    TvCollection& operator=(const TvCollection&) = delete;

    void* GetOwner() const { return FOwner; }
    int Count() const { return int(FItems.size()); }
    T* Add() { FItems.push_back(std::make_unique<T>()); return FItems.back().get(); }
    T* Insert(int Index)
    {
        CheckIndex(Index, true);
        return FItems.insert(FItems.begin() + Index, std::make_unique<T>())->get();
    }
    T* Get(int Index) const { CheckIndex(Index, false); return FItems[size_t(Index)].get(); }
    // Replaces the item at Index by a copy of Value.
    void Set(int Index, const T& Value) { Get(Index)->Assign(Value); }
    void Delete(int Index) { CheckIndex(Index, false); FItems.erase(FItems.begin() + Index); }
    void Clear() { FItems.clear(); }
    void Assign(const TvCollection& Source)
    {
        if (&Source == this) return;
        FItems.clear();
        for (const auto& item : Source.FItems) Add()->Assign(*item);
    }

private:
    void CheckIndex(int Index, bool AllowEnd) const
    {
        if (Index < 0 || Index > Count() || (!AllowEnd && Index == Count()))
            throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    }

    std::vector<std::unique_ptr<T>> FItems;
    void* FOwner;
};

class TvAddress : public TObject {
public:
    QString POBox;
    QString Number; // the extended address
    QString Street;
    QString City;
    QString Region;
    QString PostCode;
    QString Country;
    TvFieldType AddressType = ftHome;
    QStringList MailingLabel; // one item per label line
    bool Preferred = false;
    void Assign(const TvAddress& Source);
};

class TvPhone : public TObject {
public:
    QString PhoneNumber;
    TvPhoneTypes PhoneType;
    // Written as WORK or HOME beside the types; a phone nobody typed is of
    // no kind and carries no word.
    TvFieldType FieldType = ftOther;
    bool Preferred = false;
    void Assign(const TvPhone& Source);
};

class TvEmail : public TObject {
public:
    QString EmailAddress;
    TvFieldType EmailType = ftHome;
    bool Preferred = false;
    void Assign(const TvEmail& Source);
};

class TvSocialItem : public TObject {
public:
    QString URI;
    QString Service;
    QString User;
    void Assign(const TvSocialItem& Source);
};

class TvGeoLocation {
public:
    double Latitude = 0;
    double Longitude = 0;
    void Assign(const TvGeoLocation& Source) { *this = Source; }
};

class TvEmailCollection : public TvCollection<TvEmail> {
public:
    using TvCollection::TvCollection;
    TvEmail* GetEmail(int Index) const { return Get(Index); }
    void SetEmail(int Index, const TvEmail& Value) { Set(Index, Value); }
    QString ToXml() const;
    // Replaces the entries by those of the XML text; raises EvCardXmlError on
    // text that does not parse or a Boolean that does not convert.
    void LoadFromXml(const QString& XmlData);
};

class TvPhoneCollection : public TvCollection<TvPhone> {
public:
    using TvCollection::TvCollection;
    TvPhone* GetItem(int Index) const { return Get(Index); }
    void SetItem(int Index, const TvPhone& Value) { Set(Index, Value); }
    QString ToXml() const;
    void LoadFromXml(const QString& XmlData);
};

class TvAddressCollection : public TvCollection<TvAddress> {
public:
    using TvCollection::TvCollection;
    TvAddress* GetItem(int Index) const { return Get(Index); }
    void SetItem(int Index, const TvAddress& Value) { Set(Index, Value); }
    QString ToXml() const;
    void LoadFromXml(const QString& XmlData);
};

class TvSocialProfile : public TvCollection<TvSocialItem> {
public:
    using TvCollection::TvCollection;
    TvSocialItem* GetItem(int Index) const { return Get(Index); }
    void SetItem(int Index, const TvSocialItem& Value) { Set(Index, Value); }
};

class TvContact : public TObject {
public:
    TvContact();

    QString ID;          // written as UID
    QString FirstName;
    QString LastName;
    QString MiddleName;
    QString NamePrefix;
    QString NameSuffix;
    QString FullName;    // FN
    QString NickName;
    QString Company;     // ORG
    QString JobTitle;    // TITLE
    TDateTime BirthDay = 0; // 0: none
    QString Profession;  // ROLE
    QString WebsiteURL;
    TvEmailCollection Emails;
    TvPhoneCollection PhoneNumbers;
    TvAddressCollection Addresses;
    TvCardVersion vCardVersion = vv30;
    QStringList Categories;
    TvGeoLocation GeoLocation;
    QStringList Note;    // one item per text line
    TDateTime Updated = 0; // the revision time; 0: none
    QString Source;
    TvPicture Photo;
    QString PhotoURL;    // filled by the reader only
    TvFileEncoding PhotoEncoding = feInternalBase64;
    TvImageType PhotoType = TvImageType::itJPEG;
    QString ProdID;      // filled by the reader only, never written
    TvSocialProfile SocialProfile;
    QString SortString;
    QString TimeZone;    // TZ
    // The picture as base64 text, the form in which it is written and read.
    QString PhotoStr;

    // Copies every property but the photo text.
    void Assign(const TvContact& Source);
    // Copies the picture; the type follows a JPEG, GIF or PNG graphic.
    void SetPhoto(const TvPicture* Value);
};

class TvContactsCollection : public TvCollection<TvContact> {
public:
    using TvCollection::TvCollection;
    TvContact* GetvContact(int Index) const { return Get(Index); }
    void SetvContact(int Index, const TvContact& Value) { Set(Index, Value); }
};

// Lines with a read cursor and a pending, unfinished line.
class TFileStringList {
public:
    QStringList Lines;
    void Reset() { fp = 0; cache.clear(); }
    bool Eof() const { return fp >= Lines.size(); }
    QString ReadLn() { return Lines.at(fp++); }
    void Write(const QString& s) { cache += s; }
    void WriteLn(const QString& s) { Lines.append(cache + s); cache.clear(); }
    // Every line followed by CR LF.
    QString Text() const;

private:
    qsizetype fp = 0;
    QString cache;
};

// An XML form that does not parse or holds a value that does not convert.
WENDLORE_EXCEPTION(EvCardXmlError, Exception)

class TvCard : public TObject {
public:
    explicit TvCard(TObject* AOwner = nullptr);

    TvContactsCollection& vContacts() { return FvContacts; }
    const TvContactsCollection& vContacts() const { return FvContacts; }
    void SetvContacts(const TvContactsCollection& Value) { FvContacts.Assign(Value); }
    // Written into every card.
    QString ProdID;

    // The text of one card, without a line end after "END:VCARD". Renews the
    // contact's photo text from its picture.
    QString ContactToText(TvContact& Contact) const;
    // Empties the stream and writes every card as UTF-8, each followed by
    // CR LF; raises EInOutError when the stream does not take the bytes.
    void SaveToStream(QIODevice& Stream);
    // Every card into a new file (written beside it, then renamed); raises
    // EFCreateError or EInOutError on failure.
    void SaveToFile(const QString& FileName);
    // The one contact's card and CR LF as a text file; false (and no file)
    // when the file cannot be created or written, with the system's reason
    // in Error when given.
    bool SaveToFile(const QString& FileName, TvContact& vContact, QString* Error = nullptr) const;
    // The cards, each followed by LF.
    QString SaveToString();

    // Empty the contacts and read those of the file or stream.
    void LoadFromFile(const QString& FileName);
    void LoadFromStream(QIODevice& Stream);
    // Append the contacts of the file (EFOpenError when it cannot be opened)
    // or of the stream from its position on.
    void InsertFromFile(const QString& FileName);
    void InsertFromStream(QIODevice& Stream);

private:
    TvContactsCollection FvContacts;
    TObject* FOwner;
};
