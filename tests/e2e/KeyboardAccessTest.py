#!/usr/bin/python3
"""The real nimbra program as a keyboard user and a screen reader meet it, through AT-SPI.

Run inside an X server with a session bus (see RunEndToEnd.sh, which takes this script
as its second argument). Every step is a key press the X server delivers (the registry's
synthesized keys), except where a screen reader itself acts (a menu item's action); each step
checks where the focus is, as a screen reader would read it.
"""

import os
import sys
import time

import pyatspi

from accessible import find, nodes, row_count, wait_for
from session import Session

TAB, RETURN, ESCAPE, SPACE = 0xFF09, 0xFF0D, 0xFF1B, 0x20
UP, DOWN, HOME, END, MENU, F10 = 0xFF52, 0xFF54, 0xFF50, 0xFF57, 0xFF67, 0xFFC7
SHIFT = 1 << pyatspi.MODIFIER_SHIFT


def key(keysym, shift=False):
    registry = pyatspi.Registry
    if shift:
        registry.generateKeyboardEvent(SHIFT, None, pyatspi.KEY_LOCKMODIFIERS)
    registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)
    if shift:
        registry.generateKeyboardEvent(SHIFT, None, pyatspi.KEY_UNLOCKMODIFIERS)
    time.sleep(0.25)


def focused(app):
    """The objects of `app` that claim the focus, as (role, name)."""
    found = []
    for node in nodes(app):
        try:
            if node.getState().contains(pyatspi.STATE_FOCUSED):
                found.append((node.getRoleName(), node.name))
        except Exception:
            continue
    return found


LIST = ("tree", "Images to convert")


def focus_is(app, role, name):
    """Whether `name` alone has the focus; a list has it with its current cell, the cell that
    names the selected image (`name` may then be that cell's name)."""
    now = focused(app)
    if (role, name) == LIST or (role == "table cell" and LIST in now):
        cells = [cell for cell in now if cell != LIST]
        return LIST in now and len(cells) <= 1 and all(r == "table cell" for r, _ in cells) \
            and (role != "table cell" or cells == [(role, name)])
    return now == [(role, name)]


def wait_focus(app, role, name):
    wait_for(f"the focus on {role} {name!r}", lambda: focus_is(app, role, name), timeout=10)


def tab_to(app, role, name, backwards=False):
    """Presses Tab (or Shift+Tab) until `name` has the focus, at most 40 times."""
    for _ in range(40):
        if focus_is(app, role, name):
            return
        key(TAB, shift=backwards)
    raise AssertionError(f"Tab never reaches {role} {name!r}; the focus is on {focused(app)}")


def open_menu(app, keysym, shift=False):
    """Opens a menu by a key; returns the menu (a popup menu of the application)."""
    key(keysym, shift)
    return wait_for("a menu", lambda: next(
        (n for n in nodes(app) if n.getRoleName() == "popup menu"
         and n.getState().contains(pyatspi.STATE_SHOWING)), None), timeout=10)


def menu_items(menu):
    return [item.name for item in menu if item.getRoleName() == "menu item"]


def menu_gone(app):
    return not any(n.getRoleName() == "popup menu" for n in nodes(app))


def check_list_menu(app, table):
    """The list menu by keyboard and by a screen reader's action."""
    # A row selected by the keyboard; the Menu key opens the menu, which takes the focus.
    tab_to(app, *LIST)
    key(DOWN)
    wait_focus(app, "table cell", "page1.png")
    key(DOWN)
    wait_focus(app, "table cell", "page2.png")
    menu = open_menu(app, MENU)
    assert menu.name == "Image list menu", menu.name
    assert menu_items(menu) == ["Move up", "Move down", "Remove this image", "Remove all images",
                                "Image information…"], menu_items(menu)
    for item in menu:
        assert item.queryAction().getName(0) == "Press", item.queryAction().getName(0)
    key(DOWN)
    wait_focus(app, "menu item", "Move up")
    key(UP)
    wait_focus(app, "menu item", "Image information…")
    key(HOME)
    wait_focus(app, "menu item", "Move up")
    key(END)
    wait_focus(app, "menu item", "Image information…")
    key(ord("r"))
    wait_focus(app, "menu item", "Remove this image")
    # Escape closes it and gives the focus back to the list.
    key(ESCAPE)
    wait_for("the menu closed", lambda: menu_gone(app), timeout=10)
    wait_focus(app, "table cell", "page2.png")
    assert row_count(table) == 3

    # Shift+F10 opens it too; Enter chooses the highlighted item and opens its dialog.
    open_menu(app, F10, shift=True)
    key(END)
    wait_focus(app, "menu item", "Image information…")
    key(RETURN)
    info = wait_for("the image information dialog",
                    lambda: find(app, "dialog", "Image information"), timeout=10)
    wait_for("the dialog active", lambda: info.getState().contains(pyatspi.STATE_ACTIVE))
    # Escape leaves a dialog open; its buttons close it from the keyboard.
    key(ESCAPE)
    assert find(app, "dialog", "Image information") is not None, "Escape closed the dialog"
    tab_to(app, "push button", "OK")
    key(RETURN)
    wait_for("the dialog closed", lambda: find(app, "dialog", "Image information") is None)
    wait_focus(app, "table cell", "page2.png")

    # A screen reader chooses an item by its action.
    menu = open_menu(app, MENU)
    remove = next(item for item in menu if item.name == "Remove this image")
    remove.queryAction().doAction(0)
    wait_for("the menu closed", lambda: menu_gone(app), timeout=10)
    wait_for("one row fewer", lambda: row_count(table) == 2)
    wait_focus(app, *LIST)


