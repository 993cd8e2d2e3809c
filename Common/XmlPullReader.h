#pragma once
// A fast pull reader of UTF-8 XML with the calls of Qt's stream reader that
// the archive reader uses (readNextStartElement, skipCurrentElement,
// readElementText, name, attributes, errors with line and column). Archives
// hold hundreds of thousands of small XML items; this reader scans bytes
// instead of building text one character at a time.
//
// It checks what makes a document readable (tags nest and match, the
// document is complete, entities are known) and reads the predefined and
// numeric entities, CDATA sections, comments, processing instructions and a
// document type declaration (skipped). Characters that XML forbids in text
// are read as they are rather than failing the whole item; references to
// the two UTF-16 halves of a character are that character, and a half
// without its pair is U+FFFD.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <vector>

class QIODevice;

class TXmlPullReader {
public:
    enum ReadElementTextBehaviour { ErrorOnUnexpectedElement, IncludeChildElements, SkipChildElements };
    enum TokenType { NoToken, Invalid, StartElement, EndElement, Characters, EndDocument };

    class Attributes {
    public:
        // The value of the attribute of that name; empty when absent.
        QStringView value(QLatin1String Name) const;
        bool hasAttribute(QLatin1String Name) const;

    private:
        friend class TXmlPullReader;
        std::vector<std::pair<QString, QString>> FItems;
    };

    // Over the whole text.
    explicit TXmlPullReader(const QByteArray& Utf8);
    // Over a device, read from its position as far as the reader needs.
    explicit TXmlPullReader(QIODevice* Device);

    TokenType readNext();
    // The next start element within the current element; false at the
    // current element's end, at the document's end or on an error.
    bool readNextStartElement();
    // Reads to the end of the current element.
    void skipCurrentElement();
    // The text of the current start element up to its end.
    QString readElementText(ReadElementTextBehaviour Behaviour = ErrorOnUnexpectedElement);

    TokenType tokenType() const { return FToken; }
    QStringView name() const { return FName; }
    const Attributes& attributes() const { return FAttributes; }
    QStringView text() const { return FText; }
    bool hasError() const { return !FError.isEmpty(); }
    const QString& errorString() const { return FError; }
    qint64 lineNumber() const;
    qint64 columnNumber() const;
    bool atEnd() const { return FToken == EndDocument || FToken == Invalid; }

private:
    bool More();
    bool Need(qsizetype Index);
    void RaiseError(const QString& Message);
    bool ReadTag();
    bool ReadText();
    bool ReadEndTag();
    bool SkipMarkup();
    bool Decode(qsizetype From, qsizetype To, QString& Out, bool Attribute);
    bool DecodeText(qsizetype From, qsizetype To, QString& Out, bool Attribute);
    bool ReadName(QString& Out);

    QByteArray FBuf;
    qsizetype FPos = 0;
    QIODevice* FDevice = nullptr;
    TokenType FToken = NoToken;
    QString FName;
    QString FText;
    Attributes FAttributes;
    std::vector<QString> FStack;
    bool FPendingEnd = false;
    bool FSeenRoot = false;
    QString FError;
    qsizetype FErrorPos = 0;
    QByteArray FScratch;        // decoded bytes, reused
    QByteArray FRememberedRaw;  // the last long text as it stands
    QString FRememberedText;    // and as it reads
};
