/*
 * Holds the settings for writing PDF and hands them to a TxPDF document. TPDFFileProperties owns
 * four option groups and keeps the simple settings in its own fields, whose defaults apply until a
 * setter changes them. The groups are reached by reference and edited in place, while the simple
 * settings go through getter and setter pairs. A caller with an open document passes it to
 * SetInfo, EncodePermissions or UpdateDocument; FixProducer and a second UpdateDocument take a
 * file name instead.
 */
#pragma once
// Options of PDF output: PDF/A, version, compression, font embedding,
// searchability, splitting by size, and the signature, encryption, document
// information and initial view.

#include "Converter/Core/Formats/PDF/TxPDF.h"
#include "Converter/Core/cmFormatProp.h"

#include <memory>

enum TPDFCompression { hcFastest, hcNormal, hcMaximum };
WENDLORE_ENUM_NAMES(TPDFCompression, "hcFastest", "hcNormal", "hcMaximum")
enum TPDFFontEmbedding { feNone, feFull, feSubset };
WENDLORE_ENUM_NAMES(TPDFFontEmbedding, "feNone", "feFull", "feSubset")
enum TPDFOption { poFitToPage, poNoSearchable };
WENDLORE_ENUM_NAMES(TPDFOption, "poFitToPage", "poNoSearchable")
using TPDFOptions = TEnumSet<TPDFOption>;
enum TPDFFileFeatureType { pftPDFA };
WENDLORE_ENUM_NAMES(TPDFFileFeatureType, "pftPDFA")
using TPDFFileFeatures = TEnumSet<TPDFFileFeatureType>;
// The order differs from the flags of TxPDF::EncodePermissions, which start with print, then copy,
// then change. Match the two by name, not by position.
enum TPDFUserPermissionType {
    eupCopy, eupModify, eupPrint, eupFormFill, eupAnnotation, eupAccessibility, eupDocAssembly, eupHighResPrint
};
WENDLORE_ENUM_NAMES(TPDFUserPermissionType, "eupCopy", "eupModify", "eupPrint", "eupFormFill", "eupAnnotation",
                    "eupAccessibility", "eupDocAssembly", "eupHighResPrint")
using TPDFUserPermissions = TEnumSet<TPDFUserPermissionType>;
// The positions 0 to 3 agree with the Strength codes of TxPDF::Encrypt (es128AES is 2), so
// inserting or reordering values would break that match.
enum TPDFEncryptionStrength { es40, es128RC, es128AES, es256AES };
WENDLORE_ENUM_NAMES(TPDFEncryptionStrength, "es40", "es128RC", "es128AES", "es256AES")
enum TPDFPageLayout {
    plSinglePage, plOneColum, plTwoColumnsOddLeft, plTwoColumnsOddRight, plTwoPagesOddLeft, plTwoPagesOddRight,
    plNoPreference
};
WENDLORE_ENUM_NAMES(TPDFPageLayout, "plSinglePage", "plOneColum", "plTwoColumnsOddLeft", "plTwoColumnsOddRight",
                    "plTwoPagesOddLeft", "plTwoPagesOddRight", "plNoPreference")
enum TPDFPageMode {
    ppmNormalView, ppmShowOutlines, ppmShowThumbnails, ppmFullScreen, ppmShowOptionalContent, ppmShowAttachments
};
WENDLORE_ENUM_NAMES(TPDFPageMode, "ppmNormalView", "ppmShowOutlines", "ppmShowThumbnails", "ppmFullScreen",
                    "ppmShowOptionalContent", "ppmShowAttachments")
enum TPDFZoomMode { pzmDefault, pzmFitWindow, pzmFitWidth, pzm10, pzm25, pzm50, pzm75, pzm100, pzm150, pzm200, pzm400 };
WENDLORE_ENUM_NAMES(TPDFZoomMode, "pzmDefault", "pzmFitWindow", "pzmFitWidth", "pzm10", "pzm25", "pzm50", "pzm75",
                    "pzm100", "pzm150", "pzm200", "pzm400")

class TPDFSignProperties : public TPersistent {
    WENDLORE_PUBLISHED()

public:
    // All three are needed: a PFX file with an empty password counts as no signature. Contact,
    // Location and Reason play no part in the test.
    bool IsSign() const { return !PFXFile.isEmpty() && !PFXPassword.isEmpty() && !SignName.isEmpty(); }
    QString Contact;
    QString Location;
    QString PFXPassword;
    QString PFXFile;
    QString Reason;
    QString SignName;
};

