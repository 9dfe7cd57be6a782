#!/usr/bin/env python3
"""One results file, several benchmarks: bench/run writes the head of bench/RESULTS.md, and each
other benchmark one section of its own after it, from its heading to the next "## " heading.
Each replaces only what it wrote.

    results_file.py FILE HEADING < SECTION    replaces (or appends) that section of FILE
"""

import os
import platform
import re
import subprocess
import sys

# The sections other benchmarks than bench/run keep in bench/RESULTS.md, in their order.
APPENDED_SECTIONS = [
    "## Memory per page",
    "## Image quality Smaller against Ghostscript",
    "## WebP, HEIC, AVIF and multi-page TIFF",
]


def read(path):
    if not os.path.exists(path):
        return ""
    with open(path) as f:
        return f.read()


def appended_tail(path):
    """What the other benchmarks wrote: the file from the first appended section on."""
    text = read(path)
    starts = [text.index(h) for h in APPENDED_SECTIONS if h in text]
    return text[min(starts):] if starts else ""


def keep_section(path, heading, section):
    """Writes `section` (which starts with `heading`) in place of the old one, or at the end."""
    text = read(path)
    section = section.rstrip("\n") + "\n"
    if heading in text:
        start = text.index(heading)
        following = re.search(r"^## ", text[start + len(heading):], re.MULTILINE)
        end = start + len(heading) + following.start() if following else len(text)
        text = text[:start] + section + ("\n" + text[end:] if end < len(text) else "")
    else:
        text = (text.rstrip("\n") + "\n\n" if text else "") + section
    with open(path, "w") as f:
        f.write(text)


def machine():
    model = "unknown CPU"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo") as f:
        total_kb = int(re.search(r"MemTotal:\s+(\d+)", f.read()).group(1))
    return (f"{os.cpu_count()} × {model}, {total_kb / 1024 / 1024:.1f} GiB memory, "
            f"{platform.system()} {platform.release()}")


def commit():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    head = subprocess.run(["git", "-C", root, "log", "-1", "--format=%h"], capture_output=True,
                          text=True).stdout.strip()
    dirty = subprocess.run(["git", "-C", root, "status", "--porcelain", "--", "src"],
                           capture_output=True, text=True).stdout.strip()
    return head + (" with local changes in src" if dirty else "")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: results_file.py FILE HEADING < SECTION")
    keep_section(sys.argv[1], sys.argv[2], sys.stdin.read())
