#!/usr/bin/python3
"""The real nimbra program as a screen reader meets it, through AT-SPI.

Run inside an X server with a session bus (see RunEndToEnd.sh, which takes this script
as its second argument). Keys are real X key events (the registry's synthesized keys); actions
are a screen reader's own. It sorts the image list by a column header through the header's action
and by keyboard, reads every combo box's name, checks what each dialog gives the focus first and
what it lists as focusable, and opens Help on a desktop with no program for the help document,
through the real menu by keyboard.
"""

import os
import sys

import pyatspi

from accessible import find, nodes, wait_for
from KeyboardAccessTest import (ESCAPE, LIST, RETURN, SPACE, TAB, key, open_menu, tab_to,
                                wait_focus)
from session import Session, add_images

RIGHT = 0xFF53


def names_in_order(table):
    """The file names of the list, top to bottom."""
    cells = table.queryTable()
    return [cells.getAccessibleAt(row, 1).name for row in range(cells.nRows)]


def heading(table, name):
    return next(n for n in table if n.getRoleName() == "table column header" and n.name == name
                and n.queryAction().nActions > 0)


def sorts_by_the_headers(app, table):
    """A header's action and the keyboard in the header sort as a click does."""
    height = heading(table, "Height")
    assert height.queryAction().getName(0) == "Press", height.queryAction().getName(0)
    height.queryAction().doAction(0)
    wait_for("sorted by height", lambda: names_in_order(table)
             == ["page3.png", "page1.png", "page2.png"], timeout=10)
    height.queryAction().doAction(0)
    wait_for("sorted by height, descending", lambda: names_in_order(table)
             == ["page2.png", "page1.png", "page3.png"], timeout=10)

    # Shift+Tab from the rows reaches the headings; Right moves along them, Space and Return sort.
    tab_to(app, *LIST)
    key(TAB, shift=True)
    wait_focus(app, "table column header", "File name")
    key(RIGHT)
    wait_focus(app, "table column header", "Height")
    key(RIGHT)
    wait_focus(app, "table column header", "Width")
    key(SPACE)
    wait_for("sorted by width", lambda: names_in_order(table)
             == ["page2.png", "page1.png", "page3.png"], timeout=10)
    key(RETURN)
    wait_for("sorted by width, descending", lambda: names_in_order(table)
             == ["page3.png", "page1.png", "page2.png"], timeout=10)
    key(TAB)
    wait_focus(app, *LIST)


def combo_names(root):
    """The names of the combo boxes below `root`; each must name what it chooses, not one of
    its items."""
    names = []
    for combo in (n for n in nodes(root) if n.getRoleName() == "combo box"):
        items = [item.name for item in nodes(combo) if item.getRoleName() == "list item"]
        assert combo.name and combo.name not in items, f"combo box named {combo.name!r}"
        names.append(combo.name)
    return names


def hidden_but_focusable(root):
    """Controls that are not shown but say they can take the focus (a combo box's closed list
    is its own affair)."""
    found = []
    for node in nodes(root):
        try:
            state = node.getState()
            in_combo = node.parent is not None and node.parent.getRoleName() == "combo box"
            if (state.contains(pyatspi.STATE_FOCUSABLE) and not state.contains(pyatspi.STATE_VISIBLE)
                    and not in_combo and node.getRoleName() not in ("list item",)):
                found.append((node.getRoleName(), node.name))
        except Exception:
            continue
    return found


def open_dialog_by_button(app, button, title):
    tab_to(app, "push button", button)
    key(RETURN)
    dialog = wait_for(title, lambda: find(app, "dialog", title))
    wait_for(f"{title} active", lambda: dialog.getState().contains(pyatspi.STATE_ACTIVE))
    return dialog


