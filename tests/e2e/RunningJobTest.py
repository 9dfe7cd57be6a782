#!/usr/bin/python3
"""The real nimbra while a conversion runs, driven through AT-SPI as a screen reader would.

Run inside an X server with a session bus (see RunEndToEnd.sh). Each scenario starts
nimbra, adds a folder of images made here (enough that converting them takes a while) and
starts converting; then:
- every control the job switches off is reported as unavailable, and pressing it through its
  accessible actions, or typing into it, does nothing: no second conversion, the list stays, the
  window stays; the counter counts each image once; cancelling writes nothing;
- SIGTERM, SIGHUP and SIGINT cancel the job and end the program at once, without a message box,
  leaving the existing output file as it was;
- the window manager's close says that the program closes when the job ends and offers to cancel
  the job: cancelling ends the program at once, declining lets the job finish first.
"""

import os
import re
import signal
import subprocess
import sys
import time

import pyatspi
from Xlib import X, display, protocol

import accessible
from accessible import TIMEOUT, press, row_count, wait_for
from session import Session

IMAGE_COUNT = 240
# The program runs on two CPUs, as on the two-core machines the image count is made for: on
# fifteen it converted them all before every control had been pressed.
PROGRAM_CPUS = {0, 1}
COUNTER = re.compile(r"^(\d+) / (\d+)$")

# The controls a running job switches off, by accessible role and name.
SWITCHED_OFF = [
    ("push button", "Convert"), ("push button", "Menu"), ("push button", "Add images…"),
    ("push button", "Add folder…"), ("push button", "Remove"), ("push button", "Clear"),
    ("push button", "Move down"), ("push button", "Move up"), ("push button", "Page setup…"),
    ("push button", "Browse…"), ("combo box", None), ("text", "Output folder"),
    ("text", "Output file name"), ("push button", "Security…"), ("tree", "Images to convert"),
    ("push button", "Close"),
]


def nodes(root, depth=0):
    """Every accessible below `root`, depth first, without the rows and cells of lists and
    tables (thousands of them while a long list converts, and slow to walk over AT-SPI)."""
    if root is None or depth > 25:
        return
    yield root
    try:
        if root.getRoleName() in ("tree", "table", "list", "tree table"):
            return
        children = list(root)
    except Exception:
        return
    for child in children:
        yield from nodes(child, depth + 1)


def find(root, role, name):
    return accessible.find(root, role, name, walk=nodes)


def press_in(root, name, role="push button"):
    press(wait_for(f"{role} {name!r}", lambda: find(root, role, name)))


def write_noise_bmp(path, width, height):
    """An uncompressed 24-bit BMP of random pixels: the converter decodes and compresses it."""
    row = (width * 3 + 3) // 4 * 4
    size = 54 + row * height
    header = (b"BM" + size.to_bytes(4, "little") + bytes(4) + (54).to_bytes(4, "little")
              + (40).to_bytes(4, "little") + width.to_bytes(4, "little")
              + height.to_bytes(4, "little") + (1).to_bytes(2, "little")
              + (24).to_bytes(2, "little") + bytes(4) + (row * height).to_bytes(4, "little")
              + bytes(16))
    path.write_bytes(header + os.urandom(row * height))


