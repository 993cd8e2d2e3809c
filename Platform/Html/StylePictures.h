#pragma once
// Pictures a style names by content id: "url(cid:...)" in a style
// attribute's value or a style element's content, quoted or not.

#include <QString>
#include <QStringList>

#include <functional>

// The "cid:" references of the url() values in style text.
QStringList StylePictureReferences(const QString& Css);
// Style text with each such url() value whose reference Address gives an
// address for ("data:...") naming that address, unquoted; the others as
// they were.
QString ReplaceStylePictures(const QString& Css, const std::function<QString(const QString& Reference)>& Address);