def open_dialog_by_menu(app, letter, title):
    tab_to(app, "push button", "Menu")
    open_menu(app, RETURN)
    key(ord(letter))
    key(RETURN)
    dialog = wait_for(title, lambda: find(app, "dialog", title))
    wait_for(f"{title} active", lambda: dialog.getState().contains(pyatspi.STATE_ACTIVE))
    return dialog


def close_dialog(app, dialog_title, button):
    tab_to(app, "push button", button)
    key(RETURN)
    wait_for(f"{dialog_title} closed", lambda: find(app, "dialog", dialog_title) is None)


def names_every_combo_and_focuses_the_first_field(app):
    assert combo_names(app) == ["Save to"], combo_names(app)
    assert not hidden_but_focusable(app), hidden_but_focusable(app)

    page = open_dialog_by_button(app, "Page setup…", "Page setup")
    wait_focus(app, "combo box", "Paper size")
    names = combo_names(page)
    assert names[:3] == ["Paper size", "Page orientation", "Rotation"], names
    for combo in (n for n in nodes(page) if n.getRoleName() == "combo box"):
        assert [c.name for c in combo] == [combo.name], "the combo box's list is not named"
    assert not hidden_but_focusable(page), hidden_but_focusable(page)
    # Its list opened and shut again: the combo box alone has the focus, no item of it.
    key(SPACE)
    wait_for("the list open", lambda: any(
        n.getRoleName() == "list item" and n.getState().contains(pyatspi.STATE_FOCUSED)
        for n in nodes(app)), timeout=10)
    key(ESCAPE)
    wait_focus(app, "combo box", "Paper size")
    close_dialog(app, "Page setup", "Cancel")

    language = open_dialog_by_menu(app, "l", "Language")
    wait_focus(app, "combo box", "Interface language")
    assert combo_names(language) == ["Interface language"], combo_names(language)
    close_dialog(app, "Language", "Cancel")

    about = open_dialog_by_menu(app, "a", "About Nimbra")
    wait_focus(app, "text", "About Nimbra")
    bars = [n.name for n in nodes(about) if n.getRoleName() == "scroll bar"]
    assert bars and all(bars), f"unnamed scroll bars in the about box: {bars}"
    close_dialog(app, "About Nimbra", "Close")


def help_without_a_handler_names_the_document(app):
    tab_to(app, "push button", "Menu")
    open_menu(app, RETURN)
    key(ord("h"))
    wait_focus(app, "menu item", "Help")
    key(RETURN)
    notice = "No program on this computer opens the help document."
    label = wait_for("the help notice", lambda: next(
        (n for n in nodes(app) if n.getRoleName() == "label" and n.name.startswith(notice)), None))
    assert "Nimbra_En.doc" in label.name, label.name
    key(RETURN)
    wait_for("the notice closed", lambda: not any(
        n.getRoleName() == "label" and n.name.startswith(notice) for n in nodes(app)))
    wait_focus(app, "push button", "Menu")


def main():
    nimbra = os.path.abspath(sys.argv[1])
    with Session(nimbra, "nimbra-reader-") as session:
        # A desktop without a single application: nothing opens the help document or a web page.
        empty = session.work / "no-applications"
        empty.mkdir()
        session.env.update(XDG_DATA_HOME=str(session.home / ".local" / "share"),
                           XDG_DATA_DIRS=str(empty))
        images = session.images("scans", [(40, 30), (30, 40), (50, 20)])
        program = session.start()
        app = session.main_window(program)
        frame = find(app, "frame", "Nimbra")
        wait_for("the main window active", lambda: frame.getState().contains(pyatspi.STATE_ACTIVE))
        table = add_images(app, images, 3)
        wait_for("the main window active again",
                 lambda: frame.getState().contains(pyatspi.STATE_ACTIVE), timeout=10)

        sorts_by_the_headers(app, table)
        names_every_combo_and_focuses_the_first_field(app)
        help_without_a_handler_names_the_document(app)
    print("screen reader end to end: passed")


if __name__ == "__main__":
    main()