class TPDFEncryptProperties : public TPersistent {
    WENDLORE_PUBLISHED()

public:
    QString UserPassword() const { return FUserPassword; }
    void SetUserPassword(const QString& Value);
    QString OwnerPassword() const { return FOwnerPassword; }
    void SetOwnerPassword(const QString& Value);
    // The permissions as the document's permission flags.
    int EncodePermissions(TxPDF& PDF) const;
    TPDFUserPermissions UserPermissions;
    bool IsEncrypt = false;
    // Position 1, 128-bit RC4 in the codes of TxPDF::Encrypt. It is set even while IsEncrypt is
    // false, so a strength alone does not show that encryption was asked for.
    TPDFEncryptionStrength Strength = es128RC;

private:
    QString FUserPassword;
    QString FOwnerPassword;
};

class TPDFInfoProperties : public TPersistent {
    WENDLORE_PUBLISHED()

public:
    bool IsInfo() const;
    // Author, Creator and Producer start with a preset text while the other three start empty, so
    // an untouched group is not blank.
    QString Author = QStringLiteral("Dunmarrow");
    QString Title;
    QString Subject;
    QString Creator = QStringLiteral("Dunmarrow");
    QString Keywords;
    QString Producer = QStringLiteral("Dunmarrow");
};

class TPDFViewProperties : public TPersistent {
    WENDLORE_PUBLISHED()

public:
    // Page mode, page layout and the open action of an open document.
    void UpdateDocument(TxPDF& PDF) const;
    // The same for a file on disk (a new document from TxPDFFactory).
    void UpdateDocument(const QString& FileName) const;
    // The enum's positions are no zoom values: pzm10 is 3, whereas TxPDF::SetOpenActionDestination
    // takes -1, -2 or a percentage. Convert before passing a zoom on.
    static int ZoomCode(TPDFZoomMode Zoom);
    TPDFPageLayout PageLayout = plNoPreference;
    TPDFPageMode PageMode = ppmNormalView;
    TPDFZoomMode PageZoom = pzmDefault;
};

class TPDFFileProperties : public TCustomFormatProperties {
    WENDLORE_PUBLISHED()

public:
    explicit TPDFFileProperties(TCustomProperties* AOwner = nullptr);
    ~TPDFFileProperties() override;

    bool ShowWizardPage(const QString& Page, TCustomProperties* Properties) override;
    int VersionInt() const;
    void SetInfo(TxPDF& PDF) const;
    // Handle is one from TxPDF::DAOpenFile, where 0 or less means the file was not opened; check
    // it first. Changes made by direct access reach the file when the handle is closed.
    void DASetInfo(TxPDF& PDF, int Handle) const;
    void FixProducer(const QString& FileName) const;

    bool PDFA() const { return FPDFA; }
    void SetPDFA(bool Value) { FPDFA = Value; }
    QString Version() const { return FVersion; }
    void SetVersion(const QString& Value);
    // The four group getters dereference without a check, so the constructor has to create every
    // group. They also return a non-const reference from a const method: a const
    // TPDFFileProperties still lets its groups be changed.
    TPDFSignProperties& Sign() const { return *FSign; }
    TPDFEncryptProperties& Encrypt() const { return *FEncrypt; }
    TPDFInfoProperties& Info() const { return *FInfo; }
    TPDFViewProperties& View() const { return *FView; }
    TPDFCompression Compression() const { return FCompression; }
    void SetCompression(TPDFCompression Value) { FCompression = Value; }
    // Returned by value: changing the result leaves FOptions as it was, so pass the changed set to
    // SetOptions. Features works the same way.
    TPDFOptions Options() const { return FOptions; }
    void SetOptions(TPDFOptions Value) { FOptions = Value; }
    TPDFFontEmbedding FontEmbedding() const { return FFontEmbedding; }
    void SetFontEmbedding(TPDFFontEmbedding Value) { FFontEmbedding = Value; }
    // Bytes; 64-bit so that splits of 2 GiB and more are kept.
    qint64 SplitSize() const { return FSplitSize; }
    void SetSplitSize(qint64 Value) { FSplitSize = Value; }
    QString cmdSplitSize() const;
    void SetcmdSplitSize(const QString& Value);
    TPDFFileFeatures Features() const { return FFeatures; }
    void SetFeatures(TPDFFileFeatures Value) { FFeatures = Value; }

private:
    std::unique_ptr<TPDFSignProperties> FSign;
    std::unique_ptr<TPDFInfoProperties> FInfo;
    std::unique_ptr<TPDFEncryptProperties> FEncrypt;
    TPDFCompression FCompression = hcMaximum;
    TPDFFontEmbedding FFontEmbedding = feNone;
    TPDFOptions FOptions{poFitToPage};
    bool FPDFA = false;
    QString FVersion;
    qint64 FSplitSize = 0;
    std::unique_ptr<TPDFViewProperties> FView;
    // Separate from the PDF/A switch: PDFA() reads only FPDFA, which starts false, so pftPDFA in
    // this set does not make it true.
    TPDFFileFeatures FFeatures{pftPDFA};
};
