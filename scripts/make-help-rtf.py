#!/usr/bin/env python3
"""Makes the help documents doc/Nimbra_En.doc, Nimbra_Cn.doc and Nimbra_JP.doc (RTF) from their
Markdown-like sources doc/src/help_en.md, help_cn.md and help_jp.md.

    scripts/make-help-rtf.py            write the three documents
    scripts/make-help-rtf.py --check    exit 1 when a document differs from its source
    scripts/make-help-rtf.py --out DIR  write them into DIR instead of doc/

The sources know this much Markdown: "#", "##" and "###" headings; paragraphs separated by blank
lines; "- " bullet items (continued by lines indented two spaces); "1. " numbered items; fenced
code blocks; tables of "| a | b |" rows, the first row a header when a "|---|" row follows it;
and inline `code` and **bold**. Every character beyond ASCII is written as \\uN? so that the
files are plain 7-bit RTF that every word processor reads.
"""

import argparse
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent

# Source, document, language id, far-east language id, body font and its character set.
LANGUAGES = {
    "en": ("help_en.md", "Nimbra_En.doc", 1033, 1033, "Noto Sans", 0),
    "cn": ("help_cn.md", "Nimbra_Cn.doc", 2052, 2052, "Noto Sans CJK SC", 134),
    "jp": ("help_jp.md", "Nimbra_JP.doc", 1041, 1041, "Noto Sans CJK JP", 128),
}

TEXT_WIDTH = 9638  # twips: A4 less two margins of 2 cm
BODY_SIZE = 21  # half-points
CODE_SIZE = 19


def is_wide(ch):
    return ord(ch) >= 0x2E80


def escape(text):
    """Plain text as RTF: specials escaped, everything beyond ASCII as \\uN?."""
    out = []
    for ch in text:
        code = ord(ch)
        if ch in "\\{}":
            out.append("\\" + ch)
        elif ch == "\t":
            out.append("\\tab ")
        elif 0x20 <= code < 0x7F:
            out.append(ch)
        elif code < 0x20:
            raise ValueError("control character U+%04X in text" % code)
        else:
            units = [code] if code < 0x10000 else [
                0xD800 + ((code - 0x10000) >> 10), 0xDC00 + ((code - 0x10000) & 0x3FF)]
            for unit in units:
                out.append("\\u%d?" % (unit - 0x10000 if unit >= 0x8000 else unit))
    return "".join(out)


INLINE = re.compile(r"`([^`]+)`|\*\*(.+?)\*\*")


def inline(text):
    """Inline `code` and **bold** as RTF groups; the rest escaped."""
    out, at = [], 0
    for match in INLINE.finditer(text):
        out.append(escape(text[at:match.start()]))
        if match.group(1) is not None:
            out.append("{\\f1\\fs%d %s}" % (CODE_SIZE, escape(match.group(1))))
        else:
            out.append("{\\b %s}" % inline(match.group(2)))
        at = match.end()
    out.append(escape(text[at:]))
    result = "".join(out)
    if "`" in text[at:] or "**" in text[at:]:
        raise ValueError("unclosed inline mark in: " + text)
    return result


def join_lines(lines):
    """Lines of one paragraph as one text: no blank between two CJK characters."""
    text = ""
    for line in (l.strip() for l in lines):
        if text and not (is_wide(text[-1]) and is_wide(line[0])):
            text += " "
        text += line
    return text


def parse_blocks(source):
    """The blocks of a source: (kind, payload) in order."""
    blocks, lines, i = [], source.splitlines(), 0
    while i < len(lines):
        line = lines[i]
        if not line.strip():
            i += 1
        elif line.startswith("```"):
            j = i + 1
            while j < len(lines) and not lines[j].startswith("```"):
                j += 1
            if j == len(lines):
                raise ValueError("unclosed code block at line %d" % (i + 1))
            blocks.append(("code", lines[i + 1:j]))
            i = j + 1
        elif re.match(r"#{1,3} ", line):
            level = len(line) - len(line.lstrip("#"))
            blocks.append(("h%d" % level, line[level + 1:].strip()))
            i += 1
        elif line.startswith("|"):
            rows, header = [], False
            while i < len(lines) and lines[i].startswith("|"):
                cells = [c.strip() for c in lines[i].strip().strip("|").split("|")]
                if all(re.fullmatch(r":?-+:?", c) for c in cells):
                    header = len(rows) == 1
                else:
                    rows.append(cells)
                i += 1
            if len({len(r) for r in rows}) != 1:
                raise ValueError("table rows of different lengths near line %d" % i)
            blocks.append(("table", (rows, header)))
        elif re.match(r"(- |\d+\. )", line):
            items = []
            while i < len(lines) and re.match(r"(- |\d+\. )", lines[i]):
                marker = re.match(r"(- |\d+\. )", lines[i]).group(1)
                item = [lines[i][len(marker):]]
                i += 1
                while i < len(lines) and lines[i].startswith("  ") and lines[i].strip():
                    item.append(lines[i])
                    i += 1
                items.append((marker.strip(), join_lines(item)))
            blocks.append(("list", items))
        else:
            para = []
            while (i < len(lines) and lines[i].strip() and not lines[i].startswith(("```", "|"))
                   and not re.match(r"(#{1,3} |- |\d+\. )", lines[i])):
                para.append(lines[i])
                i += 1
            blocks.append(("para", join_lines(para)))
    return blocks


def display_width(text):
    return sum(2 if is_wide(ch) else 1 for ch in re.sub(r"[`*]", "", text))


