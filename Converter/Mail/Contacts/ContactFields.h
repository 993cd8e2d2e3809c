#pragma once
// The fields of a contact as the contact outputs show them: texts, dates,
// the notes as plain text and the picture checked as an image.

#include "Common/FormatSettings.h"
#include "Converter/Mail/MailIntf.h"

#include <QByteArray>
#include <QMap>
#include <QString>

// Pictures of a card by the name the card refers to them with.
using TContactImages = QMap<QString, QByteArray>;

// The field as text; Null gives an empty text and the dates (cfBirthday,
// cfAnniversary, given as day counts) their short date.
QString ContactFieldText(IContact& Contact, TContactField Field,
                         const TFormatSettings& Settings = TFormatSettings::Default());
// A date field as a day count; 0 when the contact has none.
TDateTime ContactFieldDate(IContact& Contact, TContactField Field);
// The notes as plain text: the text notes when the contact has them, else
// the notes, read as HTML when they hold markup.
QString ContactNotesText(IContact& Contact);
// The picture's bytes as the contact gives them (bytes, or a text whose
// characters are the bytes); empty when there is none.
QByteArray ContactAvatarBytes(IContact& Contact);
// The picture made safe to show: decoded within size limits, a JPEG kept as
// it is, any other image written as JPEG (transparency on white). Empty when
// there is none or it is no image that can be read.
QByteArray ContactPictureJPEG(const QByteArray& Bytes);
// Text shown in HTML: every character encoded, lines joined by "<br>".
QString ContactTextToHTML(const QString& Text);
// The text's lines, at CR LF, LF or CR; one trailing line end makes no empty line.
QStringList ContactTextLines(const QString& Text);
