#!/usr/bin/env python3
"""Prints the accessibility tree of one program's Qt widgets as a JSON list,
as a screen reader sees it through AT-SPI: each widget's role, name, whether
it is showing, and its place on the screen. Pages' own content is left out.

usage: atspi-probe.py PID"""

import json
import sys

import gi

gi.require_version('Atspi', '2.0')
from gi.repository import Atspi  # noqa: E402

# Web content is the pages' business and large: the tree stops there.
PAGE_ROLES = {'document web', 'document frame'}


def describe(node, depth, out):
    try:
        role = node.get_role_name()
        states = node.get_state_set()
        box = node.get_extents(Atspi.CoordType.SCREEN)
        out.append({
            'depth': depth,
            'role': role,
            'name': node.get_name() or '',
            'showing': states.contains(Atspi.StateType.SHOWING),
            'x': box.x, 'y': box.y, 'width': box.width, 'height': box.height,
        })
        if role in PAGE_ROLES or depth > 40:
            return
        for index in range(node.get_child_count()):
            child = node.get_child_at_index(index)
            if child is not None:
                describe(child, depth + 1, out)
    except gi.repository.GLib.Error:
        # A widget that went away while it was read.
        pass


def main():
    pid = int(sys.argv[1])
    desktop = Atspi.get_desktop(0)
    out = []
    for index in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(index)
        if application is not None and application.get_process_id() == pid:
            describe(application, 0, out)
    json.dump(out, sys.stdout)


main()
