#pragma once
// What a browser runs or loads by itself when it opens a document from
// outside (a message body): scripts, frames, objects, embeds, applets,
// event-handler attributes and "javascript:" addresses; and a document with
// all of that left out, for HTML files the user opens.

#include <QString>
#include <QStringView>

#include <functional>

// script, iframe, frame, frameset, object, embed and applet (names in lower case).
bool IsActiveElement(QStringView Name);
// An attribute whose value a browser runs as a script ("onload", "onclick"...;
// names in lower case).
bool IsEventAttribute(QStringView Name);
// An attribute value, as written, that a browser reads as a "javascript:"
// address: character references decoded, blanks and control characters
// around it and line breaks and tabs inside it dropped, letter case ignored.
bool IsScriptAddress(QStringView Value);
// A link target, as written, that runs something when followed: a
// "javascript:" or "vbscript:" address, or a "data:" address of an HTML,
// XHTML or SVG document. Read as IsScriptAddress reads it, and once more
// with percent-escapes decoded. Every output leaves such a link out and
// keeps its text.
bool IsActiveLinkTarget(QStringView Value);
// A link target, read as IsActiveLinkTarget reads it, that is a "file:"
// address: a place on the disk of whoever opens the document.
bool IsFileLinkTarget(QStringView Value);
// A link target, as written and read as IsScriptAddress reads it, that
// names no scheme ("page.html", "//host/x", "", "?q") or a "file:" path
// that is not absolute: the reader finds it beside the document. A "#name"
// jump within the document is not one.
bool IsRelativeLinkTarget(QStringView Value);

// The one rule for where a link of a document from outside (a message's
// body) may lead, in every output and in the preview: the address to
// follow for a web, mail or file-transfer address ("http:", "https:",
// "mailto:", "ftp:", letter case ignored; "www." stands for "http://www."),
// read as IsScriptAddress reads it. Empty for every other target: any other
// scheme ("file:", "smb:", "javascript:", ...), a share ("\\server\x"), a
// path relative to the document or without a scheme. A click on it would
// open a local file or a network share (sending the user's credentials to
// it on many systems) or run something. The address is the target as a
// browser reads it ("https:host/x" and "http:\\host\x" are "https://host/x"
// and "http://host/x"), in the one form every output writes: ASCII,
// percent-encoded, scheme and host in lower case. Every writer of a link
// takes it from here, so that a link leads to the same place in every
// output.
QString SafeLinkAddress(QStringView Value);
// The same for a target whose character references are decoded already
// (as a laid-out document or the preview has it).
QString SafeLinkUrl(QStringView Target);
// A "#name" jump to a place within the same document.
bool IsInDocumentLink(QStringView Value);
// Html whose links lead only where SafeLinkAddress lets them: the targets
// of a and area elements (href, and xlink:href in SVG) and of forms
// (action, formaction) that are neither safe nor jumps within the document
// are left out of their tags, their text stays; a safe one is written as
// SafeLinkAddress gives it. Other elements' href and xlink:href values lose "file:"
// addresses (a page can't point into its reader's disk). Targets Keep
// answers true for (the caller's own, as written) stay. Everything else is
// copied as written; a changed tag is written again, every attribute in
// double quotes.
QString RemoveUnsafeLinkTargets(const QString& Html, const std::function<bool(const QString& Target)>& Keep = {});

// Html as a browser may open it without running or loading anything of its
// own accord. Left out: script elements with their content; the tags of the
// other active elements (what they hold for browsers without them stays);
// event-handler attributes; attributes whose value is a script address;
// link targets (href, xlink:href, action, formaction) that are active;
// refresh meta elements (they open another page); a tag cut off by the end
// of the text (a browser drops it too, and in a file of several documents it
// would swallow the next one's markup). Style sheets are cleaned the same
// way, for markup inside SVG, where a browser reads them as markup.
//
// Base elements are left out as well, so that references relative to the
// document point beside it. References that relied on a base address
// (href, src and background values, not "#name" ones) become absolute
// against the first base address (http, https, ftp or file), except those
// Keep answers true for (the caller's own references, as written).
//
// Everything else is copied as written; a tag that loses an attribute or
// whose reference became absolute is written again, attributes in double
// quotes.
QString InertHtml(const QString& Html, const std::function<bool(const QString& Reference)>& Keep = {});

// Html with the tags of noscript and noembed elements left out and their
// content kept, read as markup: what a browser without scripts and plugins
// shows. Renderers that read those elements otherwise (the layout engine
// hides noembed, the office program fails on both) show the same.
QString ShowFallbackContent(const QString& Html);
