#pragma once
// A vCard parser oriented to version 2.1 that also takes the common 3.0 and
// 4.0 forms: quoted-printable values in any charset, dates and times in the
// ISO 8601 forms, base64 and URI values of embedded objects. It reads the
// first card of a list of lines.

#include "Common/DateTime.h"
#include "Common/TObject.h"
#include "Converter/Mail/vCard.h"

#include <QString>
#include <QStringList>

#include <bitset>

enum TIdPhoneAttribute {
    tpaHome, tpaVoiceMessaging, tpaWork, tpaPreferred, tpaVoice, tpaFax, tpaCellular, tpaVideo,
    tpaBBS, tpaModem, tpaCar, tpaISDN, tpaPCS, tpaPager
};
// Bit i stands for the attribute of ordinal i.
using TIdPhoneAttributes = std::bitset<14>;
enum TIdCardAddressAttribute { tatHome, tatDomestic, tatInternational, tatPostal, tatParcel, tatWork, tatPreferred };
using TIdCardAddressAttributes = std::bitset<7>;
enum TIdVCardEMailType {
    ematAOL, ematAppleLink, ematATT, ematCIS, emateWorld, ematInternet, ematIBMMail, ematMCIMail,
    ematPowerShare, ematProdigy, ematTelex, ematX400
};

// The time fields of an ISO 8601 text; the zone is kept as found, never applied.
struct TIdISO8601TimeComps {
    quint16 Hour = 0;
    quint16 Min = 0;
    quint16 Sec = 0;
    quint16 MSec = 0;
    QString UTCOffset;
};

class TIdVCardName {
public:
    QString FirstName;
    QString SurName;
    QStringList OtherNames; // the additional names
    QString Prefix;
    QString Suffix;
    QString FormattedName;  // FN
    QString SortName;       // SORT-STRING
    QStringList NickNames;
};

class TIdVCardBusinessInfo {
public:
    QString Title;
    QString Role;
    QString Organization;
    QStringList Divisions; // the organisational units
};

class TIdVCardGeog {
public:
    double Latitude = 0;
    double Longitude = 0;
    QString TimeZoneStr; // TZ
};

class TIdVCardEmbeddedObject {
public:
    QString ObjectType;
    QString ObjectURL;
    bool Base64Encoded = false;
    QStringList EmbeddedData; // the data lines
};

class TIdCardPhoneNumber : public TObject {
public:
    TIdPhoneAttributes PhoneAttributes;
    QString Number;
    void Assign(const TIdCardPhoneNumber& s) { PhoneAttributes = s.PhoneAttributes; Number = s.Number; }
};

class TIdCardAddressItem : public TObject {
public:
    TIdCardAddressAttributes AddressAttributes;
    QString POBox;
    QString ExtendedAddress;
    QString StreetAddress;
    QString Locality;
    QString Region;
    QString PostalCode;
    QString Nation;
    void Assign(const TIdCardAddressItem& s) { *this = s; }
};

class TIdVCardMailingLabelItem : public TObject {
public:
    TIdCardAddressAttributes AddressAttributes;
    QStringList MailingLabel;
    void Assign(const TIdVCardMailingLabelItem& s) { *this = s; }
};

class TIdVCardEMailItem : public TObject {
public:
    TIdVCardEMailType EMailType = ematInternet;
    bool Preferred = false;
    QString Address;
    void Assign(const TIdVCardEMailItem& s) { *this = s; }
};

class TIdVCardTelephones : public TvCollection<TIdCardPhoneNumber> {
public:
    using TvCollection::TvCollection;
    TIdCardPhoneNumber* GetItem(int Index) const { return Get(Index); }
    void SetItem(int Index, const TIdCardPhoneNumber& Value) { Set(Index, Value); }
};
class TIdVCardAddresses : public TvCollection<TIdCardAddressItem> {
public:
    using TvCollection::TvCollection;
    TIdCardAddressItem* GetItem(int Index) const { return Get(Index); }
    void SetItem(int Index, const TIdCardAddressItem& Value) { Set(Index, Value); }
};
class TIdVCardMailingLabels : public TvCollection<TIdVCardMailingLabelItem> {
public:
    using TvCollection::TvCollection;
    TIdVCardMailingLabelItem* GetItem(int Index) const { return Get(Index); }
    void SetItem(int Index, const TIdVCardMailingLabelItem& Value) { Set(Index, Value); }
};
class TIdVCardEMailAddresses : public TvCollection<TIdVCardEMailItem> {
public:
    using TvCollection::TvCollection;
    TIdVCardEMailItem* GetItem(int Index) const { return Get(Index); }
    void SetItem(int Index, const TIdVCardEMailItem& Value) { Set(Index, Value); }
};

class TIdVCard : public TObject {
public:
    TIdVCard();

    QStringList Comments; // one item per NOTE
    QStringList Categories;
    TIdVCardBusinessInfo BusinessInfo;
    TIdVCardGeog Geography;
    TIdVCardName FullName;
    QStringList RawForm;  // the card's lines as read
    QStringList URLs;
    QString EMailProgram; // MAILER
    TIdVCardEMailAddresses EMailAddresses;
    TIdVCardAddresses Addresses;
    TIdVCardMailingLabels MailingLabels;
    TIdVCardTelephones Telephones;
    double VCardVersion = 0;
    QString ProductID;
    QString UniqueID;
    QString Classification;
    TDateTime LastRevised = 0; // 0 when absent or unreadable
    TDateTime BirthDay = 0;
    TIdVCardEmbeddedObject Photo;
    TIdVCardEmbeddedObject Logo;
    TIdVCardEmbeddedObject Sound;
    TIdVCardEmbeddedObject Key;

    // Takes the first card of the lines as the raw form and parses it.
    void ReadFromStrings(const QStringList& s);
};

// The 2.1 reading of a decimal: commas dropped, at most two decimals.
double IdVCardDecimal(const QString& Text);
// A BDAY or REV value: the value type is looked for in Header; 0 when the
// text matches no form or its fields form no date (a date without a year
// included).
TDateTime IdVCardDateValue(const QString& Header, const QString& Value);
// The same for a REV value, a moment: a date and time written with "Z" or
// an offset is that moment as local time; without one, it is local time.
TDateTime IdVCardMomentValue(const QString& Header, const QString& Value);