class RunningProgram:
    """A copy of nimbra started for `user` (a session.Session), its images made once in the
    user's folder; leaving the `with` block ends the copy if it still runs."""

    def __init__(self, user):
        self.desktop = user.desktop
        self.images = user.work / "scans"
        if not self.images.exists():
            self.images.mkdir()
            for i in range(IMAGE_COUNT):
                write_noise_bmp(self.images / f"scan{i:04}.bmp", 400, 300)
        self.process = user.start(cpus=PROGRAM_CPUS & os.sched_getaffinity(0) or None)
        self.app = user.main_window(self.process)
        self.table = find(self.app, "tree", "Images to convert")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def add_images(self):
        press_in(self.app, "Add folder…")
        dialog = wait_for("the folder dialog", lambda: find(self.app, "dialog", "Add folder:"))
        field = wait_for("its folder field", lambda: next(
            (n for n in nodes(dialog) if n.getRoleName() == "text"
             and n.getState().contains(pyatspi.STATE_EDITABLE)), None))
        field.queryEditableText().setTextContents(str(self.images))
        press_in(dialog, "Choose")
        wait_for("every image listed", lambda: row_count(self.table) == IMAGE_COUNT
                 and self.counter() is None)

    def counter(self):
        """The job counter as (done, total), or None while no job runs."""
        for node in nodes(self.app):
            try:
                if node.getRoleName() == "label" and COUNTER.match(node.name or "") \
                        and node.getState().contains(pyatspi.STATE_SHOWING):
                    done, total = COUNTER.match(node.name).groups()
                    return int(done), int(total)
            except Exception:
                continue
        return None

    def converting(self):
        cancel = find(self.app, "push button", "Cancel")
        return cancel is not None and cancel.getState().contains(pyatspi.STATE_SHOWING)

    def start_conversion(self):
        press_in(self.app, "Convert")
        wait_for("the conversion", self.converting)

    def boxes(self):
        return [n for n in nodes(self.app) if n.getRoleName() in ("alert", "dialog")]

    def expect_no_box(self, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            shown = [b for b in self.boxes() if b.getState().contains(pyatspi.STATE_SHOWING)]
            assert not shown, "a message box appeared: " + ", ".join(
                n.name for b in shown for n in nodes(b) if n.getRoleName() == "label")
            time.sleep(0.2)

    def answer(self, text, button):
        box = wait_for(f"the message {text!r}", lambda: next(
            (b for b in self.boxes() if any(n.getRoleName() == "label" and text in n.name
                                            for n in nodes(b))), None))
        press_in(box, button)

    def ended(self, seconds):
        try:
            return self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the program did not end within {seconds} s") from None


def switched_off_controls(app):
    found = []
    for role, name in SWITCHED_OFF:
        node = next((n for n in nodes(app) if n.getRoleName() == role
                     and (name is None or n.name == name)), None)
        assert node is not None, f"no {role} {name!r}"
        found.append((f"{role} {name or ''}".strip(), node))
    return found


def controls_do_nothing_while_a_conversion_runs(user):
    with RunningProgram(user) as program:
        program.add_images()
        name_field = find(program.app, "text", "Output file name")
        typed_name = name_field.queryText().getText(0, -1)
        program.start_conversion()
        controls = switched_off_controls(program.app)
        for label, node in controls:
            state = node.getState()
            assert not state.contains(pyatspi.STATE_SENSITIVE), f"{label} is sensitive"
            assert not state.contains(pyatspi.STATE_ENABLED), f"{label} is enabled"
            try:
                actions = node.queryAction()
            except NotImplementedError:
                actions = None
            for i in range(actions.nActions if actions else 0):
                actions.doAction(i)
            try:
                node.queryEditableText().setTextContents("typed during the job")
            except NotImplementedError:
                pass
        # The boxes first: a box seen while the job still runs afterwards was opened by a press,
        # not by the job's end.
        opened = [n.name for b in program.boxes() if b.getState().contains(pyatspi.STATE_SHOWING)
                  for n in nodes(b) if n.getRoleName() == "label"]
        assert program.converting(), \
            f"the conversion ended before every control was pressed: make more than {IMAGE_COUNT}"
        assert not opened, f"a dialog opened: {opened}"
        assert program.counter()[1] == IMAGE_COUNT, f"the counter reads {program.counter()}"
        assert row_count(program.table) == IMAGE_COUNT, "the list changed"
        assert name_field.queryText().getText(0, -1) == typed_name, "the file name changed"
        frame = next(n for n in nodes(program.app) if n.getRoleName() in ("frame", "window"))
        assert frame.getState().contains(pyatspi.STATE_SHOWING), "the window is hidden"

        press_in(program.app, "Cancel")
        wait_for("the controls back", lambda: all(
            node.getState().contains(pyatspi.STATE_SENSITIVE)
            for label, node in controls if label != "push button Browse…"))
        program.expect_no_box(3)
        assert not any(program.desktop.iterdir()), "the cancelled conversion wrote a file"
        assert row_count(program.table) == IMAGE_COUNT
        press_in(program.app, "Close")
        assert program.ended(TIMEOUT) == 0


def terminating_during_a_conversion_writes_nothing(user):
    output = user.desktop / "Image.pdf"
    for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        with RunningProgram(user) as program:
            output.write_bytes(b"the old file")
            program.add_images()
            press_in(program.app, "Convert")
            program.answer("Overwrite the file?", "OK")
            wait_for("the conversion", program.converting)
            wait_for("some images done", lambda: (program.counter() or (0, 0))[0] > 0)
            sent = time.monotonic()
            program.process.send_signal(number)
            assert program.ended(10) == 0, f"the exit code after {number.name}"
            print(f"{number.name}: ended after {time.monotonic() - sent:.1f} s")
            assert output.read_bytes() == b"the old file", f"{number.name} changed the old file"
            assert sorted(p.name for p in output.parent.iterdir()) == ["Image.pdf"], \
                f"{number.name} left files behind"


def send_window_close(pid):
    """Asks the window of `pid` to close, as a window manager does (WM_DELETE_WINDOW)."""
    x = display.Display()
    pid_atom = x.intern_atom("_NET_WM_PID")
    protocols = x.intern_atom("WM_PROTOCOLS")
    delete = x.intern_atom("WM_DELETE_WINDOW")
    for window in x.screen().root.query_tree().children:
        owner = window.get_full_property(pid_atom, X.AnyPropertyType)
        attributes = window.get_attributes()
        if owner is None or owner.value[0] != pid or attributes.map_state != X.IsViewable:
            continue
        event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(event)
        x.sync()  # a round trip: the server has sent the event on before the connection closes
        x.close()
        return
    raise AssertionError("no window of the program")


CLOSE_QUESTION = "Nimbra will close when the running job has ended."


def closing_during_a_conversion_offers_to_cancel(user):
    output = user.desktop / "Image.pdf"
    for cancel in (True, False):
        output.unlink(missing_ok=True)
        with RunningProgram(user) as program:
            program.add_images()
            program.start_conversion()
            send_window_close(program.process.pid)
            if cancel:
                program.answer(CLOSE_QUESTION, "Yes")
                assert program.ended(10) == 0
                assert not output.exists(), "the cancelled conversion wrote the PDF"
            else:
                program.answer(CLOSE_QUESTION, "No")
                assert program.process.poll() is None, "the program ended with the job running"
                program.answer("Success!", "OK")
                assert program.ended(TIMEOUT) == 0
                subprocess.run(["qpdf", "--check", str(output)], check=True,
                               stdout=subprocess.DEVNULL)


def main():
    nimbra = os.path.abspath(sys.argv[1])
    scenarios = [controls_do_nothing_while_a_conversion_runs,
                 terminating_during_a_conversion_writes_nothing,
                 closing_during_a_conversion_offers_to_cancel]
    chosen = [s for s in scenarios if len(sys.argv) < 3 or s.__name__ in sys.argv[2:]]
    with Session(nimbra, "nimbra-e2e-jobs-") as user:
        for scenario in chosen:
            started = time.monotonic()
            scenario(user)
            print(f"{scenario.__name__}: passed in {time.monotonic() - started:.0f} s")


if __name__ == "__main__":
    main()
