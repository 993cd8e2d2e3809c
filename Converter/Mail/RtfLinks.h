#pragma once
// The links of an RTF document from outside (a message's RTF body): its
// HYPERLINK fields, read as a reader of the document reads them, and the
// document with each of them leading where every other output's links lead
// (SafeLinkUrl, Platform/Html/HtmlActiveContent.h); its fields, objects and
// template that would fetch something from outside as it opens are left
// with what they show.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

// The target of a field instruction (its text, decoded from RTF) that is a
// HYPERLINK ("HYPERLINK "x" \l "m"" leads to "x#m", one with "\l "m"" alone
// to "#m"; quoted and bare arguments, "\" escaping the next character, the
// switches' own arguments passed over); empty for one without a target.
// Nothing when the instruction is no HYPERLINK. Blanks and control
// characters before the keyword are passed over and any instruction that
// begins with it is taken for one.
std::optional<QString> HyperlinkFieldTarget(QStringView Instruction);

// Whether a field instruction (its text, decoded from RTF) is one whose
// field reaches outside the document or starts a program as the document
// is opened or updated: DDE, DDEAUTO, INCLUDE, INCLUDEPICTURE, INCLUDETEXT,
// IMPORT, LINK, DATABASE, RD. Blanks and control characters before the
// keyword are passed over, letter case is ignored, and any instruction that
// begins with one is taken for one.
bool FieldReachesOutside(QStringView Instruction);

// Rtf (its bytes) with every HYPERLINK field leading where SafeLinkUrl lets
// it: the instruction of one it lets through becomes "HYPERLINK "address""
// as SafeLinkUrl writes it, a jump within the document "HYPERLINK \l
// "name"" (name percent-encoded as in a URI); any other becomes its result,
// the text it shows, without the field: the field's keyword, its
// instructions and the result's keyword are left out. An instruction
// outside a field is written so or left out likewise. An instruction is
// read from its keyword to the end of its group, across nested groups and
// escapes ("\\", "\'hh" in the document's code page, "\uN" and its
// fallback); a field within an instruction gives it its result, as it is
// shown. A field that reaches outside (FieldReachesOutside) becomes its
// result likewise, and so does a linked object (\objautlink, \objlink: its
// keywords, class, data and name go, its result stays); the document's
// template (\*\template) is left out. Fields cut off by the end of the
// document are taken as ending there. Everything else stays byte for byte,
// and what this writes it leaves as it is.
QByteArray RtfWithSafeLinks(const QByteArray& Rtf);
