/*
 * Builds a tree of TxmlNode objects from XML bytes and, separately, judges whether bytes are
 * well-formed XML. LoadFromBytes drives the reading: it asks FetchToken for one token at a time
 * and hangs the results under FRoot. The Read methods share one cursor: FLastChar is the character
 * being looked at, FPos the position after it, and FPrevWord a character read ahead for the next
 * method, so they depend on the order in which FetchToken calls them. This tokenizer reports no
 * syntax errors; NotWellFormedXML leaves that to QXmlStreamReader, and LoadWellFormedXMLFile
 * parses only what has passed it.
 */
#include "Common/TxmlParser.h"

#include "Common/Exceptions.h"

#include <QFile>
#include <QIODevice>
#include <QXmlStreamReader>

#include <cstring>

namespace {

// The slash and the closing bracket count as separators, so in "<a/>" and "<a>" the name ends
// there and that character stays in FLastChar, where ReadAttributes starts.
bool IsSeparator(char c)
{
    switch (c) {
    case '\0': case '\t': case '\n': case '\r': case ' ': case '/': case '>':
        return true;
    default:
        return false;
    }
}

// An empty text counts as blank, so FetchToken passes over an empty word. A tab or a line break
// does not count as blank here.
bool IsBlanks(const QByteArray& s)
{
    for (char c : s)
        if (c != ' ') return false;
    return true;
}

// The whole of an existing file; EFOpenError when it can't be read.
QByteArray ReadXMLBytes(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
    return file.readAll();
}

} // namespace

// ------------------------------------------------------------- TBufferedString

void TBufferedString::Reserve(int Extra)
{
    while (FPosition + Extra > FString.size()) FString.resize(FString.size() + FBuffer);
}

void TBufferedString::WriteChar(char Ch)
{
    Reserve(1);
    FString[FPosition++] = Ch;
}

void TBufferedString::WriteString(const QByteArray& S)
{
    if (S.isEmpty()) return;
    // Growing can move the buffer, so room is made before the data pointer is taken.
    Reserve(int(S.size()));
    std::memcpy(FString.data() + FPosition, S.constData(), size_t(S.size()));
    FPosition += int(S.size());
}

void TBufferedString::CopyBuf(const TBufferedString& Other)
{
    WriteString(Other.GetData());
}

// The length is compared first because Clear only resets the position: bytes of an earlier, longer
// word may still lie behind FPosition.
bool TBufferedString::IsString(const char* S) const
{
    const size_t len = std::strlen(S);
    return size_t(FPosition) == len && std::memcmp(FString.constData(), S, len) == 0;
}

// ------------------------------------------------------------------ TxmlParser

TxmlParser::TxmlParser(TxmlNode* Root) : FRoot(Root ? Root : new TxmlNode(QStringLiteral("Root")))
{
}

// The root is left alone, since its owner outlives the parser. The attribute table is still set
// here only when a load was left early by an exception.
TxmlParser::~TxmlParser()
{
    delete FCurAttrHash;
}

// FEOF is set by the attempt to read past the last byte, not by reading that byte. FLastChar then
// keeps its old value, so callers must look at the result before using it.
bool TxmlParser::ReadChar()
{
    if (FEOF) return false;
    if (FPos >= FData.size()) {
        FEOF = true;
        return false;
    }
    FLastChar = FData[FPos++];
    return true;
}

// Emptied once taken, or the same character would start the following word as well.
void TxmlParser::TakePrevWord(TBufferedString& Into)
{
    Into.WriteString(FPrevWord);
    FPrevWord.clear();
}

// Starts with FLastChar itself, not with the next character. For "x<b>" it returns "x" and leaves
// "<" in place; the next call returns "<" with "b" put aside in FPrevWord for ReadTagName. "</"
// and "/>" come back as whole words.
void TxmlParser::ReadWord(TBufferedString& Word)
{
    Word.Clear();
    TakePrevWord(Word);
    for (;;) {
        const char c = FLastChar;
        if (c == '<') {
            if (!Word.IsEmpty()) return; // the "<" starts the next word
            Word.WriteChar('<');
            if (ReadChar()) {
                if (FLastChar == '/') Word.WriteChar('/');
                else FPrevWord = QByteArray(1, FLastChar);
            }
            return;
        }
        if (c == '/') {
            if (!ReadChar()) return;
            if (FLastChar == '>') {
                // The slash is put aside and ">" stays in FLastChar. The text before it is
                // returned now, and the next call joins the two into "/>".
                FPrevWord = QByteArrayLiteral("/");
                return;
            }
            Word.WriteChar('/');
            Word.WriteChar(FLastChar);
        } else if (c == '>') {
            if (Word.IsChar('/')) {
                Word.WriteChar('>');
                ReadChar();
            } else if (Word.IsEmpty()) {
                // The cursor does not move here; FetchToken steps past this bracket itself.
                Word.WriteChar('>');
            }
            return;
        } else {
            Word.WriteChar(c);
        }
        if (!ReadChar()) return;
    }
}

