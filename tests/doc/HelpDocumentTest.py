#!/usr/bin/env python3
"""The help documents doc/Nimbra_En.doc, Nimbra_Cn.doc and Nimbra_JP.doc: valid 7-bit RTF that
decodes to text in its language, made from doc/src by scripts/make-help-rtf.py, naming what the
program really has (the main window's controls, every option of nimbra-convert, every key of
OutPutSet.ini, the messages of its string table), and copied beside the programs by the build.

    HelpDocumentTest.py SOURCE_DIR BUILD_DIR NIMBRA_CONVERT [unittest arguments]
"""

import html.parser
import pathlib
import re
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "support"))
from string_table import read_string_table  # noqa: E402

SOURCE = BUILD = CONVERT = None

# Document, skin folder, string table, words only a document in that language holds.
LANGUAGES = {
    "en": ("Nimbra_En.doc", "en", "strings_en.txt", ["password", "Getting started"], None),
    "cn": ("Nimbra_Cn.doc", "cn", "strings_zh.txt", ["密码", "快速上手"], 134),
    "jp": ("Nimbra_JP.doc", "jp", "strings_ja.txt", ["パスワード", "はじめに"], 128),
}

# Messages the documents explain, quoted as the program shows them in each language.
EXPLAINED_MESSAGES = [109, 110, 111, 112, 113, 114, 115, 156, 160, 162, 163, 166, 167, 168, 169,
                      170, 171, 172, 173, 174, 178, 180, 181, 182, 209, 210, 211, 212]

# Groups whose text is not part of the document's body.
SKIPPED_DESTINATIONS = {"fonttbl", "colortbl", "stylesheet", "info", "pict", "header", "footer",
                        "generator", "listtable", "listoverridetable"}

SPECIAL_WORDS = {"par": "\n", "line": "\n", "row": "\n", "tab": "\t", "cell": "\t",
                 "bullet": "\u2022", "emdash": "\u2014", "endash": "\u2013",
                 "lquote": "\u2018", "rquote": "\u2019", "ldblquote": "\u201c",
                 "rdblquote": "\u201d"}

TOKEN = re.compile(rb"\\([a-zA-Z]+)(-?\d+)? ?|\\'([0-9a-fA-F]{2})|\\(.)|([{}])|([\r\n])|([^\\{}\r\n]+)",
                   re.S)


class RtfError(Exception):
    pass


def check_rtf(data):
    """Raises RtfError unless `data` is one balanced {\\rtf1 ...} group of 7-bit text."""
    if not data.startswith(b"{\\rtf1"):
        raise RtfError("does not start with {\\rtf1")
    if any(byte > 0x7E or (byte < 0x20 and byte not in b"\r\n\t") for byte in data):
        raise RtfError("holds a byte that is not 7-bit text")
    depth, end = 0, None
    for match in TOKEN.finditer(data):
        if end is not None and match.group().strip():
            raise RtfError("text after the closing brace")
        if match.group(5) == b"{":
            depth += 1
        elif match.group(5) == b"}":
            depth -= 1
            if depth < 0:
                raise RtfError("a closing brace without its opening brace")
            if depth == 0:
                end = match.end()
    if depth != 0 or end is None:
        raise RtfError("braces do not balance")


def decode_rtf(data):
    """The text of an RTF document: \\uN and \\'hh decoded, fallbacks and skipped groups left out."""
    check_rtf(data)
    out, stack = [], []
    ignorable, uc, skip = False, 1, 0
    group_start = False
    for match in TOKEN.finditer(data):
        word, number, hexa, symbol, brace, newline, text = match.groups()
        if brace == b"{":
            stack.append((ignorable, uc))
            group_start = True
            continue
        if brace == b"}":
            ignorable, uc = stack.pop()
            skip = 0
            continue
        starts_group, group_start = group_start, False
        if newline:
            continue
        if skip and (text or hexa or symbol):
            if text:
                used = min(skip, len(text))
                skip -= used
                text = text[used:]
                if not text:
                    continue
            else:
                skip -= 1
                continue
        if word:
            name = word.decode()
            if starts_group and name in SKIPPED_DESTINATIONS:
                ignorable = True
            elif name == "uc":
                uc = int(number)
            elif name == "u":
                if not ignorable:
                    out.append(chr(int(number) % 0x10000))
                skip = uc
            elif name in SPECIAL_WORDS and not ignorable:
                out.append(SPECIAL_WORDS[name])
        elif symbol:
            if symbol == b"*" and starts_group:
                ignorable = True
            elif symbol in (b"\\", b"{", b"}") and not ignorable:
                out.append(symbol.decode())
            elif symbol == b"~" and not ignorable:
                out.append("\u00a0")
        elif hexa and not ignorable:
            out.append(bytes([int(hexa, 16)]).decode("cp1252", errors="replace"))
        elif text and not ignorable:
            out.append(text.decode("ascii"))
    # Surrogate pairs written as two \uN come back as one character.
    return "".join(out).encode("utf-16", "surrogatepass").decode("utf-16")


