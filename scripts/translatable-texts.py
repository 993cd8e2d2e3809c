#!/usr/bin/env python3
"""Prints, one a line and escaped as C string contents, the texts of the
program's C++ sources that are shown through Translate() or TranslateMsg()
and the texts marked N_("...") to be translated where they are shown.

A literal counts when it is the argument's own text: written as
QStringLiteral/QLatin1String/QString::fromLatin1/fromUtf8/N_("...") at the
argument's top level, alone or through ?: and concatenations
(Translate(M ? QStringLiteral("cm") : QStringLiteral("inch"))). Literals
inside another call (Translate(Node->GetValues(QStringLiteral("name")))) are
keys and names, not texts.
    translatable-texts.py FOLDER...
"""
import pathlib
import re
import sys

STRING = r'"((?:[^"\\]|\\.)*)"'
LITERAL = re.compile(r'(?:QStringLiteral|QLatin1String|QString::fromLatin1|QString::fromUtf8|N_)\(\s*' + STRING + r'\s*\)')
CALL = re.compile(r'\b(?:Translate|TranslateMsg)\(')
MARK = re.compile(r'\bN_\(\s*' + STRING + r'\s*\)')
QUOTED = re.compile(r'"(?:[^"\\]|\\.)*"|\'(?:[^\'\\]|\\.)*\'')


def argument(text, start):
    """The argument of the call whose parenthesis opened just before start."""
    depth, i = 0, start
    while i < len(text):
        quoted = QUOTED.match(text, i)
        if quoted:
            i = quoted.end()
            continue
        if text[i] == '(':
            depth += 1
        elif text[i] == ')':
            if depth == 0:
                return text[start:i]
            depth -= 1
        i += 1
    return text[start:]


def own_texts(arg):
    """The literals of an argument outside any nested call."""
    out, depth, i = [], 0, 0
    while i < len(arg):
        literal = LITERAL.match(arg, i) if depth == 0 else None
        if literal and (i == 0 or not (arg[i - 1].isalnum() or arg[i - 1] in '_:')):
            out.append(literal.group(1))
            i = literal.end()
            continue
        quoted = QUOTED.match(arg, i)
        if quoted:
            i = quoted.end()
            continue
        if arg[i] == '(':
            depth += 1
        elif arg[i] == ')':
            depth -= 1
        i += 1
    return out


def texts(folders):
    found = set()
    for folder in folders:
        for path in sorted(pathlib.Path(folder).rglob('*')):
            if path.suffix not in ('.cpp', '.h'):
                continue
            text = path.read_text(encoding='utf-8')
            for call in CALL.finditer(text):
                found.update(own_texts(argument(text, call.end())))
            found.update(MARK.findall(text))
    return sorted(t for t in found if t)


if __name__ == '__main__':
    for t in texts(sys.argv[1:]):
        print(t)
