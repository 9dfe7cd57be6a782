#!/usr/bin/python3
"""The real nimbra program as a user or a screen reader meets it, driven through AT-SPI.

Run inside an X server with a session bus (see RunEndToEnd.sh). It starts nimbra, adds
a folder of images through the real folder dialog, converts, answers the message, checks the PDF
with qpdf and pdfinfo; then sets the scale in the page settings dialog and an open password in
the security dialog, converts again and checks that the page content is scaled and that the PDF
needs the password; starts a second copy (which must show its notice and end with 0), and closes
the first with its close button (exit code 0).
"""

import os
import subprocess
import sys

from accessible import TIMEOUT, answer_box, find, press_in, wait_for
from session import Session, add_images


def image_width_on_page(pdf, password, scratch):
    """The width in points at which the first page draws its image, from its content stream
    (written out uncompressed into the folder `scratch`)."""
    args = ["qpdf", "--qdf", "--object-streams=disable", "--decrypt"]
    if password:
        args.append(f"--password={password}")
    out = scratch / "qdf.pdf"
    subprocess.run(args + [str(pdf), str(out)], check=True)
    text = out.read_bytes().decode("latin-1")
    out.unlink()
    for line in text.splitlines():
        parts = line.split()
        # "a b c d e f cm" before the image: a is the drawn width when the image is upright.
        if len(parts) == 7 and parts[-1] == "cm":
            return abs(float(parts[0])) or abs(float(parts[1]))
    raise AssertionError("no image placement in the page content")


def every_control_has_a_role_and_a_name(app):
    for role, name in [("push button", "Add images…"), ("push button", "Close"),
                       ("push button", "Minimise"), ("push button", "Menu"),
                       ("text", "Output file name"), ("tree", "Images to convert")]:
        assert find(app, role, name) is not None, f"no {role} named {name!r}"


def converts_a_folder_of_images(session, app, images):
    """Adds `images` (three of them), converts and checks the PDF; returns it and a copy of it
    kept beside it, plain.pdf."""
    add_images(app, images, 3)

    press_in(app, "Convert")
    answer_box("Success!", "OK")
    pdf = session.desktop / "Image.pdf"
    wait_for("the PDF", pdf.exists)
    subprocess.run(["qpdf", "--check", str(pdf)], check=True, stdout=subprocess.DEVNULL)
    info = subprocess.run(["pdfinfo", str(pdf)], check=True, capture_output=True,
                          text=True).stdout
    assert "Pages:           3" in info, info
    plain = session.work / "plain.pdf"
    plain.write_bytes(pdf.read_bytes())
    # The settings are saved once the message is closed.
    settings = session.work / "OutPutSet.ini"
    wait_for("the settings file", lambda: "Image.pdf" in settings.read_text(encoding="utf-8"))
    return pdf, plain


def sets_half_the_scale_and_an_open_password(app):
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


def converts_again_scaled_behind_the_password(session, app, pdf, plain):
    pdf.unlink()
    press_in(app, "Convert")
    answer_box("Success!", "OK")
    wait_for("the protected PDF", pdf.exists)
    locked = subprocess.run(["pdfinfo", str(pdf)], capture_output=True, text=True)
    assert locked.returncode != 0, "the PDF opens without its password"
    subprocess.run(["qpdf", "--check", "--password=s3cret", str(pdf)], check=True,
                   stdout=subprocess.DEVNULL)
    assert image_width_on_page(pdf, "s3cret", session.work) < 0.55 * image_width_on_page(
        plain, "", session.work), "the page content is not scaled"


def a_second_copy_shows_its_notice_and_ends(session, first, app):
    second = session.start()
    answer_box("Program has been running.", "No")
    assert second.wait(timeout=TIMEOUT) == 0, "the second copy's exit code"
    assert first.poll() is None, "the first copy ended"
    assert find(app, "push button", "Convert") is not None


def the_close_button_ends_the_program(app, program):
    press_in(app, "Close")
    assert program.wait(timeout=TIMEOUT) == 0, "the exit code"


def main():
    nimbra = os.path.abspath(sys.argv[1])
    with Session(nimbra, "nimbra-e2e-") as session:
        images = session.images("scans", [(40, 30), (30, 40), (50, 20)])
        first = session.start()
        app = session.main_window(first)
        every_control_has_a_role_and_a_name(app)
        pdf, plain = converts_a_folder_of_images(session, app, images)
        sets_half_the_scale_and_an_open_password(app)
        converts_again_scaled_behind_the_password(session, app, pdf, plain)
        a_second_copy_shows_its_notice_and_ends(session, first, app)
        the_close_button_ends_the_program(app, first)
    print("desktop program end to end: passed")


if __name__ == "__main__":
    main()
