#!/usr/bin/env python3
"""Writes the user guide shipped with the program: one HTML file made from
Markdown pages of docs/, in the order given. It reads the Markdown the
pages use (headings, paragraphs, lists, tables, indented code, `code`,
**bold** and [links](target)); a link to another page of the guide points
at that page's first heading in the file.
    make-guide.py OUTPUT.html PAGE.md...
"""
import html
import pathlib
import re
import sys

STYLE = """body { font-family: sans-serif; max-width: 50em; margin: 2em auto; padding: 0 1em; line-height: 1.45; }
code, pre { font-family: monospace; background: #f3f3f3; }
pre { padding: 0.5em; overflow-x: auto; }
table { border-collapse: collapse; } td, th { border: 1px solid #bbb; padding: 0.2em 0.5em; text-align: left; }
h1 { border-bottom: 2px solid #47bceb; }"""


def anchor(title):
    return re.sub(r'[^a-z0-9]+', '-', title.lower()).strip('-')


def inline(text, pages):
    out = []
    for i, part in enumerate(re.split(r'(`[^`]*`)', text)):
        if i % 2:
            out.append('<code>' + html.escape(part[1:-1]) + '</code>')
            continue
        part = html.escape(part, quote=False)
        part = re.sub(r'\*\*(.+?)\*\*', r'<strong>\1</strong>', part)

        def link(m):
            target = m.group(2)
            name = pathlib.Path(target).name
            if name in pages:
                target = '#' + pages[name]
            return '<a href="%s">%s</a>' % (html.escape(target), m.group(1))
        out.append(re.sub(r'\[([^\]]+)\]\(([^)\s]+)\)', link, part))
    return ''.join(out)


def convert(text, pages):
    out, para, items, table, code = [], [], None, [], []

    def flush():
        nonlocal items
        if para:
            out.append('<p>' + inline(' '.join(para), pages) + '</p>')
            para.clear()
        if items is not None:
            tag, entries = items
            out.append('<%s>%s</%s>' % (tag, ''.join('<li>' + inline(e, pages) + '</li>' for e in entries), tag))
            items = None
        if table:
            rows = [[c.strip() for c in r.strip().strip('|').split('|')] for r in table if not re.match(r'^\|[-| :]+\|$', r.strip())]
            head, body = rows[0], rows[1:]
            out.append('<table><tr>' + ''.join('<th>' + inline(c, pages) + '</th>' for c in head) + '</tr>' +
                       ''.join('<tr>' + ''.join('<td>' + inline(c, pages) + '</td>' for c in r) + '</tr>' for r in body) +
                       '</table>')
            table.clear()
        if code:
            while code and not code[-1].strip():
                code.pop()
            out.append('<pre>' + html.escape('\n'.join(code)) + '</pre>')
            code.clear()

    for line in text.splitlines():
        if code and (line.startswith('    ') or not line.strip()):
            code.append(line[4:])
            continue
        if line.startswith('    ') and not para and items is None and not table:
            flush()
            code.append(line[4:])
            continue
        heading = re.match(r'^(#{1,6})\s+(.*)$', line)
        bullet = re.match(r'^(\s*)(-|\d+\.)\s+(.*)$', line)
        if heading:
            flush()
            level, title = len(heading.group(1)), heading.group(2).strip()
            out.append('<h%d id="%s">%s</h%d>' % (level, anchor(title), inline(title, pages), level))
        elif not line.strip():
            flush()
        elif line.lstrip().startswith('|'):
            if para or items is not None:
                flush()
            table.append(line)
        elif bullet and not bullet.group(1):
            tag = 'ul' if bullet.group(2) == '-' else 'ol'
            if para or (items is not None and items[0] != tag):
                flush()
            if items is None:
                items = (tag, [])
            items[1].append(bullet.group(3))
        elif items is not None:
            items[1][-1] += ' ' + line.strip()
        else:
            para.append(line.strip())
    flush()
    return '\n'.join(out)


def main(output, sources):
    texts = [pathlib.Path(s).read_text(encoding='utf-8') for s in sources]
    pages = {}
    for source, text in zip(sources, texts):
        first = re.search(r'^#\s+(.*)$', text, re.M)
        if first:
            pages[pathlib.Path(source).name] = anchor(first.group(1).strip())
    title = re.search(r'^#\s+(.*)$', texts[0], re.M).group(1).strip()
    body = '\n'.join(convert(text, pages) for text in texts)
    page = ('<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n<title>%s</title>\n'
            '<style>\n%s\n</style>\n</head>\n<body>\n%s\n</body>\n</html>\n') % (html.escape(title), STYLE, body)
    target = pathlib.Path(output)
    target.parent.mkdir(parents=True, exist_ok=True)
    temporary = target.with_name(target.name + '.tmp')
    temporary.write_text(page, encoding='utf-8')
    temporary.replace(target)


if __name__ == '__main__':
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2:])
