#!/usr/bin/env python3
"""Runs nimbra-convert and img2pdf alternately on the benchmark corpus, prints the medians,
the ratios ours/img2pdf and the targets, checks that both PDFs hold the same pixels and keeps
the table in a Markdown file. Called by bench/run, which builds the program and the corpus."""

import argparse
import datetime
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field

import results_file

FORMATS = ["jpeg", "png", "png-alpha", "tiff-g4", "tiff-lzw", "bmp", "gif", "jp2"]
PASS_THROUGH = ["jpeg", "jp2", "tiff-g4"]

WHOLE_CORPUS_WALL = 0.20
FORMAT_FOLDER_WALL = 0.5
WHOLE_CORPUS_SIZE = 1.00
PEAK_MEMORY_BYTES = 80_000_000
COPY_TIME_FACTOR = 3.0
PROBE_IMAGES = 1000
PROBE_SECONDS = 0.3

MB = 1_000_000


class RunFailed(Exception):
    pass


@dataclass
class Sample:
    wall: float
    cpu: float
    peak: int  # bytes


@dataclass
class ToolResult:
    samples: list = field(default_factory=list)
    size: int = 0
    pages: int = 0
    error: str = ""

    def median(self, what):
        return statistics.median(getattr(s, what) for s in self.samples) if self.samples else None


@dataclass
class Case:
    name: str
    inputs_ours: list
    files: list
    ours: ToolResult = field(default_factory=ToolResult)
    theirs: ToolResult = field(default_factory=ToolResult)

    @property
    def input_bytes(self):
        return sum(os.path.getsize(f) for f in self.files)


def natural_key(name):
    return [int(part) if part.isdigit() else part for part in re.split(r"(\d+)", name)]


def images_in(folder):
    names = sorted((n for n in os.listdir(folder) if not n.startswith(".")), key=natural_key)
    return [os.path.join(folder, n) for n in names if os.path.isfile(os.path.join(folder, n))]


def measure(argv, stdout_path=None):
    """Runs argv once; wall time, user+system CPU time and peak RSS of the process."""
    with open(stdout_path or os.devnull, "wb") as out, tempfile.TemporaryFile() as err:
        start = time.perf_counter()
        process = subprocess.Popen(argv, stdout=out, stderr=err)
        _, status, usage = os.wait4(process.pid, 0)
        wall = time.perf_counter() - start
        process.returncode = os.waitstatus_to_exitcode(status)
        if process.returncode != 0:
            err.seek(0)
            message = err.read().decode(errors="replace").strip().splitlines()[-3:]
            raise RunFailed(f"{os.path.basename(argv[0])} exited with {process.returncode}: "
                            + " / ".join(message))
    return Sample(wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss * 1024)


def pdf_pages(pdf):
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True)
    match = re.search(r"^Pages:\s+(\d+)", info.stdout, re.M)
    return int(match.group(1)) if match else 0


def run_case(case, bin_path, out_dir, runs):
    """Warm-up, then `runs` runs of each tool, alternating which goes first."""
    slug = re.sub(r"[^a-z0-9]+", "-", case.name.lower()).strip("-")
    tools = [
        (case.ours, [bin_path, *case.inputs_ours, "-o", os.path.join(out_dir, f"{slug}-ours.pdf"),
                     "--force", "--quiet"], os.path.join(out_dir, f"{slug}-ours.pdf")),
        (case.theirs, ["img2pdf", *case.files, "-o", os.path.join(out_dir, f"{slug}-img2pdf.pdf")],
         os.path.join(out_dir, f"{slug}-img2pdf.pdf")),
    ]
    for round_ in range(runs + 1):
        order = tools if round_ % 2 == 0 else list(reversed(tools))
        for result, argv, output in order:
            if result.error:
                continue
            if os.path.exists(output):
                os.remove(output)
            try:
                sample = measure(argv)
            except RunFailed as failure:
                result.error = str(failure)
                continue
            if round_ > 0:
                result.samples.append(sample)
    for result, _, output in tools:
        if not result.error:
            result.size = os.path.getsize(output)
            result.pages = pdf_pages(output)
            if result.pages != len(case.files):
                result.error = f"{result.pages} pages for {len(case.files)} images"
    return [output for _, _, output in tools]


COPY_RUN_FACTOR = 3  # these runs take milliseconds: more of them steady the medians


