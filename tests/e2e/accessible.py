"""Finding and using nimbra's controls through AT-SPI, as a screen reader does.

Every wait gives up after TIMEOUT seconds with an AssertionError that says what it waited for.
"""

import time

import pyatspi

TIMEOUT = 60


def nodes(root, depth=0):
    """Every accessible below `root`, depth first."""
    if root is None or depth > 25:
        return
    yield root
    try:
        children = list(root)
    except Exception:
        return
    for child in children:
        yield from nodes(child, depth + 1)


def wait_for(what, probe, timeout=TIMEOUT):
    """The first true result of `probe` (exceptions count as none), polled every 0.2 s."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            found = probe()
        except Exception:
            found = None
        if found:
            return found
        time.sleep(0.2)
    raise AssertionError(f"timed out waiting for {what}")


def apps(name="nimbra"):
    desktop = pyatspi.Registry.getDesktop(0)
    return [app for app in desktop if app is not None and app.name == name]


def find(root, role, name, walk=nodes):
    """The first accessible of `role` named `name` that `walk` (nodes by default) meets."""
    for node in walk(root):
        try:
            if node.getRoleName() == role and node.name == name:
                return node
        except Exception:
            continue
    return None


def find_in_apps(role, name):
    for app in apps():
        node = find(app, role, name)
        if node is not None:
            return app, node
    return None


def press(button):
    button.queryAction().doAction(0)


def press_in(root, name, role="push button"):
    """Presses the control once it is there and can be pressed (a job may still hold it)."""
    def sensitive():
        node = find(root, role, name)
        return node if node is not None and node.getState().contains(
            pyatspi.STATE_SENSITIVE) else None
    press(wait_for(f"{role} {name!r} sensitive", sensitive))


def answer_box(text, button):
    """Presses `button` in the message box that shows `text`; returns the application."""
    app, _ = wait_for(f"message {text!r}", lambda: find_in_apps("label", text))
    box = wait_for("its box", lambda: next(
        (n for n in nodes(app) if n.getRoleName() in ("alert", "dialog")
         and find(n, "label", text) is not None), None))
    press_in(box, button)
    return app


def add_folder(app, folder, button="Add folder…", title="Add folder:", choose="Choose"):
    """Adds the images of `folder` through the folder dialog; the names of its button, its title
    and its Choose button are those of the interface language."""
    press_in(app, button)
    dialog = wait_for("the folder dialog", lambda: find(app, "dialog", title))
    field = wait_for("its folder field", lambda: next(
        (n for n in nodes(dialog) if n.getRoleName() == "text"
         and n.getState().contains(pyatspi.STATE_EDITABLE)), None))
    field.queryEditableText().setTextContents(str(folder))
    press_in(dialog, choose)


def row_count(table_node):
    return table_node.queryTable().nRows
