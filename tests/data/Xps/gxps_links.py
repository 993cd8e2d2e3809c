#!/usr/bin/python3
"""Prints the links libgxps reads of an XPS document, one a line: page (from
1), target, and the area in points from the top left ("x0 y0 x1 y1").
libgxps resolves every target against the folder of its page, an address
with a scheme too ("http://a/b" is read as "/Documents/1/Pages/http:/a/b"):
the target is printed as it gives it."""

import sys

import gi

gi.require_version("GXPS", "0.1")
from gi.repository import Gio, GXPS  # noqa: E402

document = GXPS.File.new(Gio.File.new_for_path(sys.argv[1])).get_document(0)
for i in range(document.get_n_pages()):
    for link in document.get_page(i).get_links():
        area = link.get_area()
        # 1/96 inch to points.
        box = [v * 0.75 for v in (area.x, area.y, area.x + area.width, area.y + area.height)]
        print(i + 1, link.get_target().get_uri(), " ".join("%.1f" % v for v in box))
