#!/usr/bin/python3
"""The page preview and the page sizes as a user or a screen reader meets them, through AT-SPI.

Run inside an X server with a session bus (see RunEndToEnd.sh). It starts nimbra, adds
a wide and a tall image, selects each row and hears the preview describe it, opens the page
settings dialog, chooses US Letter and "Follow each image" and hears the dialog's preview follow
before anything is saved, saves, converts, and checks each page's MediaBox and where its image
is drawn with qpdf and pdfinfo.
"""

import os
import subprocess
import sys
import time

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from accessible import TIMEOUT, answer_box, find, nodes, press_in, wait_for  # noqa: E402
from session import Session, add_images  # noqa: E402

KEY_DOWN = 0xFF54
KEY_HOME = 0xFF50
KEY_RETURN = 0xFF0D


def preview_in(root):
    """The page preview below `root`, whatever role the toolkit gives it."""
    return next((n for n in nodes(root) if n.name == "Page preview"), None)


def description(node):
    try:
        return node.description
    except Exception:
        return ""


def hear(root, expected):
    """Waits until the preview below `root` describes `expected`."""
    return wait_for(f"the preview to say {expected!r}",
                    lambda: expected in description(preview_in(root)))


def choose(combo, steps):
    """Picks the item `steps` below the first of a combo box: its list is opened through its
    accessible action, and the keyboard (which the open list holds) moves and takes the item."""
    action = combo.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    action.doAction(names.index("ShowMenu") if "ShowMenu" in names else 0)
    wait_for("the open list", lambda: combo.getState().contains(pyatspi.STATE_EXPANDED)
             or any(n.getRoleName() in ("list", "menu") and n.getState().contains(
                 pyatspi.STATE_SHOWING) for n in nodes(combo)), timeout=10)
    for key in [KEY_HOME] + [KEY_DOWN] * steps + [KEY_RETURN]:
        pyatspi.Registry.generateKeyboardEvent(key, None, pyatspi.KEY_SYM)
        time.sleep(0.05)


def combo(root, name, position):
    """The combo box named `name` below `root`; a toolkit that names a combo box by its current
    item instead is met by the combo's place among the combo boxes of `root`."""
    named = find(root, "combo box", name)
    if named is not None:
        return named
    combos = [n for n in nodes(root) if n.getRoleName() == "combo box"]
    return combos[position] if len(combos) > position else None


def select_row(table, row):
    """Selects one row of the list, as a screen reader's table navigation does."""
    assert table.queryTable().addRowSelection(row), f"row {row} cannot be selected"


def page_boxes(pdf):
    info = subprocess.run(["pdfinfo", "-box", "-f", "1", "-l", "100", str(pdf)], check=True,
                          capture_output=True, text=True).stdout
    boxes = []
    for line in info.splitlines():
        if line.startswith("Page") and "MediaBox:" in line:
            boxes.append(tuple(round(float(v)) for v in line.split("MediaBox:")[1].split()))
    return boxes


def placements(pdf, scratch):
    """Per page, the first 'a b c d e f cm' of its content: the image's box (read from an
    uncompressed copy written into the folder `scratch`)."""
    out = scratch / "qdf.pdf"
    subprocess.run(["qpdf", "--qdf", "--object-streams=disable", str(pdf), str(out)],
                   check=True)
    text = out.read_bytes().decode("latin-1")
    out.unlink()
    found = []
    for line in text.splitlines():
        parts = line.split()
        if len(parts) == 7 and parts[-1] == "cm":
            found.append(tuple(float(v) for v in parts[:6]))
    return found


def main():
    nimbra = os.path.abspath(sys.argv[1])
    with Session(nimbra, "nimbra-preview-e2e-") as session:
        images = session.images("photos", [(60, 30), (30, 60)])
        program = session.start()
        app = session.main_window(program)
        hear(app, "No images yet: an empty A4 portrait page")

        table = add_images(app, images, 2)

        hear(app, "Page 1 of 2, A4 portrait, image 60 × 30 placed at 100 %")
        select_row(table, 1)
        hear(app, "Page 2 of 2, A4 portrait, image 30 × 60 placed at 100 %")
        select_row(table, 0)
        hear(app, "Page 1 of 2, A4 portrait, image 60 × 30")

        press_in(app, "Page setup…")
        page = wait_for("the page setup dialog", lambda: find(app, "dialog", "Page setup"))
        hear(page, "Page 1 of 2, A4 portrait")
        choose(wait_for("the paper sizes", lambda: combo(page, "Paper size", 0)), 3)
        hear(page, "Page 1 of 2, US Letter portrait")
        choose(wait_for("the orientations", lambda: combo(page, "Page orientation", 1)), 3)
        # Before Save, the dialog follows its fields.
        hear(page, "Page 1 of 2, US Letter landscape, image 60 × 30 placed at 100 %")
        press_in(page, "Save")
        answer_box("Save successfully!", "OK")
        hear(app, "Page 1 of 2, US Letter landscape, image 60 × 30 placed at 100 %")
        select_row(table, 1)
        hear(app, "Page 2 of 2, US Letter portrait, image 30 × 60 placed at 100 %")

        press_in(app, "Convert")
        answer_box("Success!", "OK")
        pdf = session.desktop / "Image.pdf"
        wait_for("the PDF", pdf.exists)
        subprocess.run(["qpdf", "--check", str(pdf)], check=True, stdout=subprocess.DEVNULL)
        boxes = page_boxes(pdf)
        assert boxes == [(0, 0, 792, 612), (0, 0, 612, 792)], boxes
        # Each image as large as fits on its page, centred: the wide one across the landscape
        # page, the tall one down the portrait page.
        wide, tall = placements(pdf, session.work)[:2]
        assert all(abs(a - b) < 0.01 for a, b in zip(wide, (792, 0, 0, 396, 0, 108))), wide
        assert all(abs(a - b) < 0.01 for a, b in zip(tall, (396, 0, 0, 792, 108, 0))), tall

        press_in(app, "Close")
        assert program.wait(timeout=TIMEOUT) == 0, "the exit code"
    print("page preview end to end: passed")


if __name__ == "__main__":
    main()
