#!/usr/bin/python3
# The AT-SPI half of tests/ui/atspi-check: finds the running game on the accessibility bus,
# toggles "S" by name, starts a match and reads the journal. Exits non-zero with a reason.
import os
import sys
import time

import pyatspi

from atspi_support import find, game_app

cfg_path = sys.argv[1]
DEADLINE = time.monotonic() + 30

def wait_for(what, probe):
    while time.monotonic() < DEADLINE:
        found = probe()
        if found is not None:
            return found
        time.sleep(0.2)
    sys.exit("atspi-check: gave up waiting for " + what)

def named(name, roles):
    return lambda n: n is not None and n.name == name and n.getRoleName() in roles

def do(node, action):
    act = node.queryAction()
    names = [act.getName(i) for i in range(act.nActions)]
    if action not in names:
        sys.exit("atspi-check: %r offers %r, not %r" % (node.name, names, action))
    act.doAction(names.index(action))

def checked(node):
    return node.getState().contains(pyatspi.STATE_CHECKED)

BUTTONS = ("push button", "toggle button", "check box", "radio button")
def showing(node):
    return node is not None and node.getState().contains(pyatspi.STATE_SHOWING)


app = wait_for("the game on the accessibility bus", game_app)
# Without a claimed name the game opens on its name gate: go on without a rating, as a player
# who only wants to play would.
skip = wait_for("the name gate or the menu", lambda: find(
    app, lambda n: n is not None and n.getRoleName() in BUTTONS and showing(n)
    and n.name in ("Играть без рейтинга", "S")))
if skip.name != "S":
    do(skip, "Press")
    print("atspi-check: passed the name gate without a rating")


def size_s_on_screen():
    node = find(app, named("S", BUTTONS))
    return node if showing(node) else None


small = wait_for("the size button S on screen", size_s_on_screen)
large = find(app, named("L", BUTTONS))
if not checked(large) or checked(small):
    sys.exit("atspi-check: the window should offer L first")
do(small, "Toggle")
wait_for("S chosen", lambda: True if checked(small) and not checked(large) else None)


def holds_s():
    text = open(cfg_path).read() if os.path.exists(cfg_path) else ""
    return text if 'size = "S"' in text or 'size="S"' in text else None


# The game's writer thread takes the save a moment after the choice.
if wait_for("the settings file to hold size S", holds_s) is None:
    sys.exit("atspi-check: the settings file does not hold size S")
start = find(app, named("Начать партию", BUTTONS))
do(start, "Press")
# The game screen in the menu's place: the menu's hint under the code field begins like the
# journal's first line.
wait_for("the game screen", lambda: True if not showing(start) else None)
# The journal's first line; the menu's hint under the code field, now hidden, begins alike.
line = wait_for("the journal of a small map", lambda: find(
    app, lambda n: n is not None and n.getRoleName() == "label" and n.name.startswith("Карта ")
    and showing(n)))
if not line.name.endswith("· Малая"):
    sys.exit("atspi-check: the match started on " + line.name)
print("atspi-check: Toggle on \"S\" chose it, saved it, and the match runs on it: " + line.name)
