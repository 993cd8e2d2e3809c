#pragma once
// Reader of the program's XML files into a TxmlNode tree: a small byte-level
// tokenizer that recovers from broken input instead of failing. Bytes are
// read as UTF-8 whatever the document declares.

#include "Common/TObject.h"
#include "Common/TxmlNode.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QIODevice;

enum TxmlTokenType { xtTag, xtEndTag, xtComment, xtText, xtNone };

struct TxmlToken {
    TxmlTokenType TokenType = xtNone;
    QByteArray Value;
    TStrAttrHash* Attr = nullptr;
};

// A reusable, growable byte buffer; it grows in fixed steps so reading does
// not allocate per character.
class TBufferedString : public TObject {
public:
    explicit TBufferedString(int ABufferSize = 0) : FBuffer(ABufferSize > 0 ? ABufferSize : 16384) {}
    TBufferedString& Clear() { FPosition = 0; return *this; }
    void WriteChar(char Ch);
    void WriteString(const QByteArray& S);
    void CopyBuf(const TBufferedString& Other);
    bool IsChar(char Ch) const { return FPosition == 1 && FString[0] == Ch; }
    bool IsString(const char* S) const;
    bool IsEmpty() const { return FPosition == 0; }
    int Length() const { return FPosition; }
    QByteArray GetData() const { return FString.left(FPosition); }

private:
    void Reserve(int Extra);
    QByteArray FString;
    int FPosition = 0;
    int FBuffer;
};

class TxmlParser : public TObject {
public:
    // With Root null, a new node named "Root" becomes the root (owned by the
    // caller through Root()).
    explicit TxmlParser(TxmlNode* Root = nullptr);
    ~TxmlParser() override;

    TxmlNode* Root() const { return FRoot; }
    // The encoding a declaration named; recorded only.
    const QByteArray& Encoding() const { return FEncoding; }

    void LoadFromStream(QIODevice* Stream);
    void LoadFromBytes(const QByteArray& Data);
    // A missing file leaves the root unchanged; an existing file that cannot
    // be opened raises EFOpenError.
    void LoadFromFile(const QString& FileName);
    void SaveToFile(const QString& FileName);

private:
    enum { wbWord, wbQuoted, wbAttrWord, wbAttrName, wbTagName, wbCount };

    bool ReadChar();
    TxmlToken FetchToken();
    void ReadWord(TBufferedString& Word);
    void ReadTagName(TBufferedString& Name);
    void ReadAttributes(TStrAttrHash* Attr);
    void ReadQuoted(TBufferedString& Value);
    void ReadComment(TBufferedString& Text);
    void TakePrevWord(TBufferedString& Into);

    QByteArray FEncoding;
    TBufferedString FStrings[wbCount];
    TxmlNode* FRoot = nullptr;
    QByteArray FData;
    int FPos = 0;
    char FLastChar = 0;
    bool FEOF = false;
    QByteArray FPrevWord;
    TStrAttrHash* FCurAttrHash = nullptr;
};

// A new tree of the file (the caller owns it); an empty root named "Root"
// when the file is missing.
std::unique_ptr<TxmlNode> LoadXMLFile(const QString& FileName);
std::unique_ptr<TxmlNode> LoadXMLStream(QIODevice* Stream);

// Why Data is not XML that every XML reader takes, with the line and column
// where a reader stops ("line 3, column 7: Opening and ending tag
// mismatch."); empty when it is. The program's files hold their elements
// side by side below the declaration, which is taken; text outside the
// elements, a document type and an undeclared namespace prefix are not.
// No bytes (a file never written) are taken too.
QString NotWellFormedXML(const QByteArray& Data);

// LoadXMLFile for a file the program writes back (a settings file): a file
// that is not well-formed XML (NotWellFormedXML) gives an empty root and,
// in Why, the reason, so that the file is never read as something else and
// written back so.
std::unique_ptr<TxmlNode> LoadWellFormedXMLFile(const QString& FileName, QString& Why);
