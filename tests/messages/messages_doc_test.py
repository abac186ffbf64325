#!/usr/bin/env python3
"""Fails when a message the programs or qyjob can show is missing from
docs/messages.md.

The messages are read from the sources, not listed here:
  - every string literal holding Chinese text in the programs' folders (the
    fixed messages: common/run_frame.h messages::, the programs' own
    constants, and the fixed parts of the template messages, each part of a
    concatenation on its own);
  - every literal that is a whole message: the one argument of ShowMessage,
    of the command line's fail(), of qyjob's UsageError() and Failure(), and
    the text a program writes with fputs when it cannot start.

usage: messages_doc_test.py <source dir>
"""
import pathlib
import re
import sys

FOLDERS = ["platform", "common", "multitab", "monotab", "selpost", "qyjob"]
# Files that hold fixed messages: a parse that finds none in one of them has
# stopped seeing them, and the test would pass on nothing.
MUST_YIELD = ["common/run_frame.h", "common/run_frame.cpp", "common/paged_fill.h", "selpost/picture.h",
              "platform/program.cpp", "qyjob/main.cpp"]

LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
WHOLE_MESSAGE = re.compile(r'\b(?:ShowMessage|fail|UsageError|Failure|fputs)\(\s*"((?:[^"\\\n]|\\.)*)"\s*[,)]')
CHINESE = re.compile(r"[\u4e00-\u9fff]")


def without_comments(code):
    """The code with // and /* */ comments blanked, string literals kept."""
    out, i = [], 0
    while i < len(code):
        if code.startswith("//", i):
            i = code.find("\n", i)
            i = len(code) if i < 0 else i
        elif code.startswith("/*", i):
            end = code.find("*/", i + 2)
            i = len(code) if end < 0 else end + 2
        elif code[i] == '"':
            match = LITERAL.match(code, i)
            if not match:
                raise ValueError("an unterminated string literal at offset %d" % i)
            out.append(match.group(0))
            i = match.end()
        elif code[i] == "'":
            end = code.find("'", i + 2 if code[i + 1] == "\\" else i + 1)
            out.append(code[i:end + 1])
            i = end + 1
        else:
            out.append(code[i])
            i += 1
    return "".join(out)


def unescape(text):
    """The literal's text; the line end a message is written with is no part of it."""
    text = re.sub(r'\\(["\\n])', lambda m: "\n" if m.group(1) == "n" else m.group(1), text)
    return text.strip("\n")


def messages_in(source):
    """(file, message text) for every message of the sources."""
    found = []
    for folder in FOLDERS:
        for path in sorted((source / folder).rglob("*")):
            if path.suffix not in (".h", ".cpp"):
                continue
            code = without_comments(path.read_text(encoding="utf-8"))
            name = path.relative_to(source).as_posix()
            texts = [m.group(1) for m in LITERAL.finditer(code) if CHINESE.search(m.group(1))]
            texts += [m.group(1) for m in WHOLE_MESSAGE.finditer(code)]
            found += [(name, unescape(t)) for t in texts if t.strip()]
    return found


def main():
    source = pathlib.Path(sys.argv[1])
    doc = (source / "docs" / "messages.md").read_text(encoding="utf-8")
    found = messages_in(source)
    failures = []
    for must in MUST_YIELD:
        if not any(name == must for name, _ in found):
            failures.append("no message found in %s: the parse no longer sees its messages" % must)
    for name, text in found:
        if text not in doc:
            failures.append("%s: %r is not in docs/messages.md" % (name, text))
    for failure in failures:
        print("FAIL:", failure)
    print("%d message texts checked" % len(found))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
