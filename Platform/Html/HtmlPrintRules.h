#pragma once
// The print rules of a document's own style sheets: "@page" rules (named or
// not), named pages ("page"), paper sizes ("size") and page breaks
// ("page-break-*", and "break-*" other than column breaks). Mail written by
// word processors carries them for its author's printer; where the program
// pages a document on the paper of its options, they are taken out first,
// so that the options and the program's own header and footer decide every
// page. Everything else of the style sheets stays as written.

#include <QString>
#include <QStringView>

// A style sheet (the text of a style element) without its print rules; the
// markup-comment tokens "<!--" and "-->" that wrap many sheets are kept.
QString RemoveCssPrintRules(QStringView Css);

// A list of declarations (a style attribute's value, or the inside of a
// rule) without its print properties; unchanged text when it has none.
QString RemoveDeclarationPrintRules(QStringView Declarations);

// An HTML document whose style elements and style attributes hold no print
// rules. Comments (conditional ones included), scripts and everything else
// are copied unchanged.
QString RemoveHtmlPrintRules(const QString& Html);
