/*
 * Lets a test build a message from plain fields and run a real task class on it without a mail
 * file. A test changes the public fields of a fake message, then RunTask puts it into the options'
 * file list, sets the destination and executes a converter for the chosen task. The getters hand
 * out the same shared objects the test holds, so changes must be made before the run. Output is
 * read back with ReadFile and FileTree or checked by ExpectGolden. The functions are inline or
 * templates, so several test sources can include them.
 */
#pragma once
// Messages made in memory for the HTML and text task tests, a converter
// that runs one task class over them, and golden-file comparison.

#include "Common/DateTime.h"
#include "Common/Exceptions.h"
#include "Common/FileList.h"
#include "Converter/Core/ConvMan.h"
#include "Converter/Core/MailProp.h"
#include "Converter/Mail/MailIntf.h"
#include "Converter/Mail/MeetingIntf.h"
#include "TestPaths.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace MailHTMLFakes {

class TFakeRecipient : public IMailRecipient {
public:
    // The address comes before the name, and the name is optional. Caption and name are
    // independent: neither is derived from the other.
    TFakeRecipient(QString Caption, QString EMail, QString Name = QString())
        : FCaption(std::move(Caption)), FEMail(std::move(EMail)), FName(std::move(Name)) {}
    QString Caption() override { return FCaption; }
    QString Name() override { return FName; }
    QString EMail() override { return FEMail; }
    TMailAddressType EMailType() override { return matSMTP; }

private:
    QString FCaption, FEMail, FName;
};

class TFakeRecipients : public TCustomMailRecipientList {
public:
    std::vector<IMailRecipientPtr> Items;
    // at() throws std::out_of_range for a bad index. A negative one becomes a huge size_t and
    // throws as well.
    IMailRecipientPtr GetRecipient(int Index) override { return Items.at(size_t(Index)); }
    int Count() override { return int(Items.size()); }
};

// Takes {caption, address} pairs as UTF-8 and keeps their order. Name() stays empty for these
// recipients; a test that needs one has to add a TFakeRecipient itself.
inline std::shared_ptr<TFakeRecipients> People(std::initializer_list<std::pair<const char*, const char*>> List)
{
    auto L = std::make_shared<TFakeRecipients>();
    for (const auto& [Caption, EMail] : List)
        L->Items.push_back(std::make_shared<TFakeRecipient>(QString::fromUtf8(Caption), QString::fromUtf8(EMail)));
    return L;
}

// The constructor covers only name, type, bytes and content ID. Location, attached message and
// damage are set on the public fields afterwards, usually through the pointer that
// TFakeMessage::Attach returns.
class TFakeAttach : public IMailAttach {
public:
    TFakeAttach(QString Name, QString Type, QByteArray Bytes, QString ID = QString())
        : FName(std::move(Name)), FType(std::move(Type)), FBytes(std::move(Bytes)), FID(std::move(ID)) {}
    QString FileName() override { return FName; }
    // A new stream on every call, as the archive gives them.
    std::shared_ptr<QIODevice> Content() override
    {
        // Checked on each call, so a test can set the flag after adding the attachment. Name, type
        // and ID stay readable, only the content fails.
        if (FDamaged) throw Exception(QStringLiteral("damaged item of the archive"));
        auto B = std::make_shared<QBuffer>();
        // The data must be set before the buffer is opened, because QBuffer ignores setData while
        // open. The buffer keeps its own reference to the bytes, so the stream may outlive the
        // attachment.
        B->setData(FBytes);
        B->open(QIODevice::ReadOnly);
        return B;
    }
    QString ContentID() override { return FID; }
    QString ContentType() override { return FType; }
    QString ContentDisposition() override { return {}; }
    QString ContentLocation() override { return FLocation; }
    // Null unless a test sets FMessage, which makes this attachment an attached message.
    IMailMessagePtr AsMailMessage() override { return FMessage; }

    QString FName, FType;
    QByteArray FBytes;
    QString FID, FLocation;
    IMailMessagePtr FMessage;
    bool FDamaged = false; // its bytes can't be read (a damaged archive item)
};

