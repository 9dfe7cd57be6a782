"""The setup every end-to-end scenario shares: a user with a home of their own, a folder of
images, copies of nimbra started for that user, and the cleanup of all of it.

    with Session(nimbra, "nimbra-e2e-") as session:
        images = session.images("scans", [(40, 30), (30, 40)])
        app = session.main_window(session.start())
        ...

Leaving the `with` block ends every copy still running and removes the session's folder, however
the scenario ended.
"""

import os
import pathlib
import shutil
import struct
import subprocess
import tempfile
import xml.etree.ElementTree as ElementTree
import zlib

from accessible import add_folder, apps, find, row_count, wait_for

SOURCE = pathlib.Path(__file__).resolve().parents[2]


def skin_name(skin, control, layout="Nimbramain.xml"):
    """What a screen reader calls the control `control` of `layout` in the skin `skin`."""
    for element in ElementTree.parse(SOURCE / "skin" / skin / layout).iter():
        if element.get("name") == control:
            return (element.get("accessiblename") or element.get("text")
                    or element.get("tooltip"))
    raise AssertionError(f"no control {control} in the {skin} skin's {layout}")


def write_png(path, width, height, seed, broken_data=False):
    """A small RGB PNG, written by hand so the tests need nothing but the standard library.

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


def add_images(app, folder, rows):
    """Adds the images of `folder` to the list of `app`, and returns the list once it shows all
    `rows` of them."""
    add_folder(app, folder)
    table = find(app, "tree", "Images to convert")
    wait_for(f"{rows} rows", lambda: row_count(table) == rows)
    return table


class Session:
    """A user of the desktop program in a fresh temporary folder `work`: the home `home` (with a
    desktop folder `desktop` unless `with_desktop` is false: a fresh account has none) and the
    environment `env` of a user whose language is `locale`. Programs start in `work`, where they
    keep their settings file."""

    def __init__(self, nimbra, prefix, locale="en_US.UTF-8", with_desktop=True):
        self.nimbra = nimbra
        self.work = pathlib.Path(tempfile.mkdtemp(prefix=prefix))
        self.home = self.work / "home"
        self.desktop = self.home / "Desktop"
        (self.desktop if with_desktop else self.home).mkdir(parents=True)
        self.env = dict(os.environ, HOME=str(self.home),
                        XDG_CONFIG_HOME=str(self.home / ".config"),
                        QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", LANG=locale, LC_ALL="")
        self.env.pop("LANGUAGE", None)
        self.copies = []

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def images(self, name, sizes, seed_step=50, broken=()):
        """A folder `name` of PNGs page1.png, page2.png, ... of the (width, height) `sizes`; the
        image data of the pages numbered in `broken` is damaged (see write_png)."""
        folder = self.work / name
        folder.mkdir()
        for i, (width, height) in enumerate(sizes):
            write_png(folder / f"page{i + 1}.png", width, height, i * seed_step,
                      broken_data=i + 1 in broken)
        return folder

    def start(self, cpus=None):
        """Starts a copy of nimbra for this user; `close` ends it if it is still running. With
        `cpus`, a set of CPU numbers, the copy runs on those alone."""
        pin = (lambda: os.sched_setaffinity(0, cpus)) if cpus else None
        process = subprocess.Popen([self.nimbra], cwd=self.work, env=self.env, preexec_fn=pin)
        self.copies.append(process)
        return process

    def main_window(self, process, convert="Convert"):
        """The application of `process` once its main window (with its button `convert`) is
        there."""
        return wait_for("the main window", lambda: next(
            (a for a in apps() if a.get_process_id() == process.pid
             and find(a, "push button", convert) is not None), None))

    def close(self):
        for process in self.copies:
            if process.poll() is None:
                process.kill()
                process.wait()
        shutil.rmtree(self.work, ignore_errors=True)
