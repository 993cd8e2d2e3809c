#!/usr/bin/env python3
"""Prints, as JSON, what the vobject package reads from a vCard file: for
every card its formatted name, the five name components, the e-mail
addresses, the telephone numbers and the seven address components."""
import json, sys

import vobject


def values(card, name):
    return [c for c in card.contents.get(name, [])]


def main(path):
    with open(path, encoding="utf-8", newline="") as f:
        text = f.read()
    cards = []
    for card in vobject.readComponents(text):
        n = card.contents.get("n", [None])[0]
        name = n.value if n is not None else None
        cards.append({
            "fn": card.fn.value if "fn" in card.contents else "",
            "n": [name.family, name.given, name.additional, name.prefix, name.suffix] if name else [],
            "emails": [e.value for e in values(card, "email")],
            "tels": [t.value for t in values(card, "tel")],
            "adrs": [[a.value.box, a.value.extended, a.value.street, a.value.city, a.value.region,
                      a.value.code, a.value.country] for a in values(card, "adr")],
        })
    json.dump(cards, sys.stdout)


if __name__ == "__main__":
    main(sys.argv[1])