// Unlike ReadWord it begins by reading, because FLastChar was already handled: it is the slash of
// "</" or the first character of the name, which waits in FPrevWord.
void TxmlParser::ReadTagName(TBufferedString& Name)
{
    Name.Clear();
    TakePrevWord(Name);
    while (ReadChar()) {
        const char c = FLastChar;
        if (c == '-') {
            Name.WriteChar('-');
            // Comment text may follow without a blank, as in "<!--x", so the name ends at the
            // second dash and ReadComment reads on from there.
            if (Name.IsString("!--")) return;
            continue;
        }
        if (IsSeparator(c)) return;
        // "<?xml" gives the name "?" alone; the "x" stays in FLastChar and begins the first word
        // in ReadAttributes.
        if (Name.IsChar('?') || Name.IsChar('!')) return;
        Name.WriteChar(c);
    }
}

// Called with the opening quote in FLastChar. It stops on the closing one, which the caller's next
// ReadChar passes. Without a closing quote the value runs to the end of the data.
void TxmlParser::ReadQuoted(TBufferedString& Value)
{
    Value.Clear();
    while (ReadChar()) {
        const char c = FLastChar;
        if (c == '"') return;
        // A line break made of two characters becomes two spaces.
        Value.WriteChar(c == '\r' || c == '\n' ? ' ' : c);
    }
}

// A small state machine: eq means "=" was seen and a value is due, sep means the next ordinary
// character starts a new word. For a=1 followed by a blank, "=" copies "a" to name, "1" replaces
// it in word, and the blank adds the pair. A quoted value is added while word still holds the
// name.
void TxmlParser::ReadAttributes(TStrAttrHash* Attr)
{
    TBufferedString& word = FStrings[wbAttrWord];
    TBufferedString& name = FStrings[wbAttrName];
    TBufferedString& quoted = FStrings[wbQuoted];
    word.Clear();
    name.Clear();
    bool sep = false, eq = false;
    if (FEOF) return;
    for (;;) {
        const char c = FLastChar;
        if (c == '"' && eq) {
            ReadQuoted(quoted);
            Attr->Add(QString::fromUtf8(word.GetData()), QString::fromUtf8(quoted.GetData()));
            word.Clear();
            sep = eq = false;
        } else if (IsSeparator(c)) {
            const bool prevSep = sep;
            sep = true;
            bool ended = false;
            bool valueMayEnd = true;
            if (c == '/') {
                if (!ReadChar()) return;
                if (FLastChar == '>') {
                    // Left for ReadWord, which joins it with the ">" in FLastChar, so that "<a/>"
                    // yields a start tag and then the end tag "/>".
                    FPrevWord = QByteArrayLiteral("/");
                    ended = true;
                } else {
                    // A slash inside an unquoted value belongs to it: x/y is kept whole. Directly
                    // after "=" word still holds the attribute's name, which has to go first.
                    if (prevSep) word.Clear();
                    word.WriteChar('/');
                    word.WriteChar(FLastChar);
                    sep = false;
                    valueMayEnd = false;
                }
            } else if (c == '>') {
                ended = true;
                ReadChar();
            }
            // The test of prevSep lets blanks stand between "=" and an unquoted value without
            // ending it as empty.
            if (valueMayEnd && !prevSep && eq) {
                Attr->Add(QString::fromUtf8(name.GetData()), QString::fromUtf8(word.GetData()));
                word.Clear();
                eq = false;
            }
            if (ended) return;
        } else if (c == '=' && !eq) {
            eq = sep = true;
            name.Clear();
            name.CopyBuf(word);
        } else {
            if (sep) {
                word.Clear();
                sep = false;
            }
            word.WriteChar(c);
        }
        if (!ReadChar()) return;
    }
}

