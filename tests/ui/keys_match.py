#!/usr/bin/python3
# The AT-SPI half of tests/ui/keys-match: plays the match the settings file set up with key
# presses alone and reads the board only from the accessibility bus. Its strategy is a
# listener's: jump to a cell that can strike (PgDn), select it (Space), feel its six neighbours
# (Q E A D Z C) for a strike the board says is heavier ("удар отсюда: 5 против 3"), strike
# (Space), and when none is left go on to the points (Enter), place one (Space) and fill one
# (Shift+Space), and end the turn (Enter). Prints what a listener heard in one whole turn.
import os
import re
import subprocess
import sys
import time

import pyatspi

from atspi_support import find, game_app
from gi.repository import Atspi

game_pid = int(sys.argv[1])
START = time.monotonic()
DEADLINE = START + 420

BUTTONS = ("push button", "toggle button", "check box", "radio button")
# Each key with the one that undoes its move.
MOVES = [("q", "c"), ("e", "z"), ("a", "d"), ("d", "a"), ("z", "e"), ("c", "q")]


def fail(why):
    shot = os.environ.get("KEYS_MATCH_SHOT")
    if shot:
        subprocess.run(["import", "-window", "root", shot], timeout=20)
    try:
        print("keys-match: the last words heard: %s; the end button: %s; the board: %s" %
              (" | ".join(heard[-4:]), end_button.name, board.description), file=sys.stderr)
        shown = []
        stack = [dialog]
        while stack:
            node = stack.pop()
            if showing(node) and node.name:
                shown.append("%s %r" % (node.getRoleName(), node.name))
            stack.extend(node.getChildAtIndex(i) for i in range(node.childCount))
        print("keys-match: the dialog shows: " + "; ".join(shown), file=sys.stderr)
        focused = find(app, lambda n: n is not None and n.getState().contains(
            pyatspi.STATE_FOCUSED))
        xfocus = subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True,
                                timeout=10).stdout.strip()
        print("keys-match: the X focus is on window %s; the game's: %s" % (xfocus, window),
              file=sys.stderr)
        chain = []
        while focused is not None and len(chain) < 12:
            chain.append("%s %r" % (focused.getRoleName(), focused.name))
            focused = focused.parent
        print("keys-match: the focus is on: " + " < ".join(chain), file=sys.stderr)
    except Exception as e:
        print("keys-match: (could not look: %s)" % e, file=sys.stderr)
    sys.exit("keys-match: %s (after %.0f s)" % (why, time.monotonic() - START))


def note(text):
    print("keys-match: %6.1f s  %s" % (time.monotonic() - START, text), file=sys.stderr,
          flush=True)


def wait_for(what, probe, limit=30.0):
    end = min(DEADLINE, time.monotonic() + limit)
    while time.monotonic() < end:
        try:
            found = probe()
        except Exception:
            found = None
        if found is not None:
            return found
        time.sleep(0.02)
    fail("gave up waiting for " + what)


def wait_for_or_none(probe, limit):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        try:
            found = probe()
        except Exception:
            found = None
        if found is not None:
            return found
        time.sleep(0.02)
    return None


def showing(node):
    return node is not None and node.getState().contains(pyatspi.STATE_SHOWING)


def named(name, roles):
    return lambda n: n is not None and n.name == name and n.getRoleName() in roles


def key(*names):
    subprocess.run(["xdotool", "key", "--clearmodifiers"] + list(names), check=True)


heard = []  # every announcement, in order
board = end_button = dialog = window = None
app = wait_for("the game on the accessibility bus", game_app)
# Every read goes to the game: this client runs no event loop, so a cache would never learn of
# a dialog's new buttons or a label's new words.
app.set_cache_mask(Atspi.Cache.NONE)
def game_window():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(game_pid)],
                           capture_output=True, text=True, timeout=10).stdout.split()
    return found or None


note("the game is on the bus")
window = wait_for("the game's window", game_window)
note("its window: " + " ".join(window))