class TFakeAttaches : public TCustomMailAttachList {
public:
    std::vector<IMailAttachPtr> Items;
    IMailAttachPtr GetAttach(int Index) override { return Items.at(size_t(Index)); }
    int Count() override { return int(Items.size()); }
};

// A new object is already a complete small mail: a sender, one To recipient, a subject, a date and
// an HTML body. Text, RTF and headers are empty. A test therefore sets only what it is about, and
// has to clear FHTML if it wants another body alone.
class TFakeMessage : public IMailMessage {
public:
    IMailRecipientPtr Sender() override { return FSender; }
    QString SenderIP() override { return FSenderIP; }
    QString Subject() override { return FSubject; }
    IMailRecipientListPtr Recipients(TMailRecipientType T) override
    {
        // CC and BCC give an empty list by default, not null. Null comes back only for a recipient
        // type not named here.
        switch (T) {
        case mrtTo: return FTo;
        case mrtCC: return FCC;
        case mrtBCC: return FBCC;
        default: return nullptr;
        }
    }
    // Every type other than text and HTML gets the RTF field.
    QString Body(TMailBodyType T) override { return T == mbtText ? FText : T == mbtHTML ? FHTML : FRTF; }
    // Only the submit date is given; 0 is returned for the other kinds.
    TDateTime Date(TMailDateType T) override { return T == mdClientSubmit ? FDate : 0; }
    QString Headers() override { return FHeaders; }
    IMailAttachListPtr Attaches() override { return FAttaches; }

    // An attachment added to the message.
    std::shared_ptr<TFakeAttach> Attach(const QString& Name, const QString& Type, const QByteArray& Bytes,
                                        const QString& ID = QString())
    {
        // The returned pointer is the object in the list, so fields changed later are seen by the
        // task. Attachments are numbered in the order they are added.
        auto A = std::make_shared<TFakeAttach>(Name, Type, Bytes, ID);
        FAttaches->Items.push_back(A);
        return A;
    }

    IMailRecipientPtr FSender =
        std::make_shared<TFakeRecipient>(QStringLiteral("Odile Ferrand <odile@harbour.example>"), QStringLiteral("odile@harbour.example"));
    QString FSenderIP;
    QString FSubject = QStringLiteral("Ferry schedule");
    std::shared_ptr<TFakeRecipients> FTo = People({{"Mira Kalden <mira@harbour.example>", "mira@harbour.example"}});
    std::shared_ptr<TFakeRecipients> FCC = std::make_shared<TFakeRecipients>();
    std::shared_ptr<TFakeRecipients> FBCC = std::make_shared<TFakeRecipients>();
    QString FText, FHTML = QStringLiteral("<p>Hello</p>"), FRTF;
    // Date and time of day are separate values that add up to one: 4 March 2021, 09:15:30.
    TDateTime FDate = DateTimeUtil::EncodeDate(2021, 3, 4) + DateTimeUtil::EncodeTime(9, 15, 30);
    QString FHeaders;
    std::shared_ptr<TFakeAttaches> FAttaches = std::make_shared<TFakeAttaches>();
};

// A message that gives its text body as lines too.
class TFakeMessage4 : public TFakeMessage, public IMailMessage4 {
public:
    std::shared_ptr<QStringList> BodyStrings(TMailBodyType T) override
    {
        if (T != mbtText) return nullptr;
        // Only "\r\n" separates lines: "a\r\nb" gives two, while a lone "\n" stays inside its
        // line. An empty text gives one empty line, not an empty list.
        return std::make_shared<QStringList>(FText.split(QStringLiteral("\r\n")));
    }
};

// It is both a message and a meeting, so a dynamic cast from the message pointer finds IMeeting.
// The default location holds an ampersand and quotes, characters that have special meaning in
// HTML.
class TFakeMeeting : public TFakeMessage, public IMeeting {
public:
    TDateTime AppoitmentStart() override { return FStart; }
    TDateTime AppoitmentEnd() override { return FEnd; }
    QString Location() override { return FLocation; }
    TDateTime FStart = DateTimeUtil::EncodeDate(2022, 5, 10) + DateTimeUtil::EncodeTime(10, 0, 0);
    TDateTime FEnd = DateTimeUtil::EncodeDate(2022, 5, 10) + DateTimeUtil::EncodeTime(11, 30, 0);
    QString FLocation = QStringLiteral("Pier 4 & \"the shed\"");
};

