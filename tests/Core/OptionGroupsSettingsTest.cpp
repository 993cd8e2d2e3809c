/*
 * Checks what the option groups write and whether it comes back. The Goldens table drives two
 * tests: one compares new objects with it, the other changes the values through the property table
 * and sends them through SaveLoad to a second object. The remaining tests save whole objects or a
 * single group to cover nested keys, locale-independent margins and the handling of passwords in
 * files and in the error report. A change to a default, a property name or the order of a table
 * shows up here first.
 */
#include "OptionGroupsFixtures.h"

#include "Common/xFileUtil.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QStringList Lines(const char* Text)
{
    // Empty lines are dropped, but a value that is empty still has its "Name=" and so stays in the
    // list.
    return QString::fromUtf8(Text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Group is the name given to FindProperty; Saved holds the expected lines, separated by line
// feeds.
struct TGolden {
    const char* Group;
    const char* Saved;
};

// What a new object of each group saves: nothing that only the command line
// or the wizard sets.
const TGolden Goldens[] = {
    {"Paper", "Size=papA4\nOrientation=poPortrait\nOptions=ppoFitToPage,ppoAutosize\nTopMarginStr=0.3\n"
              "BottomMarginStr=0.3\nLeftMarginStr=0.3\nRightMarginStr=0.3"},
    {"Watermark", "Text=\nRange=\nRotate=0\nImageFile=\nTransparency=0\nHorizPos=whpLeft\nVertPos=wvpTop\n"
                  "Visible=True\nTopMarginStr=10\nBottomMarginStr=10\nLeftMarginStr=10\nRightMarginStr=10\n"
                  "Font\\Color=0\nFont\\Name=Tahoma\nFont\\Size=8\nFont\\Style=<empty>"},
    {"Title",
     "Header\\Position=cpCenter\nHeader\\Text=\nHeader\\TextOptions=ctoWordWrap\nHeader\\Visible=True\n"
     "Header\\VisibleOFF=False\nHeader\\MarginsStr=0.200000002980232x0.200000002980232\n"
     "Header\\Font\\IsSetup=False\nHeader\\Font\\Name=Tahoma\nHeader\\Font\\Style=<empty>\nHeader\\Font\\Size=10\n"
     "Header\\Font\\Color=0\nHeader\\Font\\PDFEmbedding=False\nHeader\\Image\\FileName=\nHeader\\Image\\SizeStr=0,0\n"
     "Header\\Image\\Position=cpLeft\nHeader\\Image\\MarginsStr=0x0\nHeader\\Image\\Enabled=True\n"
     "Footer\\Position=cpCenter\nFooter\\Text=\nFooter\\TextOptions=ctoWordWrap\nFooter\\Visible=True\n"
     "Footer\\VisibleOFF=False\nFooter\\MarginsStr=0.200000002980232x0.200000002980232\n"
     "Footer\\Font\\IsSetup=False\nFooter\\Font\\Name=Tahoma\nFooter\\Font\\Style=<empty>\nFooter\\Font\\Size=10\n"
     "Footer\\Font\\Color=0\nFooter\\Font\\PDFEmbedding=False\nFooter\\Image\\FileName=\nFooter\\Image\\SizeStr=0,0\n"
     "Footer\\Image\\Position=cpLeft\nFooter\\Image\\MarginsStr=0x0\nFooter\\Image\\Enabled=True\n"
     "Numeration\\Start=1\nNumeration\\Len=1\nNumeration\\ContinuePrevDoc=False"},
    {"PDF", "PDFA=False\nVersion=\nCompression=hcMaximum\nOptions=poFitToPage\nFontEmbedding=feNone\nSplitSize=0\n"
            "Sign\\PFXFile=\nSign\\PFXPassword=\nSign\\Location=\nSign\\Contact=\nSign\\Reason=\nSign\\SignName=\n"
            "Encrypt\\IsEncrypt=False\nEncrypt\\UserPermissions=<empty>\nEncrypt\\OwnerPassword=\n"
            "Encrypt\\UserPassword=\nEncrypt\\Strength=es128RC\nInfo\\Author=Dunmarrow\nInfo\\Creator=Dunmarrow\n"
            "Info\\Keywords=\nInfo\\Subject=\nInfo\\Title=\nInfo\\Producer=Dunmarrow\n"
            "View\\PageLayout=plNoPreference\nView\\PageMode=ppmNormalView\nView\\PageZoom=pzmDefault"},
    {"TIFF", "ImageOptions=<empty>\nOnePageWidth=0\nPhotometInterpret=ioTIFF_RGB\nCompression=ioTIFF_LZW\n"
             "JPEGColorSpace=ioJPEG_YCbCr\nJPEGQuality=80\nDPI=300\nColors=tctTrueColor\nMultipage=False"},
    {"JPEG", "ImageOptions=<empty>\nOnePageWidth=1280\nColorSpace=ioJPEG_YCbCr\nDPI=300"},
    {"Image", "ImageOptions=<empty>\nOnePageWidth=1280"},
    {"Picture", "Width=2000\nHeight=2000\nStoreSize=False\nDPI=96\nSizeType=pstDPI"},
    {"Doc", "CombineOptions=cdoTOC"},
};

// Sets every saved value of an object (and of its nested objects) to
// something other than its default, through the table.
void ChangeAll(TPersistent& O, int Seed)
{
    // Works from the property table, so a property added to a group is covered without a change
    // here.
    for (const TPropInfo* P : O.PropTable().Items()) {
        // Tested before the kind, so a nested object with this flag is skipped with everything in
        // it.
        if (P->Has(pfCmdIgnore)) continue;
        if (P->Kind == TPropKind::Object) {
            // Nested objects get a higher seed: with seed 1 an integer of the group becomes 41 and
            // one in a nested object 42, so values that end up at the wrong level are noticed.
            if (TPersistent* N = GetObjectProp(O, *P)) ChangeAll(*N, Seed + 1);
            continue;
        }
        // Setting a read-only property throws EPropertyError, which would end the test.
        if (P->IsReadOnly()) continue;
        QString V;
        switch (P->Kind) {
        case TPropKind::Integer:
        case TPropKind::Int64: V = QString::number(40 + Seed); break;
        case TPropKind::Float: V = QStringLiteral("1.25"); break;
        // Turned round from the current value, since defaults of both kinds occur.
        case TPropKind::Bool: V = GetPropText(O, *P) == QLatin1String("True") ? QStringLiteral("False") : QStringLiteral("True"); break;
        // The last name is a change only as long as it isn't the default.
        case TPropKind::Enum: V = P->ValueNames->last(); break;
        // All names joined with commas, which selects the full set.
        case TPropKind::Set: V = P->ValueNames->join(QLatin1Char(',')); break;
        case TPropKind::String:
            // These strings are parsed by their setters, so each gets text in its own form.
            // "MarginStr" is one side's margin and "MarginsStr" a pair joined by x; neither ending
            // matches the other.
            if (P->Name.endsWith(QLatin1String("MarginStr"))) V = QStringLiteral("0.75");
            else if (P->Name.endsWith(QLatin1String("MarginsStr"))) V = QStringLiteral("0.5x0.25");
            else if (P->Name == QLatin1String("SizeStr")) V = QStringLiteral("1.5,2");
            else if (P->Name == QLatin1String("Version")) V = QStringLiteral("1.6");
            else V = QStringLiteral("changed %1 é").arg(Seed);
            break;
        default: break;
        }
        SetPropText(O, *P, V);
    }
}

} // namespace

TEST(OptionGroupsSettings, NewObjectsSaveTheseValues)
{
    // Fixes the width before the options are made, so the result doesn't depend on the display of
    // the machine.
    ScreenWidthProc() = [] { return 1280; };
    TGroupOptions O;
    for (const TGolden& G : Goldens) {
        TPersistent* P = O.FindProperty(QString::fromLatin1(G.Group));
        // The pointer is used on the next line, so a group that isn't found must stop the test.
        ASSERT_NE(P, nullptr) << G.Group;
        EXPECT_EQ(SavedValues(*P), Lines(G.Saved)) << G.Group;
    }
}

TEST(OptionGroupsSettings, EveryGroupSavesAndLoadsBack)
{
    TGroupOptions A, B;
    // Multipage and ImageOptions follow the features the owner gives.
    A.TIFF->SetImageFeatures({iffBreakByPages});
    // Both objects get the same features, so a difference after loading can't come from the
    // features themselves.
    B.TIFF->SetImageFeatures({iffBreakByPages});
    A.Image->SetImageFeatures({iffBreakByPages});
    B.Image->SetImageFeatures({iffBreakByPages});
    for (const TGolden& G : Goldens) {
        TPersistent* PA = A.FindProperty(QString::fromLatin1(G.Group));
        TPersistent* PB = B.FindProperty(QString::fromLatin1(G.Group));
        ChangeAll(*PA, 1);
        const QStringList Before = SavedValues(*PA);
        // Without this check, a ChangeAll that changed nothing would let the comparison below pass
        // on two default objects.
        EXPECT_NE(Before, Lines(G.Saved)) << G.Group;
        SaveLoad(*PA, *PB);
        EXPECT_EQ(SavedValues(*PB), Before) << G.Group;
    }
}

TEST(OptionGroupsSettings, NestedGroupsOfOneNameStayApart)
{
    TGroupOptions A;
    // Header, footer and watermark each have a Font, and header and footer each have an Image.
    // Different values show whether a key is shared by mistake.
    A.Title->Header().Font().SetName(QStringLiteral("Header Font"));
    A.Title->Footer().Font().SetName(QStringLiteral("Footer Font"));
    A.Watermark->Font().Name = QStringLiteral("Watermark Font");
    A.Title->Header().Image().SetFileName(QStringLiteral("/h.png"));
    A.Title->Footer().Image().SetFileName(QStringLiteral("/f.png"));

    TxmlNode Tree;
    TXMLIni Ini(&Tree);
    Ini.OpenKey(QStringLiteral("\\Desktop\\Properties"), true);
    A.SaveToIni(Ini);
    ASSERT_TRUE(Ini.OpenKey(QStringLiteral("\\Desktop\\Properties\\Title\\Footer\\Font"), false));
    EXPECT_EQ(Ini.ReadString(QStringLiteral("Name"), QString()), QStringLiteral("Footer Font"));

    TGroupOptions B;
    // The check above moved the current key down to the footer's font, and LoadFromIni reads from
    // the current key, so go back to the top first.
    Ini.OpenKey(QStringLiteral("\\Desktop\\Properties"), false);
    B.LoadFromIni(Ini);
    TGroupOptions C;
    // Assign has to keep the groups apart as well, so C goes through the same checks as the loaded
    // B.
    C.Assign(A);
    for (TGroupOptions* X : {&B, &C}) {
        EXPECT_EQ(X->Title->Header().Font().Name(), QStringLiteral("Header Font"));
        EXPECT_EQ(X->Title->Footer().Font().Name(), QStringLiteral("Footer Font"));
        EXPECT_EQ(X->Watermark->Font().Name, QStringLiteral("Watermark Font"));
        EXPECT_EQ(X->Title->Header().Image().FileName(), QStringLiteral("/h.png"));
        EXPECT_EQ(X->Title->Footer().Image().FileName(), QStringLiteral("/f.png"));
    }
}

TEST(OptionGroupsSettings, MarginsReadBackTheSameUnderEveryLocale)
{
    PaperProp::TPaperProperties A;
    A.SetMarginStr(pmLeft, QStringLiteral("12.5mm"));
    // A comma is accepted as the decimal sign, and the value is still 0.75. The other margin has a
    // unit and is converted to inches: 12.5 / 25.4 is about 0.492.
    A.SetMarginStr(pmTop, QStringLiteral("0,75"));
    const QStringList Saved = SavedValues(A);
    for (const char* Name : {"C", "de_DE", "fr_FR", "en_US"}) {
        // A QLocale made without arguments is the current default, kept here so it can be put
        // back.
        const QLocale Old;
        QLocale::setDefault(QLocale(QString::fromLatin1(Name)));
        // B is made, and A is saved and loaded, while the other locale is in force, so a comma as
        // decimal sign would show in either direction.
        PaperProp::TPaperProperties B;
        SaveLoad(A, B);
        QLocale::setDefault(Old);
        EXPECT_DOUBLE_EQ(B.GetMarginIdx(pmLeft), 12.5 / 25.4) << Name;
        EXPECT_DOUBLE_EQ(B.GetMarginIdx(pmTop), 0.75) << Name;
        EXPECT_EQ(SavedValues(B), Saved) << Name;
    }
}

TEST(OptionGroupsSettings, PasswordsOnlyInOwnerOnlyFiles)
{
    QTemporaryDir Dir;
    const QString Plain = Dir.filePath(QStringLiteral("plain.xml"));
    const QString Secret = Dir.filePath(QStringLiteral("secret.xml"));
    TGroupOptions A;
    {
        TXMLIni Ini(Plain);
        Ini.OpenKey(QStringLiteral("\\Properties"), true);
        A.SaveToIni(Ini);
        // Flush reports whether the file could be written; the mode checks further down need it on
        // disk.
        ASSERT_TRUE(Ini.Flush());
    }
    // The passwords sit in two different nested groups, Encrypt and Sign, so looking at one of
    // them is not enough to choose the file's mode.
    A.PDF->Encrypt().SetOwnerPassword(QStringLiteral("0wner-s3cret"));
    A.PDF->Encrypt().SetUserPassword(QStringLiteral("us3r-s3cret"));
    A.PDF->Sign().PFXPassword = QStringLiteral("pfx-s3cret");
    {
        TXMLIni Ini(Secret);
        Ini.OpenKey(QStringLiteral("\\Properties"), true);
        A.SaveToIni(Ini);
        ASSERT_TRUE(Ini.Flush());
    }
    auto Mode = [](const QString& F) {
        struct stat St {};
        // Only the permission bits are kept. When stat fails the result is 0, which can't equal
        // 0600.
        return ::stat(QFile::encodeName(F).constData(), &St) == 0 ? (St.st_mode & 0777) : 0u;
    };
    EXPECT_EQ(Mode(Secret), 0600u);
    // A file without passwords keeps the usual mode (umask 077 aside).
    const mode_t Mask = ::umask(0);
    ::umask(Mask);
    // The mask can only be read by setting it, hence the two calls above. Under a mask of 077 an
    // ordinary file gets 0666 less 077, which is also 0600, and the comparison would say nothing.
    if ((Mask & 0077) != 0077) EXPECT_NE(Mode(Plain), 0600u);

    // The passwords load back from the private file.
    TGroupOptions B;
    {
        TXMLIni Ini(Secret);
        Ini.OpenKey(QStringLiteral("\\Properties"), false);
        B.LoadFromIni(Ini);
    }
    EXPECT_EQ(B.PDF->Encrypt().OwnerPassword(), QStringLiteral("0wner-s3cret"));
    EXPECT_EQ(B.PDF->Sign().PFXPassword, QStringLiteral("pfx-s3cret"));

    // The error report keeps every other value and no password.
    SavePropertiesForErrorReport(&A);
    QFile Report(GetTempFolder() + QStringLiteral("Properties.xml"));
    ASSERT_TRUE(Report.open(QIODevice::ReadOnly));
    const QString Text = QString::fromUtf8(Report.readAll());
    // This is the encryption strength, a neighbour of two of the passwords. Finding it shows that
    // the group was written, so the missing passwords were left out one by one.
    EXPECT_TRUE(Text.contains(QStringLiteral("es128RC")));
    for (const char* S : {"0wner-s3cret", "us3r-s3cret", "pfx-s3cret"}) EXPECT_FALSE(Text.contains(QString::fromLatin1(S))) << S;
}
