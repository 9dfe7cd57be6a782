#!/usr/bin/python3
"""The real nimbra as a new Chinese and a new Japanese user meet it on a bare desktop, through
AT-SPI: a home folder without a desktop folder, the interface language from the locale.

For each language it checks that the output folder is the home folder, adds a folder of images
through the folder dialog (whose buttons speak the language),
converts, reads the buttons of the success message (Qt's own "OK" in the language), finds the PDF
in the home folder and checks it with qpdf; then starts a second copy, whose notice shows Qt's
"Yes" and "No" in the language, and closes the first copy.

Run inside an X server with a session bus (see RunEndToEnd.sh).
"""

import os
import pathlib
import subprocess
import sys

import pyatspi

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "support"))
from string_table import read_string_table  # noqa: E402
from accessible import TIMEOUT, apps, find, nodes, press_in, wait_for  # noqa: E402
from session import SOURCE, Session, skin_name  # noqa: E402

# Locale, string table, skin, and Qt's own texts in that language: the message box buttons
# OK, Yes and No, and the folder dialog's Choose.
LANGUAGES = [
    dict(locale="zh_CN.UTF-8", table="strings_zh.txt", skin="cn",
         ok="确定", yes="是(Y)", no="否(N)", choose="选择(C)"),
    dict(locale="ja_JP.UTF-8", table="strings_ja.txt", skin="jp",
         ok="OK", yes="はい(Y)", no="いいえ(N)", choose="選択(C)"),
]


def string_table(name):
    return read_string_table(SOURCE / "resources" / "strings" / name)


def message_box(text):
    """The message box that shows `text`, in any copy of the program."""
    def probe():
        for app in apps():
            for node in nodes(app):
                if node.getRoleName() in ("alert", "dialog") and find(node, "label", text):
                    return node
        return None
    return wait_for(f"message {text!r}", probe)


def button_names(root):
    return sorted(n.name for n in nodes(root) if n.getRoleName() == "push button")


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


def run_language(nimbra, language):
    strings = string_table(language["table"])
    skin = language["skin"]
    # A fresh account: no desktop folder, no user-dirs.dirs.
    with Session(nimbra, "nimbra-first-run-", locale=language["locale"],
                 with_desktop=False) as session:
        home = session.home
        images = session.images("scans", [(40, 30), (30, 40)], seed_step=70)
        convert = skin_name(skin, "btnStart")
        first = session.start()
        app = session.main_window(first, convert=convert)
        path_field = find(app, "text", skin_name(skin, "EditPath"))
        assert path_field is not None, "no output folder field"
        assert text_of(path_field) == f"{home}/", text_of(path_field)

        press_in(app, skin_name(skin, "btnAddFolder"))
        dialog = wait_for("the folder dialog", lambda: find(app, "dialog", strings[215]))
        assert language["choose"] in button_names(dialog), button_names(dialog)
        field = wait_for("its folder field", lambda: next(
            (n for n in nodes(dialog) if n.getRoleName() == "text"
             and n.getState().contains(pyatspi.STATE_EDITABLE)), None))
        field.queryEditableText().setTextContents(str(images))
        press_in(dialog, language["choose"])
        table = find(app, "tree", skin_name(skin, "filelist"))
        wait_for("two rows", lambda: table.queryTable().nRows == 2)

        press_in(app, convert)
        box = message_box(strings[167])
        assert button_names(box) == [language["ok"]], button_names(box)
        press_in(box, language["ok"])
        pdf = home / "Image.pdf"
        wait_for("the PDF in the home folder", pdf.exists)
        subprocess.run(["qpdf", "--check", str(pdf)], check=True, stdout=subprocess.DEVNULL)

        second = session.start()
        box = message_box(strings[156])
        assert button_names(box) == sorted([language["yes"], language["no"]]), button_names(box)
        press_in(box, language["no"])
        assert second.wait(timeout=TIMEOUT) == 0, "the second copy's exit code"

        press_in(app, skin_name(skin, "closebtn"))
        assert first.wait(timeout=TIMEOUT) == 0, "the exit code"
    print(f"first run in {language['locale']}: passed")


def main():
    nimbra = os.path.abspath(sys.argv[1])
    for language in LANGUAGES:
        run_language(nimbra, language)


if __name__ == "__main__":
    main()
