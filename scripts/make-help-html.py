#!/usr/bin/env python3
"""Makes the help pages Nimbra_En.html, Nimbra_Cn.html and Nimbra_JP.html from the same sources
as the RTF help documents (doc/src/help_*.md, read by make-help-rtf.py): the help in a form that
every desktop opens, for a desktop that has no program for the RTF documents. The build runs it.

    scripts/make-help-html.py --out DIR
"""

import argparse
import html
import importlib.util
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent

_spec = importlib.util.spec_from_file_location("make_help_rtf", ROOT / "scripts" / "make-help-rtf.py")
rtf = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(rtf)

# Page name and the language of its text (BCP 47), by the RTF table's language key.
PAGES = {
    "en": ("Nimbra_En.html", "en"),
    "cn": ("Nimbra_Cn.html", "zh-CN"),
    "jp": ("Nimbra_JP.html", "ja"),
}

STYLE = """body { font-family: "Noto Sans", "Noto Sans CJK SC", "Noto Sans CJK JP", sans-serif;
  max-width: 52em; margin: 2em auto; padding: 0 1em; line-height: 1.55; color: #1f2937; }
h1, h2 { color: #1d4ed8; } h3 { color: #1f2937; }
code, pre { font-family: "DejaVu Sans Mono", monospace; font-size: 0.92em; }
pre { background: #f3f5f8; padding: 0.6em 0.9em; overflow-x: auto; }
table { border-collapse: collapse; margin: 0.5em 0 1em; }
th, td { border: 1px solid #c9cfd8; padding: 0.25em 0.5em; text-align: left; vertical-align: top; }
th { background: #f3f5f8; }"""


def inline(text):
    """Inline `code` and **bold** as HTML; the rest escaped."""
    out, at = [], 0
    for match in rtf.INLINE.finditer(text):
        out.append(html.escape(text[at:match.start()], quote=False))
        if match.group(1) is not None:
            out.append("<code>%s</code>" % html.escape(match.group(1), quote=False))
        else:
            out.append("<strong>%s</strong>" % inline(match.group(2)))
        at = match.end()
    out.append(html.escape(text[at:], quote=False))
    return "".join(out)


def render_block(kind, payload):
    if kind in ("h1", "h2", "h3"):
        return "<%s>%s</%s>\n" % (kind, inline(payload), kind)
    if kind == "para":
        return "<p>%s</p>\n" % inline(payload)
    if kind == "list":
        tag = "ul" if payload[0][0] == "-" else "ol"
        items = "".join("<li>%s</li>\n" % inline(text) for _marker, text in payload)
        return "<%s>\n%s</%s>\n" % (tag, items, tag)
    if kind == "code":
        return "<pre>%s</pre>\n" % html.escape("\n".join(payload), quote=False)
    if kind == "table":
        rows, header = payload
        out = ["<table>\n"]
        for n, row in enumerate(rows):
            cell = "th" if header and n == 0 else "td"
            out.append("<tr>%s</tr>\n" % "".join(
                "<%s>%s</%s>" % (cell, inline(c), cell) for c in row))
        out.append("</table>\n")
        return "".join(out)
    raise ValueError(kind)


def render(source, language):
    blocks = rtf.parse_blocks(source)
    if not blocks or blocks[0][0] != "h1":
        raise ValueError("a source starts with its '# ' title")
    title = re.sub(r"[`*]", "", blocks[0][1])
    body = "".join(render_block(kind, payload) for kind, payload in blocks)
    return ("<!DOCTYPE html>\n<html lang=\"%s\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<title>%s</title>\n<style>\n%s\n</style>\n</head>\n<body>\n%s</body>\n</html>\n"
            % (PAGES[language][1], html.escape(title), STYLE, body))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", type=pathlib.Path, required=True)
    args = parser.parse_args()
    args.out.mkdir(parents=True, exist_ok=True)
    for language, (source_name, *_rest) in rtf.LANGUAGES.items():
        source = (ROOT / "doc" / "src" / source_name).read_text(encoding="utf-8")
        (args.out / PAGES[language][0]).write_text(render(source, language), encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