def focus_window():
    # No window manager: the keyboard goes where the focus is set, not under the pointer.
    subprocess.run(["xdotool", "windowfocus", "--sync", window[-1]], check=True, timeout=10)


focus_window()


def press_named(name):
    node = wait_for(name, lambda: (lambda n: n if showing(n) else None)(
        find(app, named(name, BUTTONS))))
    act = node.queryAction()
    act.doAction([act.getName(i) for i in range(act.nActions)].index("Press"))


gate_or_menu = wait_for("the name gate or the menu", lambda: find(
    app, lambda n: n is not None and n.getRoleName() in BUTTONS and showing(n)
    and n.name in ("Играть без рейтинга", "Начать партию")))
if gate_or_menu.name != "Начать партию":
    press_named("Играть без рейтинга")
press_named("Начать партию")
note("the match starts")

board = wait_for("the board", lambda: (lambda n: n if showing(n) else None)(
    find(app, lambda n: n is not None and n.name == "Игровое поле")))
announcer = wait_for("the announcement label", lambda: find(
    app, lambda n: n is not None and n.name == "Объявление" and n.getRoleName() == "label"))
end_button = wait_for("the end button", lambda: find(
    app, lambda n: n is not None and n.getRoleName() == "push button" and showing(n)
    and n.name in ("Распределить очки", "Завершить ход", "Ускорить", "Партия окончена")))

note("the board, the announcer and the end button are found")
last_said = [""]


def listen():
    announcer.clear_cache()
    text = announcer.description
    if text and text != last_said[0]:
        last_said[0] = text
        heard.append(text)


def describe():
    listen()
    # Fresh from the game every time, not the bus client's cache.
    board.clear_cache()
    return board.description


def after_key(names, before, limit=0.6):
    # The board's description once it changed from `before`; the same text after `limit`
    # seconds means the key did not move it (the map's edge).
    key(*names)
    end = time.monotonic() + limit
    while time.monotonic() < end:
        now = describe()
        if now != before:
            return now
        time.sleep(0.01)
    return before


def phase():
    listen()
    end_button.clear_cache()
    return end_button.name


dialog = wait_for("the dialog sheet", lambda: find(
    app, lambda n: n is not None and n.name == "Диалог"))


def result():
    node = find(dialog, lambda n: n is not None and n.getRoleName() == "label" and showing(n)
                and n.name in ("Победа", "Поражение", "Ничья"))
    return node.name if node else None


def stall_offer():
    # The offer to end a still field: its first button is "Закончить".
    return find(dialog, lambda n: n is not None and n.getRoleName() == "push button"
                and n.name == "Закончить" and showing(n))


ODDS = re.compile(r"удар отсюда: (\d+) против (\d+)")
STRIKER = re.compile(r"^ваша, (\d+) \S+(, выбрана)?; можно ударить по (\d+)")
# How long a key that moved nothing is waited for (the map's edge).
EDGE = 0.15
# How long a key that must change the board is waited for (a busy machine is slow to show it).
SURE = 3.0
TRACE = os.environ.get("KEYS_MATCH_TRACE") == "1"


CARD = re.compile(r"^(\d+) клеток · \d+ костей · игрок$")
card = [None]


def own_cells():
    # The player's card says how many cells it holds ("12 клеток · 30 костей · игрок").
    if card[0] is None:
        card[0] = find(app, lambda n: n is not None and n.getRoleName() == "label"
                       and CARD.match(n.name or "") is not None)
    m = CARD.match(card[0].name or "") if card[0] is not None else None
    return int(m.group(1)) if m else 40


