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
import zlib

SOURCE = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(SOURCE / "tests" / "e2e"))
sys.path.insert(0, str(SOURCE / "tests" / "support"))
import pyatspi  # noqa: E402
from accessible import add_folder, find, press_in, wait_for  # noqa: E402
from session import Session, skin_name  # noqa: E402
from string_table import read_string_table  # noqa: E402

# Per language: the locale, the skin, the string table and Qt's folder dialog button.
LANGUAGES = {
    "en": ("en_US.UTF-8", "en", "strings_en.txt", "Choose"),
    "cn": ("zh_CN.UTF-8", "cn", "strings_zh.txt", "选择(C)"),
    "jp": ("ja_JP.UTF-8", "jp", "strings_ja.txt", "選択(C)"),
}
FOLDER_DIALOG_TITLE = 215  # the string table's "Add folder:"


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
        app = session.main_window(session.start(), convert=skin_name(skin, "btnStart"))
        add_folder(app, images, button=skin_name(skin, "btnAddFolder"),
                   title=strings[FOLDER_DIALOG_TITLE], choose=choose)
        files = find(app, "tree", skin_name(skin, "filelist"))
        wait_for("the row", lambda: files.queryTable().nRows == 1)
        press_in(app, skin_name(skin, "BtnImageSet"))
        title = skin_name(skin, "title", "imageset2.xml")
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