void TxmlParser::ReadComment(TBufferedString& Text)
{
    Text.Clear();
    while (ReadChar()) {
        const char c = FLastChar;
        if (c != '-') {
            Text.WriteChar(c);
            continue;
        }
        // A "-" is read with the two characters after it: "->" ends the comment.
        if (!ReadChar()) {
            // The data ended inside a possible end mark, so the characters held back are text.
            Text.WriteChar('-');
            return;
        }
        const char c1 = FLastChar;
        if (!ReadChar()) {
            Text.WriteChar('-');
            Text.WriteChar(c1);
            return;
        }
        const char c2 = FLastChar;
        if (c1 == '-' && c2 == '>') {
            // Steps past the bracket, since ReadWord starts with FLastChar.
            ReadChar();
            return;
        }
        Text.WriteChar('-');
        Text.WriteChar(c1);
        Text.WriteChar(c2);
    }
}

// Returns xtNone at the end of the data. The token borrows its attribute table from FCurAttrHash,
// and the next call clears that table unless LoadFromBytes has handed it to a node.
TxmlToken TxmlParser::FetchToken()
{
    TxmlToken token;
    if (FCurAttrHash) FCurAttrHash->Clear();
    else FCurAttrHash = new TStrAttrHash;
    token.Attr = FCurAttrHash;

    TBufferedString& word = FStrings[wbWord];
    TBufferedString& name = FStrings[wbTagName];
    while (!FEOF && token.TokenType == xtNone) {
        ReadWord(word);
        if (word.IsChar('<')) {
            ReadTagName(name);
            if (name.IsChar('?') || name.IsChar('!')) {
                // Declarations, processing instructions, document types:
                // skipped; only a declared encoding is noted.
                ReadAttributes(token.Attr);
                if (const TAttrRec* enc = token.Attr->GetAttr(QStringLiteral("encoding"))) FEncoding = enc->Value.toUtf8();
                // The loop goes on with the same table, so a declaration's attributes would
                // otherwise turn up on the first element.
                token.Attr->Clear();
            } else if (name.IsString("!--")) {
                token.TokenType = xtComment;
                ReadComment(FStrings[wbQuoted]);
                token.Value = FStrings[wbQuoted].GetData();
            } else {
                token.TokenType = xtTag;
                token.Value = name.GetData();
                ReadAttributes(token.Attr);
            }
        } else if (word.IsString("</")) {
            token.TokenType = xtEndTag;
            ReadTagName(name);
            token.Value = name.GetData();
            TStrAttrHash dropped;
            // Read only to move the cursor past the end tag's bracket.
            ReadAttributes(&dropped);
        } else if (word.IsString("/>")) {
            token.TokenType = xtEndTag;
            token.Value = QByteArrayLiteral("/>");
        } else {
            const QByteArray text = word.GetData();
            if (IsBlanks(text)) continue;
            token.TokenType = xtText;
            token.Value = text;
            // ReadWord left the bracket in FLastChar; without this step it would be returned again
            // and again.
            if (word.IsChar('>')) ReadChar();
        }
    }
    return token;
}

// Replaces what the root held. Empty data leaves an empty root.
void TxmlParser::LoadFromBytes(const QByteArray& Data)
{
    FData = Data;
    FPos = 0;
    FEOF = false;
    FPrevWord.clear();
    FRoot->Clear();
    // Fills FLastChar, which ReadWord looks at before it reads anything.
    ReadChar();

    TxmlNode* current = FRoot;
    for (;;) {
        const TxmlToken token = FetchToken();
        if (token.TokenType == xtNone) break;
        switch (token.TokenType) {
        case xtTag: {
            TxmlNode* node = new TxmlNode(QString::fromUtf8(token.Value), current);
            if (token.Attr->Count() > 0) {
                // The node takes over the table, so the pointer is cleared to make FetchToken
                // create a new one and to avoid a second delete.
                node->FAttr.reset(FCurAttrHash);
                FCurAttrHash = nullptr;
            }
            current = node;
            break;
        }
        case xtEndTag:
            if (token.Value == "/>") {
                // The root is not closed, so current never climbs above it.
                if (current != FRoot) {
                    current->FValid = true;
                    current = current->FParent;
                }
            } else {
                // Close the nearest open element of that name; a stray end
                // tag goes back to the top level.
                const QString endName = QString::fromUtf8(token.Value);
                TxmlNode* match = nullptr;
                // In "<a><b></a>" the search starts at b and finds a; reading goes on beside a,
                // and b is not marked valid.
                for (TxmlNode* n = current; n && n != FRoot; n = n->FParent) {
                    if (QString::compare(n->FName, endName, Qt::CaseInsensitive) == 0) {
                        match = n;
                        break;
                    }
                }
                if (match) {
                    match->FValid = true;
                    current = match->FParent;
                } else {
                    current = FRoot;
                }
            }
            break;
        case xtComment: {
            TxmlNode* node = new TxmlNode(current);
            node->FNodeType = xnComment;
            node->FValue = QString::fromUtf8(token.Value);
            node->FValid = true;
            break;
        }
        case xtText:
            // Assigned, not appended: of several texts in one element the last one stays.
            current->FValue = QString::fromUtf8(token.Value);
            break;
        case xtNone:
            break;
        }
        // An empty end tag or tag name ends the reading; an empty comment
        // ("<!---->") does not.
        if (token.Value.isEmpty() && token.TokenType != xtComment) break;
    }
    delete FCurAttrHash;
    FCurAttrHash = nullptr;
    FData.clear();
}

