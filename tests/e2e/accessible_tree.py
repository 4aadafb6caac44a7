#!/usr/bin/python3
"""Walks the accessibility tree of a running Qt window over AT-SPI, as a screen reader does, and
checks each control of the shared table (control|name|role) is there with that name and role,
and that no box or button is left without a name.
    accessible_tree.py TABLE APPLICATION_NAME"""
import sys
import time

import pyatspi

table_path, application = sys.argv[1], sys.argv[2]
rows = []
for line in open(table_path, encoding="utf-8"):
    line = line.rstrip("\n")
    if line and not line.startswith("#"):
        rows.append(line.split("|"))

# AT-SPI's role names for the table's roles. Qt shows a group box as a panel; a group is told
# from any other panel by the boxes it holds.
roles = {"text": {"text", "entry"}, "push button": {"push button", "button"}, "group": {"grouping", "panel"}}
named_roles = roles["text"] | roles["push button"] | {"grouping"}


def window():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name.lower() == application.lower():
            for child in app:
                if child is not None and child.getRoleName() == "frame":
                    return child
    return None


deadline = time.monotonic() + 30
found = window()
while found is None and time.monotonic() < deadline:
    time.sleep(0.2)
    found = window()
if found is None:
    sys.exit(f"accessibility: no window of {application} on the accessibility bus after 30 s")


def walk(node, depth=0):
    """(name, role, depth, whether a text box lies inside) of the node and all below it."""
    below = [entry for child in node if child is not None for entry in walk(child, depth + 1)]
    holds_text = any(role in roles["text"] for _, role, _, _ in below)
    return [(node.name.strip(), node.getRoleName(), depth, holds_text)] + below


# The tree may still be filling in just after the window shows: read it until it holds the table.
problems = []
while True:
    seen = walk(found)
    problems = []
    for control, name, role in rows:
        matches = [s for s in seen if s[0] == name and s[1] in roles[role] and (role != "group" or s[3])]
        if len(matches) != 1:
            problems.append(f"{control}: {len(matches)} controls named '{name}' with the role {role}")
    for name, role, _, _ in seen:
        if role in named_roles and not name:
            problems.append(f"a control with the role {role} has no name")
    if not problems or time.monotonic() > deadline:
        break
    time.sleep(0.2)
if problems:
    tree = "\n".join(f"  {'  ' * d}{r} '{n}'" for n, r, d, _ in seen)
    sys.exit("accessibility:\n  " + "\n  ".join(problems) + "\nthe tree:\n" + tree)
print(f"accessibility: {len(rows)} controls read with their names and roles over AT-SPI")