def copy_comparison(case, bin_path, out_dir, runs):
    """Median wall times of copying the folder's files' bytes into one file (`cat`), of the same
    copy made durable (`cat`, then `sync` of the file and its folder: what nimbra-convert does
    before it reports success, so that the file survives a power loss) and of nimbra-convert
    converting the folder, start-up included, measured alternately in one loop (after a warm-up
    of each) so that all meet the same machine."""
    copy_target = os.path.join(out_dir, "copy.bin")
    pdf = os.path.join(out_dir, "copy-compare.pdf")
    durable = 'cat "$@" && sync "$COPY" "$(dirname "$COPY")"'
    tools = [
        ("copy", ["cat", *case.files], copy_target),
        ("durable", ["env", f"COPY={copy_target}", "sh", "-c", durable, "sh", *case.files],
         copy_target),
        ("ours", [bin_path, *case.inputs_ours, "-o", pdf, "--quiet"], None),
    ]
    walls = {"copy": [], "durable": [], "ours": []}
    for round_ in range(runs * COPY_RUN_FACTOR + 1):
        order = tools if round_ % 2 == 0 else list(reversed(tools))
        for name, argv, stdout_path in order:
            for stale in (copy_target, pdf):
                if os.path.exists(stale):
                    os.remove(stale)
            try:
                sample = measure(argv, stdout_path=stdout_path)
            except RunFailed as failure:
                print(f"bench:   {argv[0]} failed: {failure}", file=sys.stderr)
                return (statistics.median(walls["copy"] or [0.0]),
                        statistics.median(walls["durable"] or [0.0]), None)
            if round_ > 0:
                walls[name].append(sample.wall)
    for stale in (copy_target, pdf):
        if os.path.exists(stale):
            os.remove(stale)
    return (statistics.median(walls["copy"]), statistics.median(walls["durable"]),
            statistics.median(walls["ours"]))


def probe_time(bin_path, folder, out_dir, runs):
    listing = os.path.join(out_dir, "probe.txt")
    result = ToolResult()
    try:
        for round_ in range(runs + 1):
            sample = measure([bin_path, "--info", folder], stdout_path=listing)
            if round_ > 0:
                result.samples.append(sample)
        with open(listing, "rb") as f:
            lines = sum(1 for _ in f)
        if lines != PROBE_IMAGES:
            result.error = f"{lines} lines for {PROBE_IMAGES} images"
    except RunFailed as failure:
        result.error = str(failure)
    return result


# --- same pixels ------------------------------------------------------------------------

def image_list(pdf):
    out = subprocess.run(["pdfimages", "-list", pdf], capture_output=True, text=True,
                         check=True).stdout
    rows = []
    for line in out.splitlines()[2:]:
        cols = line.split()
        rows.append({"page": int(cols[0]), "num": int(cols[1]), "type": cols[2],
                     "width": int(cols[3]), "height": int(cols[4]), "color": cols[5],
                     "comp": int(cols[6]), "bpc": int(cols[7]), "enc": cols[8]})
    return rows


def extracted(pdf, folder, options, first=None):
    """Extracts images with pdfimages; returns the files in image order."""
    os.makedirs(folder, exist_ok=True)
    pages = ["-f", str(first), "-l", str(first)] if first else []
    subprocess.run(["pdfimages", *options, *pages, pdf, os.path.join(folder, "i")], check=True)
    files = [n for n in os.listdir(folder) if re.fullmatch(r"i-\d+\.\w+", n)
             and not n.endswith((".params", ".jb2g"))]
    return [os.path.join(folder, n) for n in sorted(files, key=natural_key)]


def same_bytes(a, b):
    if os.path.getsize(a) != os.path.getsize(b):
        return False
    with open(a, "rb") as fa, open(b, "rb") as fb:
        while True:
            chunk_a, chunk_b = fa.read(1 << 20), fb.read(1 << 20)
            if chunk_a != chunk_b:
                return False
            if not chunk_a:
                return True


def differing_pixels(a, b):
    """Number of differing pixels as ImageMagick counts them (None when it cannot compare)."""
    result = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], capture_output=True,
                            text=True)
    try:
        return int(float(result.stderr.split()[0]))
    except (IndexError, ValueError):
        return None


# Data as stored where pdfimages can write it so, everything else decoded to uncompressed TIFF
# (PNG would be as exact but several times slower to write).
AS_STORED = ["-tiff", "-j", "-jp2", "-jbig2", "-ccitt"]


def page_images_decoded(pdf, page, folder):
    return extracted(pdf, folder, ["-tiff"], first=page)


