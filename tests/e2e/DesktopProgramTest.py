#!/usr/bin/python3
"""The real nimbra program as a user or a screen reader meets it, driven through AT-SPI.

Run inside an X server with a session bus (see RunDesktopProgramTest.sh). It starts nimbra, adds
a folder of images through the real folder dialog, converts, answers the message, checks the PDF
with qpdf and pdfinfo; then sets the scale in the page settings dialog and an open password in
the security dialog, converts again and checks that the page content is scaled and that the PDF
needs the password; starts a second copy (which must show its notice and end with 0), and closes
the first with its close button (exit code 0).
"""

import os
import pathlib
import struct
import subprocess
import sys
import tempfile
import time
import zlib

import pyatspi

TIMEOUT = 60


def write_png(path, width, height, seed, broken_data=False):
    """A small RGB PNG, written by hand so the test needs nothing but the standard library.

    With `broken_data` its compressed image data is damaged while every chunk checksum is right,
    so that only decoding the data shows it."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    rows = b"".join(
        b"\0" + bytes((x * 40 + seed + y) % 256 for x in range(width * 3)) for y in range(height))
    data = bytearray(zlib.compress(rows))
    if broken_data:
        for i in range(len(data) // 3, len(data) // 3 + 8):
            data[i] ^= 0xA5
    png = (b"\x89PNG\r\n\x1a\n"
           + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
           + chunk(b"IDAT", bytes(data)) + chunk(b"IEND", b""))
    path.write_bytes(png)


def english_user(work):
    """A home with a desktop folder in `work`, and the environment of an English user there."""
    home = work / "home"
    (home / "Desktop").mkdir(parents=True)
    env = dict(os.environ, HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"),
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", LANG="en_US.UTF-8", LC_ALL="")
    env.pop("LANGUAGE", None)
    return home, env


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


def find(root, role, name):
    for node in nodes(root):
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


def add_folder(app, folder):
    """Adds the images of `folder` through the folder dialog."""
    press_in(app, "Add folder…")
    dialog = wait_for("the folder dialog", lambda: find(app, "dialog", "Add folder:"))
    field = wait_for("its folder field", lambda: next(
        (n for n in nodes(dialog) if n.getRoleName() == "text"
         and n.getState().contains(pyatspi.STATE_EDITABLE)), None))
    field.queryEditableText().setTextContents(str(folder))
    press_in(dialog, "Choose")


def row_count(table_node):
    return table_node.queryTable().nRows


def image_width_on_page(pdf, password):
    """The width in points at which the first page draws its image, from its content stream."""
    args = ["qpdf", "--qdf", "--object-streams=disable", "--decrypt"]
    if password:
        args.append(f"--password={password}")
    out = pathlib.Path(tempfile.mkdtemp()) / "qdf.pdf"
    subprocess.run(args + [str(pdf), str(out)], check=True)
    text = out.read_bytes().decode("latin-1")
    for line in text.splitlines():
        parts = line.split()
        # "a b c d e f cm" before the image: a is the drawn width when the image is upright.
        if len(parts) == 7 and parts[-1] == "cm":
            return abs(float(parts[0])) or abs(float(parts[1]))
    raise AssertionError("no image placement in the page content")


def main():
    nimbra = os.path.abspath(sys.argv[1])
    work = pathlib.Path(tempfile.mkdtemp(prefix="nimbra-e2e-"))
    home, env = english_user(work)
    images = work / "scans"
    images.mkdir()
    for i, (w, h) in enumerate([(40, 30), (30, 40), (50, 20)]):
        write_png(images / f"page{i + 1}.png", w, h, i * 50)

    first = subprocess.Popen([nimbra], cwd=work, env=env)
    try:
        app = wait_for("the main window", lambda: next(
            (a for a in apps() if find(a, "push button", "Convert") is not None), None))

        # Every control has a role and a name.
        for role, name in [("push button", "Add images…"), ("push button", "Close"),
                           ("push button", "Minimise"), ("push button", "Menu"),
                           ("text", "Output file name"), ("tree", "Images to convert")]:
            assert find(app, role, name) is not None, f"no {role} named {name!r}"

        add_folder(app, images)

        table = find(app, "tree", "Images to convert")
        wait_for("three rows", lambda: row_count(table) == 3)

        press_in(app, "Convert")
        answer_box("Success!", "OK")

        pdf = home / "Desktop" / "Image.pdf"
        wait_for("the PDF", pdf.exists)
        subprocess.run(["qpdf", "--check", str(pdf)], check=True, stdout=subprocess.DEVNULL)
        info = subprocess.run(["pdfinfo", str(pdf)], check=True, capture_output=True,
                              text=True).stdout
        assert "Pages:           3" in info, info
        plain = work / "plain.pdf"
        plain.write_bytes(pdf.read_bytes())
        # The settings are saved once the message is closed.
        settings = work / "OutPutSet.ini"
        wait_for("the settings file", lambda: "Image.pdf" in settings.read_text(encoding="utf-8"))

        # Half the scale and an open password, through the two dialogs.
        press_in(app, "Page setup…")
        page = wait_for("the page setup dialog", lambda: find(app, "dialog", "Page setup"))
        scale = wait_for("the scale field", lambda: find(page, "text", "Scale in per cent"))
        scale.queryEditableText().setTextContents("50")
        press_in(page, "Save")
        answer_box("Save successfully!", "OK")
        press_in(app, "Security…")
        security = wait_for("the security dialog", lambda: find(app, "dialog", "Security"))
        press_in(security, "Require a password to open the PDF", role="check box")
        for field in ("Open password", "Confirm open password"):
            edit = wait_for(field, lambda: find(security, "password text", field)
                            or find(security, "text", field))
            edit.queryEditableText().setTextContents("s3cret")
        press_in(security, "Save")
        answer_box("Save successfully!", "OK")

        pdf.unlink()
        press_in(app, "Convert")
        answer_box("Success!", "OK")
        wait_for("the protected PDF", pdf.exists)
        locked = subprocess.run(["pdfinfo", str(pdf)], capture_output=True, text=True)
        assert locked.returncode != 0, "the PDF opens without its password"
        subprocess.run(["qpdf", "--check", "--password=s3cret", str(pdf)], check=True,
                       stdout=subprocess.DEVNULL)
        assert image_width_on_page(pdf, "s3cret") < 0.55 * image_width_on_page(
            work / "plain.pdf", ""), "the page content is not scaled"

        # A second copy shows its notice and ends with 0; the first goes on.
        second = subprocess.Popen([nimbra], cwd=work, env=env)
        answer_box("Program has been running.", "No")
        assert second.wait(timeout=TIMEOUT) == 0, "the second copy's exit code"
        assert first.poll() is None, "the first copy ended"
        assert find(app, "push button", "Convert") is not None

        press_in(app, "Close")
        assert first.wait(timeout=TIMEOUT) == 0, "the exit code"
    finally:
        if first.poll() is None:
            first.kill()
    print("desktop program end to end: passed")


if __name__ == "__main__":
    main()