def check_main_menu(app):
    """The main menu from its button: Return opens it under the button, letters and Space choose."""
    tab_to(app, "push button", "Menu")
    menu = open_menu(app, RETURN)
    assert menu_items(menu) == ["Language…", "Help", "About Nimbra"], menu_items(menu)
    button = find(app, "push button", "Menu").queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    window = next(w for w in app if find(w, "popup menu", menu.name) is not None)
    extents = window.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    assert (extents.x, extents.y) == (button.x, button.y + button.height), (extents, button)
    key(ord("a"))
    wait_focus(app, "menu item", "About Nimbra")
    key(SPACE)
    about = wait_for("the about box", lambda: find(app, "dialog", "About Nimbra"), timeout=10)
    wait_for("the about box active", lambda: about.getState().contains(pyatspi.STATE_ACTIVE))
    tab_to(app, "push button", "Close")
    key(RETURN)
    wait_for("the about box closed", lambda: find(app, "dialog", "About Nimbra") is None)
    wait_focus(app, "push button", "Menu")

    tab_to(app, "push button", "Menu")
    open_menu(app, SPACE)
    key(ord("l"))
    wait_focus(app, "menu item", "Language…")
    key(RETURN)
    language = wait_for("the language dialog", lambda: find(app, "dialog", "Language"))
    wait_for("the language dialog active",
             lambda: language.getState().contains(pyatspi.STATE_ACTIVE))
    tab_to(app, "push button", "Cancel")
    key(RETURN)
    wait_for("the language dialog closed", lambda: find(app, "dialog", "Language") is None)
    wait_focus(app, "push button", "Menu")


def main():
    nimbra = os.path.abspath(sys.argv[1])
    with Session(nimbra, "nimbra-keys-") as session:
        images = session.images("scans", [(30, 20), (31, 20), (32, 20)], seed_step=40)
        program = session.start()
        app = session.main_window(program)
        frame = find(app, "frame", "Nimbra")
        wait_for("the main window active", lambda: frame.getState().contains(pyatspi.STATE_ACTIVE))

        # A message box names every part of it, answers Return and gives the keyboard back.
        tab_to(app, "push button", "Convert")
        key(RETURN)
        text = "Please add image files to be converted!"
        box = wait_for("the message box", lambda: next(
            (n for n in nodes(app) if n.getRoleName() in ("alert", "dialog")
             and find(n, "label", text) is not None), None))
        unnamed = [n.getRoleName() for n in nodes(box) if n.getRoleName() == "label" and not n.name]
        assert not unnamed, "an unnamed label in the message box"
        key(RETURN)
        wait_for("the box closed", lambda: find(app, "label", text) is None)
        wait_focus(app, "push button", "Convert")

        # A folder through the folder dialog, by keyboard: its path typed, then Return.
        tab_to(app, "push button", "Add folder…")
        key(RETURN)
        dialog = wait_for("the folder dialog", lambda: find(app, "dialog", "Add folder:"))
        field = wait_for("its focused folder field", lambda: next(
            (n for n in nodes(dialog) if n.getRoleName() == "text"
             and n.getState().contains(pyatspi.STATE_FOCUSED)), None))
        field.queryEditableText().setTextContents(str(images))
        key(RETURN)
        table = find(app, "tree", "Images to convert")
        wait_for("three rows", lambda: row_count(table) == 3)
        wait_for("the main window active again",
                 lambda: frame.getState().contains(pyatspi.STATE_ACTIVE), timeout=10)

        check_list_menu(app, table)
        check_main_menu(app)
    print("keyboard and screen reader end to end: passed")


if __name__ == "__main__":
    main()
