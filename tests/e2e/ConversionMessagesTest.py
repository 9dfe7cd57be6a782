#!/usr/bin/python3
"""What the real nimbra says when a conversion fails on one image, driven through AT-SPI.

Run inside an X server with a session bus (see RunEndToEnd.sh). A folder of three
images, the second with a broken compressed data stream (every checksum right, so the list takes
it): "Convert" must name that image and what is wrong with it under the message's first line
"Other error!", with its row selected. Then the first image is deleted: "File can't be open!"
must name it and say that it no longer exists, with the first row selected. No PDF is written.
"""

import os
import sys

from accessible import TIMEOUT, apps, nodes, press_in, wait_for
from session import Session, add_images


def message_lines(first_line):
    """The lines of the message box whose text starts with `first_line`, and the box."""
    def probe():
        for app in apps():
            for node in nodes(app):
                if node.getRoleName() in ("alert", "dialog"):
                    for label in nodes(node):
                        if (label.getRoleName() == "label"
                                and label.name.split("\n")[0] == first_line):
                            return label.name.split("\n"), node
        return None
    return wait_for(f"a message starting {first_line!r}", probe)


def selected_rows(table):
    selection = table.queryTable()
    return [row for row in range(selection.nRows) if selection.isRowSelected(row)]


def expect_failure(app, table, first_line, lines_after, row):
    press_in(app, "Convert")
    lines, box = message_lines(first_line)
    assert lines[1:1 + len(lines_after)] == lines_after, lines
    assert len(lines) > 1 + len(lines_after) and lines[-1].startswith("Details: "), lines
    assert selected_rows(table) == [row], selected_rows(table)
    press_in(box, "OK")


def main():
    nimbra = os.path.abspath(sys.argv[1])
    with Session(nimbra, "nimbra-e2e-messages-") as session:
        scans = session.images("scans", [(40, 30), (64, 48), (50, 20)], broken={2})
        program = session.start()
        app = session.main_window(program)
        table = add_images(app, scans, 3)

        expect_failure(app, table, "Other error!",
                       [f"Image 2 of 3: {scans / 'page2.png'}", "The image data is damaged."], 1)
        (scans / "page1.png").unlink()
        expect_failure(app, table, "File can't be open!",
                       [f"Image 1 of 3: {scans / 'page1.png'}", "The file no longer exists."], 0)
        assert not (session.desktop / "Image.pdf").exists(), "a PDF was written"

        press_in(app, "Close")
        assert program.wait(timeout=TIMEOUT) == 0, "the exit code"
    print("conversion messages end to end: passed")


if __name__ == "__main__":
    main()