void TxmlParser::LoadFromStream(QIODevice* Stream)
{
    LoadFromBytes(Stream->readAll());
}

void TxmlParser::LoadFromFile(const QString& FileName)
{
    if (!QFile::exists(FileName)) return;
    LoadFromBytes(ReadXMLBytes(FileName));
}

void TxmlParser::SaveToFile(const QString& FileName)
{
    FRoot->SaveToFile(FileName);
}

// The parser borrows the root, so the tree lives on after the parser is gone.
std::unique_ptr<TxmlNode> LoadXMLFile(const QString& FileName)
{
    auto root = std::make_unique<TxmlNode>(QStringLiteral("Root"));
    TxmlParser parser(root.get());
    parser.LoadFromFile(FileName);
    return root;
}

std::unique_ptr<TxmlNode> LoadXMLStream(QIODevice* Stream)
{
    auto root = std::make_unique<TxmlNode>(QStringLiteral("Root"));
    TxmlParser parser(root.get());
    parser.LoadFromStream(Stream);
    return root;
}

QString NotWellFormedXML(const QByteArray& Data)
{
    // A document holds one element; the program's files hold several side
    // by side. A reader takes them inside one more element, put right
    // after the declaration (nothing may stand before a declaration), so
    // that everything else is judged as a reader judges a document. A file
    // that closes that element early leaves its end tag unmatched.
    qsizetype Body = Data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    // The blank after "<?xml" tells a declaration from an instruction such as "<?xml-stylesheet".
    // The size test guards the index.
    if (Data.mid(Body, 5) == "<?xml" && Data.size() > Body + 5 && QByteArrayView(" \t\r\n").contains(Data[Body + 5])) {
        const qsizetype End = Data.indexOf("?>", Body);
        // For <?xml version="1.0"?> End is 19 and Body 21. If the declaration never ends, the
        // wrapper goes behind all the data and the reader reports the error.
        Body = End < 0 ? Data.size() : End + 2;
    }
    // No line break is added, so the reported line numbers are those of Data.
    const QByteArray Wrapped = Data.left(Body) + "<w>" + Data.mid(Body) + "</w>";
    // With namespaces, as most readers read: "a:b" needs its prefix declared.
    QXmlStreamReader Reader(Wrapped);
    int Depth = 0;
    while (!Reader.atEnd() && !Reader.hasError()) {
        switch (Reader.readNext()) {
        case QXmlStreamReader::StartElement: ++Depth; break;
        case QXmlStreamReader::EndElement: --Depth; break;
        case QXmlStreamReader::Characters:
            // Depth 1 is directly inside the wrapper, outside the file's own elements. Raising the
            // error also ends the loop.
            if (Depth == 1 && !Reader.isWhitespace()) Reader.raiseError(QStringLiteral("Text outside the elements."));
            break;
        // Our reader skips a document type; the entities it may declare
        // would have other readers read the text otherwise than ours.
        case QXmlStreamReader::DTD: Reader.raiseError(QStringLiteral("A document type is not read here.")); break;
        default: break;
        }
    }
    if (!Reader.hasError()) return QString();
    return QStringLiteral("line %1, column %2: %3").arg(Reader.lineNumber()).arg(Reader.columnNumber()).arg(Reader.errorString());
}

// The file is read once, so the bytes checked are the bytes parsed. A missing file gives an empty
// root with Why empty; Why alone tells it from a rejected one.
std::unique_ptr<TxmlNode> LoadWellFormedXMLFile(const QString& FileName, QString& Why)
{
    Why.clear();
    auto root = std::make_unique<TxmlNode>(QStringLiteral("Root"));
    if (!QFile::exists(FileName)) return root;
    const QByteArray Data = ReadXMLBytes(FileName);
    Why = NotWellFormedXML(Data);
    if (Why.isEmpty()) {
        TxmlParser parser(root.get());
        parser.LoadFromBytes(Data);
    }
    return root;
}