def column_edges(rows):
    """Right edges of the columns: shares by the widest text, none below a tenth."""
    widths = [max(display_width(r[c]) for r in rows) for c in range(len(rows[0]))]
    total = sum(widths)
    shares = [max(w / total, 0.1) for w in widths]
    scale = TEXT_WIDTH / sum(shares)
    edges, at = [], 0
    for share in shares:
        at += share * scale
        edges.append(int(round(at)))
    edges[-1] = TEXT_WIDTH
    return edges


BORDER = "".join("\\clbrdr%s\\brdrs\\brdrw10\\brdrcf4" % side for side in "tlbr")
BODY = "\\pard\\plain\\f0\\fs%d" % BODY_SIZE


def render_block(kind, payload):
    if kind == "h1":
        return "{\\pard\\plain\\s1\\keepn\\sb120\\sa240\\outlinelevel0\\b\\f0\\fs40\\cf2 %s\\par}\n" % inline(payload)
    if kind == "h2":
        return "{\\pard\\plain\\s2\\keepn\\sb360\\sa120\\outlinelevel1\\b\\f0\\fs30\\cf2 %s\\par}\n" % inline(payload)
    if kind == "h3":
        return "{\\pard\\plain\\s3\\keepn\\sb240\\sa80\\outlinelevel2\\b\\f0\\fs24\\cf1 %s\\par}\n" % inline(payload)
    if kind == "para":
        return "{%s\\sa120\\sl276\\slmult1 %s\\par}\n" % (BODY, inline(payload))
    if kind == "list":
        out = []
        for marker, text in payload:
            mark = "\\bullet" if marker == "-" else escape(marker)
            out.append("{%s\\fi-340\\li567\\tx567\\sa60\\sl276\\slmult1 %s\\tab %s\\par}\n"
                       % (BODY, mark, inline(text)))
        out.append("{%s\\sa60\\fs8\\par}\n" % BODY)
        return "".join(out)
    if kind == "code":
        body = "\\line\n".join(escape(line) for line in payload)
        return "{\\pard\\plain\\li340\\sb60\\sa160\\f1\\fs%d %s\\par}\n" % (CODE_SIZE, body)
    if kind == "table":
        rows, header = payload
        edges = column_edges(rows)
        out = []
        for n, row in enumerate(rows):
            bold = "\\b" if header and n == 0 else ""
            shade = "\\clcbpat5" if header and n == 0 else ""
            out.append("\\trowd\\trgaph85\\trleft0" + ("\\trhdr" if bold else "") + "".join(
                "%s%s\\cellx%d" % (BORDER, shade, e) for e in edges) + "\n")
            for cell in row:
                out.append("\\pard\\plain\\intbl\\sa40\\f0\\fs%d%s %s\\cell\n"
                           % (BODY_SIZE - 1, bold, inline(cell)))
            out.append("\\row\n")
        out.append("{%s\\sa120\\par}\n" % BODY)
        return "".join(out)
    raise ValueError(kind)


def render(source, language):
    _, _, lang, lang_fe, font, charset = LANGUAGES[language]
    blocks = parse_blocks(source)
    if not blocks or blocks[0][0] != "h1":
        raise ValueError("a source starts with its '# ' title")
    fonts = ("{\\fonttbl{\\f0\\fnil\\fcharset%d %s;}{\\f1\\fmodern\\fprq1\\fcharset0 DejaVu Sans Mono;}"
             "{\\f2\\fswiss\\fcharset0 Noto Sans;}}\n" % (charset, font))
    colours = ("{\\colortbl;\\red31\\green41\\blue55;\\red29\\green78\\blue216;"
               "\\red75\\green85\\blue99;\\red201\\green207\\blue216;\\red243\\green245\\blue248;}\n")
    styles = ("{\\stylesheet{\\s0\\f0\\fs%d Normal;}"
              "{\\s1\\keepn\\outlinelevel0\\b\\f0\\fs40\\cf2\\sbasedon0\\snext0 heading 1;}"
              "{\\s2\\keepn\\outlinelevel1\\b\\f0\\fs30\\cf2\\sbasedon0\\snext0 heading 2;}"
              "{\\s3\\keepn\\outlinelevel2\\b\\f0\\fs24\\cf1\\sbasedon0\\snext0 heading 3;}}\n" % BODY_SIZE)
    info = "{\\info{\\title %s}{\\author Nimbra}}\n" % escape(blocks[0][1])
    page = ("\\paperw11906\\paperh16838\\margl1134\\margr1134\\margt1134\\margb1134"
            "\\viewkind4\\uc1\n")
    head = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang%d\\deflangfe%d\n" % (lang, lang_fe)
    body = "".join(render_block(kind, payload) for kind, payload in blocks)
    return head + fonts + colours + styles + info + page + body + "}\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--out", type=pathlib.Path, default=ROOT / "doc")
    args = parser.parse_args()
    stale = []
    for language, (source_name, document, *_rest) in LANGUAGES.items():
        source = (ROOT / "doc" / "src" / source_name).read_text(encoding="utf-8")
        rtf = render(source, language).encode("ascii")
        target = args.out / document
        if args.check:
            if not target.exists() or target.read_bytes() != rtf:
                stale.append(str(target))
        else:
            args.out.mkdir(parents=True, exist_ok=True)
            target.write_bytes(rtf)
    for path in stale:
        print("make-help-rtf: %s differs from its source; run scripts/make-help-rtf.py" % path,
              file=sys.stderr)
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main())