def strike_once():
    # One strike the board calls heavier, from the first striker that has one. A striker is
    # known again by what it and its neighbours say: meeting one a second time, PgDn has been
    # round them all without a strike to make.
    text = describe()
    seen = set()
    for tried in range(own_cells() + 1):
        before = text
        text = after_key(["Next"], text, EDGE)
        if tried > 0 and text == before:
            return False  # PgDn stays: the one striker there is was tried
        m = STRIKER.match(text)
        if TRACE:
            note("PgDn: " + text)
        if not m:
            return False  # no own cell can strike any more
        if not m.group(2):
            text = after_key(["space"], text, SURE)
            if ", выбрана" not in text:
                fail("Space did not select the striker: " + text)
        left = int(m.group(3))  # the neighbours it may strike, as the board says
        felt = [text]
        for go, back in MOVES:
            if left == 0:
                break
            there = after_key([go], text, EDGE)
            felt.append(there)
            if TRACE:
                note("  %s: %s" % (go, there))
            if there == text:
                continue  # the map's edge
            odds = ODDS.search(there)
            if odds:
                left -= 1
                if int(odds.group(1)) > int(odds.group(2)):
                    after = after_key(["space"], there, SURE)
                    if after == there:
                        fail("Space did not strike: " + there)
                    return True
            text = after_key([back], there, SURE)
        signature = tuple(felt)
        if signature in seen:
            return False
        seen.add(signature)
    return False


def spend():
    # One point by Space, a cell filled by Shift+Space, the rest spread by Enter.
    text = describe()
    text = after_key(["Next"], text, EDGE)
    if "можно положить очко" in text:
        text = after_key(["space"], text, SURE)
    text = after_key(["Next"], text, EDGE)
    if "можно положить очко" in text:
        after_key(["shift+space"], text, SURE)
    key("Return")


last_phase = None
turn_log = None
turns = 0
strikes = 0
while True:
    if time.monotonic() > DEADLINE:
        fail("the match did not end in time")
    if result():
        break
    if stall_offer():
        # The offer's first button is "Закончить": Tab reaches it, Space presses it.
        key("Tab")
        key("space")
        wait_for("the result after the stall", lambda: result(), 20)
        break
    p = phase()
    if p != last_phase:
        note("phase: %s; the board: %s" % (p, board.description))
        last_phase = p
    if p == "Распределить очки":
        start_heard = len(heard)
        while strike_once():
            strikes += 1
            note("struck: " + board.description)
            if result():
                break
        if result():
            break
        said = len(heard)

        def moved_on():
            # The spending half, or, with no room left on any own cell, the computer's whole
            # fast turn and the next of ours, told by the label ("Ваш ход · раунд N").
            p = phase()
            if p != "Распределить очки":
                return p
            return "again" if any("Ваш ход" in h for h in heard[said:]) else None

        key("Return")
        now = wait_for("the spending half", moved_on, 10)
        if now != "Завершить ход":
            turns += 1
            continue  # the match ended under the last strike, or the turn went round
        spend()
        turns += 1
        ended = lambda: True if phase() != "Завершить ход" else None
        if wait_for_or_none(ended, 8) is None:
            # Seen twice in many runs with one or two own cells left: the spending half's keys
            # went unanswered. Said aloud in the log, then Enter once more.
            note("the turn did not end; the board: %s; Enter again" % board.description)
            focus_window()
            key("Return")
            wait_for("the turn to end", ended, 10)
        if turn_log is None and turns == 2:
            turn_log = start_heard
        if turns > 300:
            fail("too many turns")
    else:
        time.sleep(0.02)

listen()
outcome = result()
elapsed = time.monotonic() - START
print("keys-match: %s after %d turns and %d strikes by keys alone, in %.1f s" %
      (outcome, turns, strikes, elapsed))
if turn_log is not None:
    # The second turn and the computer's answer to it, as a listener heard them.
    end = next((i for i in range(turn_log + 1, len(heard)) if "Ваш ход" in heard[i]),
               len(heard) - 1)
    print("keys-match: one turn, heard:")
    for line in heard[turn_log:end + 1]:
        print("  " + line)
print("keys-match: the first words: " + (heard[0] if heard else "(none)"))
print("keys-match: the last words: " + (heard[-1] if heard else "(none)"))
