#!/usr/bin/python3
"""The image quality Smaller against Ghostscript's pdfwrite with -dPDFSETTINGS=/ebook, which
users are told to run on a lossless PDF to make it small enough to send.

For each case (the benchmark corpus, and 40 large phone-style photos) it makes the lossless PDF
with nimbra-convert, then times, runs after runs and alternately, `nimbra-convert --quality
smaller` on the images and `gs ... /ebook` on the lossless PDF: wall time, peak memory (GNU
time), size. Then, for every continuous-tone page, the PSNR of the page image (as pdfimages
decodes it) against the source decoded by ImageMagick and averaged down to the same size by
exact area averaging. Called by bench/smaller, which builds the program and the images."""

import argparse
import datetime
import glob
import os
import re
import statistics
import subprocess
import sys
import tempfile

import numpy as np

import results_file

MB = 1_000_000
TIME_RATIO = 0.20
PEAK_BYTES = 60 * MB
SECTION = "## Image quality Smaller against Ghostscript"

CONTINUOUS = ["jpeg", "png", "png-alpha", "bmp", "gif", "jp2", "phone"]


def run_timed(argv):
    """Wall seconds and peak resident bytes of one run, through GNU time."""
    with tempfile.NamedTemporaryFile(mode="r") as report:
        subprocess.run(["/usr/bin/time", "-f", "%e %M", "-o", report.name] + argv, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wall, kb = report.read().split()[-2:]
    return float(wall), int(kb) * 1024


def image_files(folders):
    files = []
    for folder in folders:
        files += sorted(f for f in glob.glob(os.path.join(folder, "*")) if os.path.isfile(f))
    return files


def read_pnm(path):
    with open(path, "rb") as f:
        data = f.read()
    header = re.match(rb"(P[56])\s+(?:#.*\s+)*(\d+)\s+(\d+)\s+(\d+)\s", data)
    magic, width, height, top = header.group(1), *map(int, header.groups()[1:])
    channels = 3 if magic == b"P6" else 1
    pixels = np.frombuffer(data[header.end():], dtype=np.uint8 if top < 256 else ">u2")
    return pixels[: width * height * channels].reshape(height, width, channels).astype(np.float64)


def source_pixels(path, work):
    out = os.path.join(work, "source.ppm")
    subprocess.run(["convert", path + "[0]", "-alpha", "off", "-depth", "8", "ppm:" + out],
                   check=True, stderr=subprocess.DEVNULL)
    return read_pnm(out)


def area_average_axis(image, n_out, axis):
    """Each output sample the exact mean of the input span it covers, along one axis: the
    difference of the running sum at the span's two ends, fractional ends included."""
    a = np.moveaxis(image, axis, 0)
    n_in = a.shape[0]
    running = np.concatenate([np.zeros((1,) + a.shape[1:]), np.cumsum(a, axis=0)])
    edges = np.arange(n_out + 1) * (n_in / n_out)
    whole = np.minimum(np.floor(edges).astype(int), n_in)
    part = (edges - whole)[(slice(None),) + (None,) * (a.ndim - 1)]
    at_edges = running[whole] + part * a[np.minimum(whole, n_in - 1)]
    return np.moveaxis((at_edges[1:] - at_edges[:-1]) / (n_in / n_out), 0, axis)


def area_average(image, width, height):
    return area_average_axis(area_average_axis(image, height, 0), width, 1)


def psnr(a, b):
    mse = float(np.mean((a - b) ** 2))
    return 99.0 if mse == 0 else 10 * np.log10(255.0 ** 2 / mse)


def page_images(pdf, work):
    """Each page's first image (the colour, not the soft mask), decoded, in page order."""
    root = os.path.join(work, "page")
    for f in glob.glob(root + "*"):
        os.remove(f)
    listing = subprocess.run(["pdfimages", "-list", pdf], capture_output=True, text=True,
                             check=True).stdout.splitlines()[2:]
    subprocess.run(["pdfimages", pdf, root], check=True)
    files = sorted(glob.glob(root + "-*"))
    pages = {}
    for line, path in zip(listing, files):
        fields = line.split()
        page, kind, encoding = int(fields[0]), fields[2], fields[8]
        if kind == "image" and page not in pages:
            pages[page] = (path, encoding)
    return pages


def page_psnrs(pdf, sources, work):
    """PSNR of each continuous-tone page against its source at the page image's size; page N is
    the N-th source. Pages without an image of their own (a writer may draw one otherwise) are
    counted apart."""
    pages = page_images(pdf, work)
    if max(pages, default=0) > len(sources):
        raise RuntimeError(f"{pdf}: page {max(pages)} for {len(sources)} sources")
    values = []
    missing = 0
    for number, source in enumerate(sources, start=1):
        if os.path.basename(os.path.dirname(source)) not in CONTINUOUS:
            continue
        if number not in pages:
            missing += 1
            continue
        got = read_pnm(pages[number][0])
        want = source_pixels(source, work)
        if got.shape[2] != want.shape[2]:
            got = np.repeat(got, want.shape[2] // got.shape[2], axis=2)
        values.append(psnr(got, area_average(want, got.shape[1], got.shape[0])))
    return values, missing


def smaller_command(args, folders, output, quality):
    return [args.bin, *folders, "-o", output, "--force", "--quiet", "--quality", "smaller",
            "--max-dpi", str(args.dpi), "--jpeg-quality", str(quality)]


def time_case(case, folders, args, work):
    """Times ours and Ghostscript's, alternately; sizes and peaks. The PSNRs come later
    (add_quality), so that every timed run of every case happens first, together."""
    lossless = os.path.join(work, case + "-lossless.pdf")
    ours = os.path.join(work, case + "-smaller.pdf")
    theirs = os.path.join(work, case + "-gs.pdf")
    subprocess.run([args.bin, *folders, "-o", lossless, "--force", "--quiet"], check=True)
    nimbra = smaller_command(args, folders, ours, args.jpeg_quality)
    gs = ["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
          "-dPDFSETTINGS=/ebook", "-sOutputFile=" + theirs, lossless]
    times = {"ours": [], "gs": []}
    peaks = {"ours": [], "gs": []}
    for _ in range(args.runs):
        for name, argv in (("ours", nimbra), ("gs", gs)):
            wall, peak = run_timed(argv)
            times[name].append(wall)
            peaks[name].append(peak)
    return {
        "case": case,
        "folders": folders,
        "ours_pdf": ours,
        "gs_pdf": theirs,
        "images": len(image_files(folders)),
        "lossless": os.path.getsize(lossless),
        "ours_time": statistics.median(times["ours"]),
        "gs_time": statistics.median(times["gs"]),
        "ours_peak": max(peaks["ours"]),
        "gs_peak": max(peaks["gs"]),
        "ours_size": os.path.getsize(ours),
        "gs_size": os.path.getsize(theirs),
    }


def add_quality(result, args, work):
    """PSNR of both outputs, and size and PSNR of ours at each JPEG quality of --sweep."""
    sources = image_files(result["folders"])
    ours_psnr, result["ours_missing"] = page_psnrs(result["ours_pdf"], sources, work)
    gs_psnr, result["gs_missing"] = page_psnrs(result["gs_pdf"], sources, work)
    result["ours_psnr"] = statistics.mean(ours_psnr) if ours_psnr else float("nan")
    result["gs_psnr"] = statistics.mean(gs_psnr) if gs_psnr else float("nan")
    result["ours_psnr_min"] = min(ours_psnr) if ours_psnr else float("nan")
    result["gs_psnr_min"] = min(gs_psnr) if gs_psnr else float("nan")
    result["pages"] = len(ours_psnr)
    result["gs_pages"] = len(gs_psnr)
    result["sweep"] = [(args.jpeg_quality, result["ours_size"], result["ours_psnr"])]
    for quality in args.sweep:
        if quality == args.jpeg_quality:
            continue
        pdf = os.path.join(work, f"{result['case']}-smaller-q{quality}.pdf")
        subprocess.run(smaller_command(args, result["folders"], pdf, quality), check=True)
        values, _ = page_psnrs(pdf, sources, work)
        result["sweep"].append((quality, os.path.getsize(pdf),
                                statistics.mean(values) if values else float("nan")))
    result["sweep"].sort()


def smallest_at_gs_psnr(result):
    """The smallest of our outputs (main run and sweep) whose mean PSNR is at least
    Ghostscript's, as (quality, bytes, PSNR), or None."""
    reaching = [point for point in result["sweep"] if point[2] >= result["gs_psnr"]]
    return min(reaching, key=lambda point: point[1]) if reaching else None


def size_check(r):
    best = smallest_at_gs_psnr(r)
    if best is None:
        measured = (f"no JPEG quality of {', '.join(str(q) for q, _, _ in r['sweep'])} reaches "
                    f"{r['gs_psnr']:.2f} dB")
        return ("size ≤ Ghostscript's at equal or better PSNR", r["case"], measured, False)
    quality, size, value = best
    measured = (f"{size / r['gs_size']:.3f} at JPEG quality {quality}: {value:.2f} dB vs "
                f"{r['gs_psnr']:.2f} dB")
    return ("size ≤ Ghostscript's at equal or better PSNR", r["case"], measured,
            size <= r["gs_size"])


def sweep_lines(results):
    lines = ["", "Size against PSNR: `nimbra-convert --quality smaller` at each JPEG quality "
             "(one run each), beside Ghostscript's /ebook output.", "",
             "| case | JPEG quality | ours MB | ours PSNR | gs MB | gs PSNR |",
             "|---|--:|--:|--:|--:|--:|"]
    for r in results:
        for quality, size, value in r["sweep"]:
            lines.append(f"| {r['case']} | {quality} | {size / MB:.2f} | {value:.2f} | "
                         f"{r['gs_size'] / MB:.2f} | {r['gs_psnr']:.2f} |")
    return lines


def table(results, args, started, load):
    lines = [SECTION, "",
             f"Latest `bench/smaller`: {started:%Y-%m-%d %H:%M} UTC, nimbra-convert at "
             f"{results_file.commit()}. Machine: {results_file.machine()}; load average "
             f"{load:.2f} when it started.", "",
             f"`bench/smaller` ({args.runs} runs each, alternately; medians of wall time, the "
             f"largest peak): `nimbra-convert --quality smaller --max-dpi {args.dpi} "
             f"--jpeg-quality {args.jpeg_quality}` on the images against "
             "`gs -sDEVICE=pdfwrite -dPDFSETTINGS=/ebook` (Ghostscript "
             f"{subprocess.run(['gs', '--version'], capture_output=True, text=True).stdout.strip()}"
             ") on the lossless PDF of the same images. PSNR: every continuous-tone page image "
             "as pdfimages decodes it against its source averaged down to the same size (exact "
             "area average), mean and lowest.", "",
             "| case | images | lossless MB | ours s | gs s | time ratio | ours peak MB | "
             "gs peak MB | ours MB | gs MB | size ratio | ours PSNR (min) | gs PSNR (min) |",
             "|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|"]
    for r in results:
        lines.append(
            f"| {r['case']} | {r['images']} | {r['lossless'] / MB:.1f} | {r['ours_time']:.2f} | "
            f"{r['gs_time']:.2f} | {r['ours_time'] / r['gs_time']:.3f} | "
            f"{r['ours_peak'] / MB:.1f} | {r['gs_peak'] / MB:.1f} | {r['ours_size'] / MB:.2f} | "
            f"{r['gs_size'] / MB:.2f} | {r['ours_size'] / r['gs_size']:.3f} | "
            f"{r['ours_psnr']:.2f} ({r['ours_psnr_min']:.2f}) | "
            f"{r['gs_psnr']:.2f} ({r['gs_psnr_min']:.2f}) |")
    lines.append("")
    for r in results:
        lines.append(f"- {r['case']}: PSNR over {r['pages']} continuous-tone pages of ours and "
                     f"{r['gs_pages']} of Ghostscript's; continuous-tone pages without an image "
                     f"of their own: {r['ours_missing']} of ours, {r['gs_missing']} of "
                     "Ghostscript's.")
    lines += sweep_lines(results)
    lines += ["", "| target | case | measured | result |", "|---|---|--:|---|"]
    passed = 0
    checks = []
    for r in results:
        checks += [
            (f"wall time ≤ {TIME_RATIO:.2f} of Ghostscript's", r["case"],
             f"{r['ours_time'] / r['gs_time']:.3f}", r["ours_time"] <= TIME_RATIO * r["gs_time"]),
            size_check(r),
            (f"peak memory ≤ {PEAK_BYTES // MB} MB", r["case"], f"{r['ours_peak'] / MB:.1f} MB",
             r["ours_peak"] <= PEAK_BYTES),
        ]
    for name, case, measured, ok in checks:
        passed += ok
        lines.append(f"| {name} | {case} | {measured} | {'PASS' if ok else 'FAIL'} |")
    lines += ["", f"{passed} of {len(checks)} targets pass.", ""]
    return "\n".join(lines), passed == len(checks)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--corpus", required=True, help="the benchmark corpus's images folder")
    parser.add_argument("--phone", required=True, help="the folder of phone-style photos")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--dpi", type=int, default=150)
    parser.add_argument("--jpeg-quality", type=int, default=80)
    parser.add_argument("--sweep", default="50,60,70,80,90,95",
                        type=lambda text: [int(q) for q in text.split(",") if q],
                        help="JPEG qualities to measure size and PSNR at besides --jpeg-quality "
                             "(comma-separated; empty for none)")
    parser.add_argument("--results", help="the Markdown file to keep the table in")
    args = parser.parse_args()
    formats = ["jpeg", "png", "png-alpha", "tiff-g4", "tiff-lzw", "bmp", "gif", "jp2"]
    started = datetime.datetime.now(datetime.timezone.utc)
    load = os.getloadavg()[0]
    with tempfile.TemporaryDirectory() as work:
        results = [
            time_case("corpus", [os.path.join(args.corpus, f) for f in formats], args, work),
            time_case("phone", [args.phone], args, work),
        ]
        for result in results:
            add_quality(result, args, work)
    text, ok = table(results, args, started, load)
    print(text)
    if args.results:
        results_file.keep_section(args.results, SECTION, text)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
