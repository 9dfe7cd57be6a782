"""The texts of a string table file (resources/strings/strings_*.txt) by id, for the Python
tests: one entry a line, the id, a tab and the text in double quotes with \\n, \\" and \\\\."""

import re


def read_string_table(path):
    table = {}
    for line in path.read_text(encoding="utf-8").splitlines():
        match = re.match(r'(\d+)\t"(.*)"$', line)
        if match:
            text = match.group(2).replace('\\"', '"').replace("\\n", "\n").replace("\\\\", "\\")
            table[int(match.group(1))] = text
    return table