def check_same_pixels(ours_pdf, theirs_pdf, work):
    """Compares every image of both PDFs: identical stream data, else decoded pixels."""
    ours_rows, theirs_rows = image_list(ours_pdf), image_list(theirs_pdf)
    report = {"images": 0, "identical": 0, "same_pixels": 0, "mismatches": [], "notes": []}
    if len(ours_rows) != len(theirs_rows):
        report["mismatches"].append(
            f"{len(ours_rows)} images in ours, {len(theirs_rows)} in img2pdf's")
    ours_files = extracted(ours_pdf, os.path.join(work, "ours"), AS_STORED)
    theirs_files = extracted(theirs_pdf, os.path.join(work, "theirs"), AS_STORED)
    if len(ours_files) != len(ours_rows) or len(theirs_files) != len(theirs_rows):
        report["mismatches"].append("pdfimages wrote fewer files than it listed")
        return report
    # pair the images page by page, in order, so one missing soft mask cannot shift the rest
    by_page = {}
    for rows, files, side in ((ours_rows, ours_files, 0), (theirs_rows, theirs_files, 1)):
        for row, path in zip(rows, files):
            by_page.setdefault(row["page"], ([], []))[side].append((row, path))
    for page in sorted(by_page):
        ours_page, theirs_page = by_page[page]
        if len(ours_page) != len(theirs_page):
            report["mismatches"].append(
                f"page {page}: {len(ours_page)} images in ours, {len(theirs_page)} in img2pdf's")
            continue
        for index, ((row_a, file_a), (row_b, file_b)) in enumerate(zip(ours_page, theirs_page)):
            report["images"] += 1
            what = f"page {page} {row_a['type']}"
            if (row_a["type"], row_a["width"], row_a["height"]) != \
                    (row_b["type"], row_b["width"], row_b["height"]):
                report["mismatches"].append(
                    f"{what}: {row_a['type']} {row_a['width']}x{row_a['height']} in ours, "
                    f"{row_b['type']} {row_b['width']}x{row_b['height']} in img2pdf's")
                continue
            if (row_a["color"], row_a["bpc"]) != (row_b["color"], row_b["bpc"]):
                report["notes"].append(
                    f"{what}: {row_a['color']} {row_a['bpc']}-bit {row_a['enc']} in ours, "
                    f"{row_b['color']} {row_b['bpc']}-bit {row_b['enc']} in img2pdf's")
            if same_bytes(file_a, file_b):
                report["identical"] += 1
                continue
            folder = os.path.join(work, f"page{page}")
            decoded_a = page_images_decoded(ours_pdf, page, os.path.join(folder, "ours"))[index]
            decoded_b = page_images_decoded(theirs_pdf, page, os.path.join(folder, "theirs"))[index]
            differing = (0 if same_bytes(decoded_a, decoded_b)
                         else differing_pixels(decoded_a, decoded_b))
            if differing == 0:
                report["same_pixels"] += 1
            else:
                report["mismatches"].append(
                    f"{what} ({row_a['enc']} in ours, {row_b['enc']} in img2pdf's): "
                    + ("cannot compare" if differing is None else f"{differing} pixels differ"))
            shutil.rmtree(folder, ignore_errors=True)
    return report


# --- report -----------------------------------------------------------------------------

def fmt(value, digits=2):
    return "–" if value is None else f"{value:.{digits}f}"


def ratio(a, b):
    return None if a is None or not b else a / b


def versions(bin_path):
    img2pdf = subprocess.run(["img2pdf", "--version"], capture_output=True, text=True).stdout.strip()
    return f"nimbra-convert at {results_file.commit()}, {img2pdf}"


