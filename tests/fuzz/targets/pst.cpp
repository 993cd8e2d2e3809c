// An existing personal folders file opened to be added to, as the PST
// output does: the store and its folder tree read, every folder's name and
// message count asked, then a folder and a message (with a recipient and an
// attachment) added and the file closed, and the result opened again.
#include "../FuzzCommon.h"

#include "Converter/Mail/PSTImport.h"

#include <QBuffer>

#include <set>

namespace {

void WalkFolders(TPstStore& Store, TPstNid Folder, std::set<TPstNid>& Seen)
{
    // A damaged file can make a folder its own ancestor.
    if (!Folder || !Seen.insert(Folder).second || Seen.size() > 2000) return;
    Fuzz::Guard([&] { Store.FolderName(Folder); });
    Fuzz::Guard([&] { Store.MessageCount(Folder); });
    Fuzz::Guard([&] {
        for (TPstNid Sub : Store.SubFolders(Folder)) WalkFolders(Store, Sub, Seen);
    });
}

void Walk(TPstStore& Store)
{
    std::set<TPstNid> Seen;
    WalkFolders(Store, Store.RootFolder(), Seen);
    for (int Number : {3, 4, 5, 6, 16, 7}) Fuzz::Guard([&] { WalkFolders(Store, Store.DefaultFolder(Number), Seen); });
}

const QByteArray kMail = "From: Ann <ann@example.org>\r\nTo: Bob <bob@example.org>\r\nSubject: added\r\n"
                         "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
                         "--b\r\nContent-Type: text/plain\r\n\r\nbody\r\n"
                         "--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=a.bin\r\n\r\n"
                         "data\r\n--b--\r\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QString Name = Fuzz::ScratchFile(Fuzz::Bytes(Data, Size), QStringLiteral(".pst"));
    bool Added = false;
    Fuzz::Guard([&] {
        TPSTImport Import(Name);
        Walk(Import.Store());
        TPSTFolder Folder = 0;
        Import.AddFolder(Import.Store().RootFolder(), QStringLiteral("Fuzz\\Sub"), Folder, QStringLiteral("IPF.Note"));
        QBuffer Mail;
        Mail.setData(kMail);
        Mail.open(QIODevice::ReadOnly);
        Import.AddMail(Folder, Mail);
        Import.Close();
        Added = true;
    });
    if (Added) {
        Fuzz::Guard([&] {
            TPSTImport Again(Name);
            Walk(Again.Store());
        });
    }
    return 0;
}
