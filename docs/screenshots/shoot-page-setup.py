#!/usr/bin/python3
"""Takes the page setup screenshots of the README (imageset-en.png, -cn, -jp) from the running
program, its preview included, which the skin viewer cannot draw:

    tests/e2e/RunEndToEnd.sh build/release/nimbra ../../docs/screenshots/shoot-page-setup.py

For each language a new user starts nimbra, adds a folder of one landscape picture and opens the
page setup dialog; the dialog is cut out of a shot of the X server's screen.
"""

import math
import os
import pathlib
import struct
import subprocess
import sys
import time
import xml.etree.ElementTree as ElementTree
import zlib

SOURCE = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(SOURCE / "tests" / "e2e"))
sys.path.insert(0, str(SOURCE / "tests" / "support"))
import pyatspi  # noqa: E402
from accessible import find, nodes, press_in, wait_for  # noqa: E402
from session import Session  # noqa: E402
from string_table import read_string_table  # noqa: E402

# Per language: the locale, the skin, the string table and Qt's folder dialog button.
LANGUAGES = {
    "en": ("en_US.UTF-8", "en", "strings_en.txt", "Choose"),
    "cn": ("zh_CN.UTF-8", "cn", "strings_zh.txt", "选择(C)"),
    "jp": ("ja_JP.UTF-8", "jp", "strings_ja.txt", "選択(C)"),
}
FOLDER_DIALOG_TITLE = 215  # the string table's "Add folder:"


def skin_text(skin, layout, control):
    """What a screen reader calls the control `control` of `layout` in the skin `skin`."""
    for element in ElementTree.parse(SOURCE / "skin" / skin / layout).iter():
        if element.get("name") == control:
            return element.get("accessiblename") or element.get("text") or element.get("tooltip")
    raise AssertionError(f"no control {control} in {skin}/{layout}")


def write_landscape(path, width, height):
    """A PNG of a sky, a sun and green hills: a picture a reader takes for a photo."""
    def pixel(x, y):
        hill = height * (0.62 + 0.08 * math.sin(x / width * 2 * math.pi + 0.8))
        if y > hill:
            shade = 0.75 + 0.25 * math.sin(x / 9.0)
            return (int(60 * shade), int(150 * shade), int(55 * shade))
        if math.hypot(x - width * 0.72, y - height * 0.22) < height * 0.07:
            return (250, 214, 80)
        sky = y / height
        return (int(90 + 100 * sky), int(150 + 70 * sky), int(230 + 20 * sky))
    rows = b"".join(b"\0" + bytes(c for x in range(width) for c in pixel(x, y))
                    for y in range(height))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data)))
    path.write_bytes(b"\x89PNG\r\n\x1a\n"
                     + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                     + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def shoot(node, target):
    """Cuts `node`'s extents out of a shot of the whole screen into `target`."""
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["import", "-window", "root", "-crop",
                    f"{box.width}x{box.height}+{box.x}+{box.y}", "+repage", str(target)],
                   check=True)


def shoot_language(nimbra, language):
    locale, skin, table, choose = LANGUAGES[language]
    strings = read_string_table(SOURCE / "resources" / "strings" / table)
    with Session(nimbra, "nimbra-shots-", locale=locale) as session:
        images = session.work / "photos"
        images.mkdir()
        write_landscape(images / "hills.png", 480, 320)
        app = session.main_window(session.start(),
                                  convert=skin_text(skin, "Nimbramain.xml", "btnStart"))
        press_in(app, skin_text(skin, "Nimbramain.xml", "btnAddFolder"))
        dialog = wait_for("the folder dialog",
                          lambda: find(app, "dialog", strings[FOLDER_DIALOG_TITLE]))
        field = wait_for("its folder field", lambda: next(
            (n for n in nodes(dialog) if n.getRoleName() == "text"
             and n.getState().contains(pyatspi.STATE_EDITABLE)), None))
        field.queryEditableText().setTextContents(str(images))
        press_in(dialog, choose)
        files = find(app, "tree", skin_text(skin, "Nimbramain.xml", "filelist"))
        wait_for("the row", lambda: files.queryTable().nRows == 1)
        press_in(app, skin_text(skin, "Nimbramain.xml", "BtnImageSet"))
        title = skin_text(skin, "imageset2.xml", "title")
        page = wait_for("the page setup dialog", lambda: find(app, "dialog", title))
        time.sleep(1)  # the preview's picture is decoded off the UI thread
        target = SOURCE / "docs" / "screenshots" / f"imageset-{language}.png"
        shoot(page, target)
        print(f"{target}: written")


def main():
    nimbra = os.path.abspath(sys.argv[1])
    for language in LANGUAGES:
        shoot_language(nimbra, language)


if __name__ == "__main__":
    main()