// Runs a task class over file-list entries whose messages are given.
class TTestConverter : public TCustomConverter {
public:
    TTestConverter(TCustomProperties* P, TCustomTaskClass Class) : TCustomConverter(P), FClass(std::move(Class)) {}
    TCustomTaskClass GetTaskClass() override { return FClass; }

private:
    TCustomTaskClass FClass;
};

// Puts the messages into the options' file list (entries "m0", "m1", ...).
inline void FillList(TMailProperties& P, const std::vector<IMailMessagePtr>& Msgs)
{
    TFileList& L = P.List();
    // The list holds the info as a plain void pointer, so it needs this callback to free it. The
    // cast back to TFileListInfo makes its destructor run, which releases the message.
    L.SetOnDestroyCustomInfo(QStringLiteral("mail"), [](void* Data) { delete static_cast<TFileListInfo*>(Data); });
    for (size_t i = 0; i < Msgs.size(); ++i) {
        // The index that Add returns is used for SetInfo, not i, as the list isn't cleared here
        // and may already have entries.
        const int k = L.Add(QStringLiteral("m") + QString::number(i));
        auto* Info = new TFileListInfo;
        Info->Msg = Msgs[i];
        L.SetInfo(k, QStringLiteral("mail"), Info);
    }
}

// List and destination are set before the converter gets its pointer to the options. The result is
// that of Execute, and exceptions reach the caller. Use new options for each run, since FillList
// only adds and a second run would still have the first one's entries.
template <class TTask>
bool RunTask(TMailProperties& P, const std::vector<IMailMessagePtr>& Msgs, const QString& Destination)
{
    FillList(P, Msgs);
    P.SetDestination(Destination);
    TTestConverter C(&P, TaskClassOf<TTask>(QStringLiteral("TTestTask")));
    return C.Execute();
}

// A file that can't be opened gives an empty array, the same as an empty file. ExpectGolden relies
// on this to notice a missing golden file.
inline QByteArray ReadFile(const QString& Name)
{
    QFile F(Name);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// The files below Root, as relative paths, sorted.
inline QStringList FileTree(const QString& Root)
{
    QStringList R;
    QDir D(Root);
    // Folders are walked but not listed themselves, so an empty one leaves no trace. A root with
    // a.html and sub/b.txt gives "a.html" and "sub/b.txt"; hidden files are included.
    for (const QFileInfo& I : D.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (I.isDir())
            for (const QString& S : FileTree(I.filePath())) R << I.fileName() + QLatin1Char('/') + S;
        else R << I.fileName();
    }
    // Sorts the joined paths, so the order doesn't depend on how folders and files were met.
    R.sort();
    return R;
}

// Compares Actual with the golden file tests/data/Mail/golden/Name. With
// WENDLORE_UPDATE_GOLDEN=1 in the environment the golden file is written.
inline void ExpectGolden(const QByteArray& Actual, const QString& Name)
{
    const QString Path = QStringLiteral(WENDLORE_TEST_DATA "/Mail/golden/") + Name;
    // An unset or non-numeric variable reads as 0 and leads to the comparison. In update mode the
    // function returns after writing, so nothing is compared.
    if (qEnvironmentVariableIntValue("WENDLORE_UPDATE_GOLDEN") == 1) {
        // Name may contain subfolders, which are created here because opening a file for writing
        // doesn't create them.
        QDir().mkpath(QFileInfo(Path).path());
        QFile F(Path);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Actual);
        return;
    }
    const QByteArray Expected = ReadFile(Path);
    ASSERT_FALSE(Expected.isEmpty()) << "no golden file " << Path.toStdString();
    // Both sides are compared as decoded text, which keeps a failure message readable.
    EXPECT_EQ(QString::fromUtf8(Actual), QString::fromUtf8(Expected)) << "golden file " << Name.toStdString();
}

} // namespace MailHTMLFakes
