#pragma once
// An XPS package as it is written: a ZIP file of one fixed document whose
// pages, fonts and pictures are added one by one, with the content types
// and relationships readers look for. Fonts are stored obfuscated, named
// by the key that undoes it, as the XPS format asks of embedded fonts.

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class TXpsPackage {
public:
    // Writes FileName: beside it first, renamed onto it by Commit.
    explicit TXpsPackage(const QString& FileName);
    ~TXpsPackage();
    TXpsPackage(const TXpsPackage&) = delete;
    TXpsPackage& operator=(const TXpsPackage&) = delete;

    // False, with the reason in ErrorString, when the file can't be made.
    bool Open();
    // A new part name for the font Font (TrueType bytes), chosen by its
    // content, and the font added under it.
    QByteArray FontName(const QByteArray& Font);
    bool AddFont(const QByteArray& Name, const QByteArray& Font);
    // The part name of a picture (Extension "png" or "jpg"), chosen by its
    // content (the same for the same bytes, from any thread), and the
    // picture added under it.
    static QByteArray ImageName(const QByteArray& Bytes, const QByteArray& Extension);
    bool AddImage(const QByteArray& Name, const QByteArray& Bytes);
    // Adds the next page: Markup is the whole FixedPage element, Width and
    // Height its size (1/96 inch), Resources the parts it draws with.
    bool AddPage(const QByteArray& Markup, double Width, double Height, const QList<QByteArray>& Resources);
    // Writes the document's list of pages and names the file; false (and
    // the target untouched) on any error.
    bool Commit();
    QString ErrorString() const;

    // The key of an obfuscated font part named Name ("{GUID}.odttf" or a
    // path ending so), and Font with its first 32 bytes obfuscated by it (the
    // same operation undoes it). An empty key for a name that holds none.
    static QByteArray FontKey(const QByteArray& Name);
    static QByteArray Obfuscated(const QByteArray& Font, const QByteArray& Key);

private:
    bool Add(const QByteArray& Name, const QByteArray& Data, bool Compress = true);

    struct TImpl;
    std::unique_ptr<TImpl> D;
};