def comparison_table(cases):
    lines = [
        "| case | images | input MB | wall s ours | wall s img2pdf | wall ratio "
        "| CPU s ours | CPU s img2pdf | peak MB ours | peak MB img2pdf "
        "| PDF MB ours | PDF MB img2pdf | size ratio |",
        "|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|",
    ]
    for case in cases:
        o, t = case.ours, case.theirs
        ow, tw = o.median("wall"), t.median("wall")
        op, tp = o.median("peak"), t.median("peak")
        lines.append(
            f"| {case.name} | {len(case.files)} | {case.input_bytes / MB:.1f} "
            f"| {fmt(ow)} | {fmt(tw)} | {fmt(ratio(ow, tw), 3)} "
            f"| {fmt(o.median('cpu'))} | {fmt(t.median('cpu'))} "
            f"| {fmt(op and op / MB, 1)} | {fmt(tp and tp / MB, 1)} "
            f"| {fmt(o.size / MB if o.size else None, 1)} | {fmt(t.size / MB if t.size else None, 1)} "
            f"| {fmt(ratio(o.size or None, t.size), 3)} |")
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--bin", required=True)
    parser.add_argument("--corpus", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--results", required=True)
    args = parser.parse_args()

    images = os.path.join(args.corpus, "images")
    folders = [os.path.join(images, f) for f in FORMATS]
    started = datetime.datetime.now().astimezone()
    load = os.getloadavg()[0]

    cases = [Case("whole corpus", folders, [f for d in folders for f in images_in(d)])]
    cases += [Case(name, [d], images_in(d)) for name, d in zip(FORMATS, folders)]
    jpeg400 = os.path.join(args.corpus, "jpeg400")
    cases.append(Case("400 JPEGs", [jpeg400], images_in(jpeg400)))

    outputs = {}
    for case in cases:
        print(f"bench: {case.name} ({len(case.files)} images) …", file=sys.stderr, flush=True)
        outputs[case.name] = run_case(case, args.bin, args.out, args.runs)
        for who, result in (("nimbra-convert", case.ours), ("img2pdf", case.theirs)):
            if result.error:
                print(f"bench:   {who} failed: {result.error}", file=sys.stderr)

    print("bench: copying the pass-through folders' bytes …", file=sys.stderr, flush=True)
    by_name = {c.name: c for c in cases}
    copies = {f: copy_comparison(by_name[f], args.bin, args.out, args.runs) for f in PASS_THROUGH}

    print(f"bench: probing {PROBE_IMAGES} images …", file=sys.stderr, flush=True)
    probe = probe_time(args.bin, os.path.join(args.corpus, "probe1000"), args.out, args.runs)

    print("bench: comparing the pixels of both whole-corpus PDFs …", file=sys.stderr, flush=True)
    whole = cases[0]
    if whole.ours.error or whole.theirs.error:
        pixels = {"images": 0, "identical": 0, "same_pixels": 0, "notes": [],
                  "mismatches": ["no PDF to compare: a conversion failed"]}
    else:
        with tempfile.TemporaryDirectory(dir=args.out) as work:
            pixels = check_same_pixels(*outputs[whole.name], work)

    # --- targets
    targets = []

    def target(name, ok, figure):
        targets.append((name, bool(ok), figure))

    def wall_ratio(case):
        if case.ours.error or case.theirs.error:
            return None
        return ratio(case.ours.median("wall"), case.theirs.median("wall"))

    r = wall_ratio(whole)
    target(f"whole corpus wall time ≤ {WHOLE_CORPUS_WALL:.2f} of img2pdf's",
           r is not None and r <= WHOLE_CORPUS_WALL, fmt(r, 3))
    for name in FORMATS:
        r = wall_ratio(by_name[name])
        target(f"{name} wall time ≤ {FORMAT_FOLDER_WALL} of img2pdf's",
               r is not None and r <= FORMAT_FOLDER_WALL, fmt(r, 3))
    r = None if whole.ours.error or whole.theirs.error else ratio(whole.ours.size, whole.theirs.size)
    target(f"whole corpus PDF size ≤ {WHOLE_CORPUS_SIZE:.2f} of img2pdf's",
           r is not None and r <= WHOLE_CORPUS_SIZE, fmt(r, 3))
    for name in ("whole corpus", "400 JPEGs"):
        case = by_name[name]
        peak = None if case.ours.error else case.ours.median("peak")
        target(f"{name} peak memory ≤ {PEAK_MEMORY_BYTES // MB} MB",
               peak is not None and peak <= PEAK_MEMORY_BYTES,
               "–" if peak is None else f"{peak / MB:.1f} MB")
    for name in PASS_THROUGH:
        _, durable, ours = copies[name]
        r = ratio(ours, durable)
        target(f"{name} wall time ≤ {COPY_TIME_FACTOR:g}× copying its bytes durably",
               r is not None and r <= COPY_TIME_FACTOR, "–" if r is None else f"{r:.2f}×")
    probe_wall = None if probe.error else probe.median("wall")
    target(f"probing {PROBE_IMAGES:,} images < {PROBE_SECONDS} s",
           probe_wall is not None and probe_wall < PROBE_SECONDS,
           "–" if probe_wall is None else f"{probe_wall:.3f} s")
    target("same pixels in both whole-corpus PDFs", not pixels["mismatches"],
           f"{pixels['images']} images, {len(pixels['mismatches'])} mismatches")

    # --- report
    lines = [
        "# Benchmark results",
        "",
        f"Latest `bench/run`: {started:%Y-%m-%d %H:%M %Z}. "
        f"Machine: {results_file.machine()}; "
        f"load average {load:.2f} when it started. {versions(args.bin)}.",
        f"Medians of {args.runs} runs of each tool per case after a warm-up, the tools "
        "alternating; CPU is user + system time, peak is the largest resident set; MB are 10⁶ "
        "bytes. nimbra-convert gets the folders, img2pdf the same files in the same order.",
        "",
        "## nimbra-convert against img2pdf",
        "",
        *comparison_table(cases),
        "",
        "## Pass-through formats against copying their bytes",
        "",
        f"Copying is one `cat` of the folder's files into one new file; a durable copy is the "
        f"same `cat` followed by `sync` of the file and its folder, as nimbra-convert forces its "
        f"output to disk before it reports success; converting is one nimbra-convert of the "
        f"folder into one new PDF; all start-up included; {args.runs * COPY_RUN_FACTOR} runs of "
        f"each after a warm-up, alternating in one loop. The target compares with the durable "
        f"copy.",
        "",
        "| folder | input MB | copy s | durable copy s | nimbra-convert s | ratio to durable copy "
        "| ratio to copy |",
        "|---|--:|--:|--:|--:|--:|--:|",
    ]
    for name in PASS_THROUGH:
        case = by_name[name]
        copy, durable, ours = copies[name]
        lines.append(f"| {name} | {case.input_bytes / MB:.1f} | {copy:.3f} | {durable:.3f} "
                     f"| {fmt(ours, 3)} | {fmt(ratio(ours, durable))} | {fmt(ratio(ours, copy))} |")
    lines += [
        "",
        "## Probe",
        "",
        f"`nimbra-convert --info` on a folder of {PROBE_IMAGES:,} images (the corpus's files, "
        "every format, linked under new names):",
        "",
        "| wall s | CPU s | peak MB |",
        "|--:|--:|--:|",
        f"| {fmt(probe.median('wall'), 3)} | {fmt(probe.median('cpu'), 3)} "
        f"| {fmt(probe.median('peak') and probe.median('peak') / MB, 1)} |"
        + (f"\n\nProbe failed: {probe.error}" if probe.error else ""),
        "",
        "## Same pixels",
        "",
        f"Every image of both whole-corpus PDFs, extracted with `pdfimages` (data as stored, else decoded): "
        f"{pixels['images']} compared, {pixels['identical']} with identical data, "
        f"{pixels['same_pixels']} with other data but the same pixels, "
        f"{len(pixels['mismatches'])} mismatches.",
    ]
    if pixels["mismatches"]:
        lines += ["", "Mismatches:", ""] + [f"- {m}" for m in pixels["mismatches"]]
    if pixels["notes"]:
        shown = pixels["notes"][:12]
        lines += ["", "Stored differently (same pixels unless listed above):", ""]
        lines += [f"- {n}" for n in shown]
        if len(pixels["notes"]) > len(shown):
            lines.append(f"- … and {len(pixels['notes']) - len(shown)} more")
    failures = [(c.name, who, r.error) for c in cases
                for who, r in (("nimbra-convert", c.ours), ("img2pdf", c.theirs)) if r.error]
    if failures:
        lines += ["", "## Failed runs", ""] + [f"- {n}, {w}: {e}" for n, w, e in failures]
    lines += ["", "## Targets", "", "| target | measured | result |", "|---|--:|---|"]
    lines += [f"| {name} | {figure} | {'PASS' if ok else 'FAIL'} |" for name, ok, figure in targets]
    passed = sum(ok for _, ok, _ in targets)
    lines += ["", f"{passed} of {len(targets)} targets pass.", ""]

    text = "\n".join(lines)
    print(text)
    os.makedirs(os.path.dirname(os.path.abspath(args.results)), exist_ok=True)
    # The other benchmarks keep their sections after this one in the same file.
    kept = results_file.appended_tail(args.results)
    with open(args.results, "w") as f:
        f.write(text + ("\n" + kept if kept else ""))
    print(f"bench: written to {args.results}", file=sys.stderr)
    return 0 if passed == len(targets) else 1


if __name__ == "__main__":
    sys.exit(main())
