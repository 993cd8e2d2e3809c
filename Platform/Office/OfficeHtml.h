#pragma once
// HTML as the office program may read it: self-contained and inert. Every
// picture the document shows is carried inside it (a "data:" address made
// from the bytes the caller finds for the reference); everything else that
// could make the office program read a file or the network is taken out:
// style sheets, scripts, frames, objects, media, meta elements, any other
// address in attributes or styles, link targets relative to the document
// (the office program would read them beside the file it is given, in our
// private temporary folder). Form controls become the text they show (the
// office program would make controls of them, ActiveX in a DOCX), and
// template elements go with their content, as a browser shows them.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// The bytes of a picture reference as the document wrote it ("attach://3",
// "images/a.png"); false when there is none.
using TOfficePictureLookup = std::function<bool(const QString& Reference, QByteArray& Data)>;

// "image/gif", "image/png" or "image/jpeg" by the bytes' signature; empty
// for anything else.
QString OfficePictureType(const QByteArray& Data);

// A picture of a document given to the office program: its reference as
// the document wrote it, and its name there, made from the bytes carried
// (the same bytes, the same name), by which the office program's answer
// knows it. LeftOut tells why it is not in the document, empty when it is.
struct TOfficePicture {
    QString Reference;
    QString Name;
    QString LeftOut;
};

// Html rewritten as above, declaring UTF-8 (the caller writes it as UTF-8).
// Every picture our decoders read is carried: GIF, PNG and JPEG as their
// own bytes, other kinds (a drawing made inert first: it loads nothing) and
// a PNG whose checksums fail (the office program may read nothing of it)
// as a PNG of what our decoders read. A picture they can't read (cut short,
// damaged: the office program fails on some such documents) or of no bytes
// is left out; so are references the lookup does not find. With Met, every
// picture the lookup finds is added to it, once a reference, left out or
// named by the bytes carried.
QString SelfContainedHtml(const QString& Html, const TOfficePictureLookup& Pictures,
                          QList<TOfficePicture>* Met = nullptr);

// Html with the pictures its elements show (the sources of img and input
// elements, background attributes, and "cid:" pictures of url() values in
// style attributes and elements) carried inside as "data:" addresses of the
// bytes the caller finds; everything else as it was. References the lookup
// does not find stay as they are.
QString HtmlWithPicturesInside(const QString& Html, const TOfficePictureLookup& Pictures);

// Why the office program left the picture of that name out of a document
// it wrote, as TOfficePicture::LeftOut says it; empty when it did not.
struct TOfficeLeftOut;
QString OfficeLeftOutReason(const TOfficeLeftOut& LeftOut, const QString& Name);

// Writes SelfContainedHtml of Html to a new file in the private temporary
// folder and converts it with the office session; the file is removed
// afterwards. See TOfficeSession::Convert. The file holds its links'
// targets as placeholders the office program keeps as they are; the
// document gets the targets themselves. The pictures left out of the
// document, by our decoders or by the office program, are answered.
struct TOfficePaper;
enum class TOfficeFormat;
QList<TOfficePicture> ConvertHtmlThroughOffice(const QString& Html, const TOfficePictureLookup& Pictures,
                                               const QString& Dest, TOfficeFormat Format, const TOfficePaper* Paper);

// Pictures from files inside Folder and its subfolders, named by relative
// references ("a.png", "img/b.gif", "file:img/c.jpg"); nothing outside the
// folder, no web address. Files above 64 MiB are not read.
TOfficePictureLookup FolderPictures(const QString& Folder);

// The name under which an open TOutputFile is being written, for writers
// that open the file by its name.
class TOutputFile;
QString OutputTempName(const TOutputFile& Out);
