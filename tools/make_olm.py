#!/usr/bin/env python3
"""Writes synthetic .olm archives in the shape real exports have: a ZIP with
a Categories.xml, Local/ and Accounts/ trees, message folders with one XML
file per message, attachment items without extensions, contact folders with
Contacts.xml and calendar folders with Calendar.xml; every element with
xml:space, numbers in floating-point form, HTML mail with the same document
in both body elements. All content is invented.

    make_olm.py sample OUT.olm [MANIFEST.json]
                                   the demo archive (and what it holds)
    make_olm.py fixtures DIR       the archives (and mail files) the tests read
    make_olm.py recipients OUT.olm MANIFEST.json
                                   senders and recipients that headers must quote,
                                   encode or rewrite, and what each message holds
    make_olm.py bulk OUT.olm N MANIFEST.json [--folders F] [--per-export K] [--seed S]
                 [--contacts C] [--appointments A]
                                   N real-shaped messages in F mail folders (4 by
                                   default; thousands of messages a folder), or
                                   as exports of K messages each repeated under
                                   parents of their own (many small folders),
                                   and a manifest of what each holds (for round
                                   trips and benchmarks); C contacts in an
                                   address book, A appointments in a calendar
    make_olm.py times OUT.olm MANIFEST.json
                                   a message, an appointment and a contact whose
                                   times must name the same moments in any zone

The ZIP writer is our own so that the archives can hold what real exports
hold and common writers refuse: repeated directory entries, names that differ
only in letter case, data descriptors, ZIP64 records, and damaged items.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from olmgen.archives import (write_address_books, write_attachment_fixtures, write_bare_tags, write_bulk,  # noqa: E402
                             write_char_references,
                             write_active_content, write_cards, write_damaged_pictures, write_deep_tables,
                             write_hostile_names, write_recipients, write_rtf_only,
                             write_fixture, write_links, write_long_body, write_missing_picture, write_page_shapes,
                             write_short_messages,
                             write_sample, write_scan_trap, write_times, write_unreadable_fixture)


def fixtures(out):
    os.makedirs(out, exist_ok=True)
    write_fixture(os.path.join(out, "basic.olm"))
    write_fixture(os.path.join(out, "zip64.olm"), zip64=True)
    write_scan_trap(os.path.join(out, "scantrap.olm"))
    write_unreadable_fixture(os.path.join(out, "unreadable.olm"))
    write_attachment_fixtures(out)
    write_sample(os.path.join(out, "real.olm"), os.path.join(out, "real.json"))
    write_page_shapes(os.path.join(out, "shapes.olm"), os.path.join(out, "shapes.json"))
    write_address_books(os.path.join(out, "addressbook.olm"))
    write_hostile_names(os.path.join(out, "hostile.olm"))
    write_cards(os.path.join(out, "cards.olm"))
    write_active_content(os.path.join(out, "active.olm"))
    write_bare_tags(os.path.join(out, "baretags.olm"))
    write_char_references(os.path.join(out, "charrefs.olm"))
    write_links(os.path.join(out, "links.olm"))
    write_long_body(os.path.join(out, "long.olm"))
    write_missing_picture(os.path.join(out, "missingpicture.olm"))
    write_short_messages(os.path.join(out, "renderers.olm"))
    write_damaged_pictures(os.path.join(out, "damagedpictures.olm"))
    write_rtf_only(os.path.join(out, "rtfonly.olm"), out)
    write_deep_tables(os.path.join(out, "deeptables.olm"))
    with open(os.path.join(out, "basic.olm"), "rb") as f:
        data = f.read()
    with open(os.path.join(out, "truncated.olm"), "wb") as f:
        f.write(data[: len(data) // 2])


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="mode", required=True)
    p = sub.add_parser("sample")
    p.add_argument("out")
    p.add_argument("manifest", nargs="?")
    p = sub.add_parser("times")
    p.add_argument("out")
    p.add_argument("manifest")
    p = sub.add_parser("fixtures")
    p.add_argument("dir")
    p = sub.add_parser("recipients")
    p.add_argument("out")
    p.add_argument("manifest")
    p = sub.add_parser("bulk")
    p.add_argument("out")
    p.add_argument("count", type=int)
    p.add_argument("manifest")
    p.add_argument("--folders", type=int, default=4)
    p.add_argument("--per-export", type=int, default=0)
    p.add_argument("--seed", type=int, default=20261214)
    p.add_argument("--contacts", type=int, default=0)
    p.add_argument("--appointments", type=int, default=0)
    args = parser.parse_args(argv[1:])
    if args.mode == "sample":
        write_sample(args.out, args.manifest)
    elif args.mode == "times":
        write_times(args.out, args.manifest)
    elif args.mode == "fixtures":
        fixtures(args.dir)
    elif args.mode == "recipients":
        write_recipients(args.out, args.manifest)
    else:
        write_bulk(args.out, args.count, args.manifest, args.folders, args.seed, args.contacts, args.appointments,
                   per_export=args.per_export)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