def string_table(name):
    return read_string_table(SOURCE / "resources" / "strings" / name)


def flat(text):
    """Blanks and line breaks as one blank, for comparing texts across line breaks."""
    return re.sub(r"\s+", " ", text).strip()


class PageText(html.parser.HTMLParser):
    """The text of an HTML page, its language, and the elements left open."""
    VOID = {"meta", "br", "hr", "img", "link", "input"}

    def __init__(self):
        super().__init__()
        self.parts, self.lang, self.open_tags, self.skip = [], None, [], 0

    def handle_starttag(self, tag, attrs):
        if tag == "html":
            self.lang = dict(attrs).get("lang")
        if tag in ("style", "title"):
            self.skip += 1
        if tag not in self.VOID:
            self.open_tags.append(tag)
        if tag in ("p", "li", "td", "th", "tr", "h1", "h2", "h3", "pre", "br"):
            self.parts.append("\n")

    def handle_endtag(self, tag):
        if tag in ("style", "title"):
            self.skip -= 1
        if not self.open_tags or self.open_tags[-1] != tag:
            raise AssertionError("</%s> closes <%s>" % (tag, self.open_tags[-1:]))
        self.open_tags.pop()

    def handle_data(self, data):
        if not self.skip:
            self.parts.append(data)

    def text(self):
        return "".join(self.parts)


class RtfReaderTest(unittest.TestCase):
    """The checks themselves refuse broken RTF and decode what they should."""

    def test_refuses_broken_documents(self):
        cases = [
            (b"{\\rtf1\\ansi hello}", None),
            (b"{\\rtf1\\ansi hello", "braces do not balance"),
            (b"{\\rtf1\\ansi hello}}", "after the closing brace"),
            (b"{\\rtf1\\ansi}}{", "after the closing brace"),
            (b"{\\rtf1\\ansi hello}x", "text after the closing brace"),
            (b"{\\rtf2\\ansi hello}", "does not start"),
            ("{\\rtf1\\ansi h\u00e9llo}".encode("utf-8"), "not 7-bit"),
            (b"{\\rtf1\\ansi a\\{b}", None),
            (b"{\\rtf1\\ansi a\\}b}}", "after the closing brace"),
            (b"}{\\rtf1}", "does not start"),
        ]
        for data, error in cases:
            with self.subTest(data=data):
                if error is None:
                    check_rtf(data)
                else:
                    with self.assertRaisesRegex(RtfError, error):
                        check_rtf(data)

    def test_decodes_escapes_and_skips_destinations(self):
        data = (b"{\\rtf1\\ansi\\uc1{\\fonttbl{\\f0 Noto Sans;}}{\\*\\generator x;}"
                b"{\\info{\\title T}}A\\u23494?\\u30721?\\par \\'e9\\tab{\\b x}\\\\ \\u-10179?\\u-8704?}")
        self.assertEqual(decode_rtf(data), "A\u5bc6\u7801\n\u00e9\tx\\ \U0001F600")


class HelpDocumentTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.texts = {}
        for language, (document, *_rest) in LANGUAGES.items():
            cls.texts[language] = decode_rtf((SOURCE / "doc" / document).read_bytes())

    def test_each_document_is_rtf_with_a_font_for_its_script(self):
        for language, (document, _skin, _table, _words, charset) in LANGUAGES.items():
            with self.subTest(document=document):
                data = (SOURCE / "doc" / document).read_bytes()
                check_rtf(data)
                header = data[:200]
                self.assertIn(b"\\ansi\\ansicpg1252", header)
                fonts = re.search(rb"\{\\fonttbl(.*?)\}\}", data, re.S)
                self.assertIsNotNone(fonts)
                if charset is not None:
                    self.assertRegex(fonts.group(1),
                                     rb"\\fcharset%d Noto Sans CJK (SC|JP);" % charset)

    def test_documents_are_made_from_their_sources(self):
        with tempfile.TemporaryDirectory() as folder:
            subprocess.run([sys.executable, str(SOURCE / "scripts" / "make-help-rtf.py"),
                            "--out", folder], check=True)
            for document, *_rest in LANGUAGES.values():
                with self.subTest(document=document):
                    made = (pathlib.Path(folder) / document).read_bytes()
                    self.assertEqual(made, (SOURCE / "doc" / document).read_bytes(),
                                     "run scripts/make-help-rtf.py after editing doc/src")

    def test_text_is_in_the_document_language(self):
        for language, (document, _skin, _table, words, _charset) in LANGUAGES.items():
            text = self.texts[language]
            with self.subTest(document=document):
                for word in words + ["nimbra-convert", "OutPutSet.ini", "AES-256", "A4",
                                     "595", "842"]:
                    self.assertIn(word, text)
                self.assertNotIn("`", text)
                self.assertNotIn("**", text)
                cjk = sum(1 for ch in text if "\u3040" <= ch <= "\u9fff")
                if language == "en":
                    self.assertEqual(cjk, 0)
                else:
                    self.assertGreater(cjk, len(text) // 4)
                if language == "jp":
                    self.assertGreater(sum(1 for ch in text if "\u3040" <= ch <= "\u30ff"), 500)

    def test_every_option_of_nimbra_convert_is_described(self):
        help_text = subprocess.run([str(CONVERT), "--help"], check=True, capture_output=True,
                                   text=True).stdout
        options = set(re.findall(r"(?<![\w-])(--[a-z][a-z-]+|-[a-z])\b", help_text))
        self.assertGreaterEqual(len(options), 15)
        for language, text in self.texts.items():
            for option in sorted(options):
                with self.subTest(language=language, option=option):
                    self.assertRegex(text, r"(?<![\w-])%s(?![\w-])" % re.escape(option))

    def test_every_key_of_the_settings_file_is_described(self):
        entries = re.findall(r'\{"(\w+)", "(\w+)", (?:"([^"]*)"|(kSettingFalse))',
                             (SOURCE / "src/conversion/SettingsFileEntries.h").read_text())
        entries += re.findall(r'QStringLiteral\("(Out\w+)"\), QStringLiteral\("(\w+)"\)()()',
                              (SOURCE / "src/conversion/ConversionSettings.cpp").read_text())
        self.assertEqual(len(entries), 18)
        for language, text in self.texts.items():
            for section, key, default, flag in entries:
                default = default or ("FALSE" if flag else "")
                with self.subTest(language=language, section=section, key=key):
                    default = default.replace("\\xC2\\xB0", "\u00b0")
                    row = r"(^|\n)%s\t%s\t[^\n]*\t%s\t\n" % (
                        re.escape(section), re.escape(key),
                        re.escape(default) if default else r"[^\t\n]+")
                    self.assertTrue(re.search(row, text), "no table row " + row)
                    self.assertIn("[%s]\n%s=" % (section, key), text)

    def test_messages_are_quoted_as_the_program_shows_them(self):
        for language, (document, _skin, table, _words, _charset) in LANGUAGES.items():
            strings = string_table(table)
            text = flat(self.texts[language])
            for message in EXPLAINED_MESSAGES:
                with self.subTest(document=document, message=message):
                    self.assertIn(flat(strings[message]), text)

    def test_main_window_controls_are_named_as_the_skin_shows_them(self):
        for language, (document, skin, _table, _words, _charset) in LANGUAGES.items():
            layout = ElementTree.parse(SOURCE / "skin" / skin / "Nimbramain.xml")
            names = []
            for element in layout.iter():
                if element.tag in ("Button", "ListHeaderItem", "ListLabelElement"):
                    names.append(element.get("text") or element.get("tooltip"))
            names = [n for n in names if n]
            self.assertGreaterEqual(len(names), 20)
            for name in names:
                with self.subTest(document=document, control=name):
                    self.assertIn(name, self.texts[language])

    def test_build_makes_the_same_help_as_html_pages_beside_the_programs(self):
        pages = {"en": ("Nimbra_En.html", "en"), "cn": ("Nimbra_Cn.html", "zh-CN"),
                 "jp": ("Nimbra_JP.html", "ja")}
        for language, (page, lang) in pages.items():
            with self.subTest(page=page):
                reader = PageText()
                reader.feed((BUILD / "doc" / page).read_text(encoding="utf-8"))
                reader.close()
                self.assertEqual(reader.lang, lang)
                self.assertEqual(reader.open_tags, [])
                text = flat(reader.text())
                # Every paragraph, item, heading and table cell of the document is on the page
                # (the list markers are the page's own).
                for line in self.texts[language].replace("\t", "\n").split("\n"):
                    if flat(line) and not re.fullmatch(r"\d+\.|\u2022", flat(line)):
                        self.assertTrue(flat(line) in text, "not on the page: " + flat(line))

    def test_build_copies_the_documents_beside_the_programs(self):
        for document, *_rest in LANGUAGES.values():
            with self.subTest(document=document):
                copy = BUILD / "doc" / document
                self.assertTrue(copy.is_file(), "%s is missing" % copy)
                self.assertEqual(copy.read_bytes(), (SOURCE / "doc" / document).read_bytes())


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    SOURCE, BUILD, CONVERT = (pathlib.Path(a).resolve() for a in sys.argv[1:4])
    unittest.main(argv=sys.argv[:1] + sys.argv[4:], verbosity=2)
