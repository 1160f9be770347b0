#!/usr/bin/env python3
"""Finds GoogleTest tests that cannot fail: test bodies without any assertion.

A test body asserts when it holds a GoogleTest or GoogleMock check (EXPECT_*, ASSERT_*, FAIL, ADD_FAILURE,
GTEST_FAIL, GTEST_SKIP), or calls a check helper. SUCCEED() is no check: it records nothing that can fail.

Check helpers are learned from the test sources themselves (tests/**/*.cpp and *.h, read with comments and
literals blanked): a function, method or named lambda that returns nothing and holds a check, or calls a
check helper, is one; so is a macro whose definition holds a check. A helper that returns something (a rig,
a device, a file) is set-up: its checks guard the set-up, not what a test is named for, so calling it does
not make a test assert. A call counts only where the helper is visible: defined in the same file or in a
test header it includes. A fixture's SetUp or TearDown does not count for its tests: it is shared by all of
them and says nothing of what one test is named for.

Usage: check-test-assertions.py [repository root]. Prints each test without an assertion and exits 1 when
there is one.
"""

import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
TESTS = os.path.join(ROOT, "tests")

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
CHECK = re.compile(r"\b(?:EXPECT_\w+|ASSERT_\w+|GTEST_SKIP|GTEST_FAIL|FAIL|ADD_FAILURE|ADD_FAILURE_AT)\s*\(")
CALL = re.compile(r"\b([A-Za-z_]\w*)\s*(?:<[^<>;{}()]*>)?\s*\(")
TEST_HEAD = re.compile(r"\b(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\s*\(\s*(\w+)\s*,\s*(\w+)\s*\)\s*$")
LAMBDA_HEAD = re.compile(r"\b(\w+)\s*=\s*\[[^\]]*\]")
FUNCTION_NAME = re.compile(r"(?:\b|~)([A-Za-z_]\w*)\s*\(")
DEFINE = re.compile(r"^[ \t]*#[ \t]*define[ \t]+(\w+)((?:[^\n]*\\\n)*[^\n]*)", re.MULTILINE)
NOT_NAMES = {"if", "for", "while", "switch", "catch", "return", "sizeof", "decltype", "alignof", "static_assert",
             "noexcept", "operator", "throw", "requires"}
RETURN_VALUE = re.compile(r"\breturn\s*[^;\s]")
TEMPLATE = re.compile(r"\btemplate\s*<[^{}]*?>")
VOID = re.compile(r"\bvoid\s*(?:[\w:]*::)?$")
VOID_TRAILER = re.compile(r"->\s*void\b")
TRAILER = re.compile(r"^(?:\s|const|override|final|noexcept|mutable|volatile|&|->\s*[\w:<>,\s*&]+)*$")


def strip(text):
    """Blanks comments and the contents of string and character literals, keeping lines in place."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            k = text.find("(", i)
            delim = ")" + text[i + 2:k] + '"'
            j = text.find(delim, k)
            j = n if j < 0 else j + len(delim)
            out.append('""' + "\n" * text.count("\n", i, j))
            i = j
        elif c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum():  # digit separator, as in 48'000
                out.append(c)
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def without_directives(text):
    """Blanks preprocessor lines (both branches of a conditional stay, as either may be the one built)."""
    return re.sub(r"^[ \t]*#(?:[^\n]*\\\n)*[^\n]*", lambda m: "\n" * m.group(0).count("\n"), text,
                  flags=re.MULTILINE)


def balanced_tail(head):
    """True when the head ends in a closed parameter list followed only by qualifiers."""
    depth = 0
    for i in range(len(head) - 1, -1, -1):
        ch = head[i]
        if ch == ")":
            if depth == 0 and not TRAILER.match(head[i + 1:]):
                return False
            depth += 1
        elif ch == "(":
            depth -= 1
            if depth == 0:
                return True
            if depth < 0:
                return False
    return False


class Body:
    def __init__(self, name, test, path, line, text, returns_nothing=True):
        self.name, self.test, self.path, self.line, self.text = name, test, path, line, text
        self.returns_nothing = returns_nothing
        self.checks = bool(CHECK.search(text))
        self.calls = {m.group(1) for m in CALL.finditer(text)} - NOT_NAMES


def bodies(path, text):
    """Yields every function, method, named lambda and test body of one stripped source."""
    stack = []
    start = 0
    for i, ch in enumerate(text):
        if ch in ";":
            start = i + 1
        elif ch == "{":
            head = text[start:i].strip()
            stack.append((i, head))
            start = i + 1
        elif ch == "}":
            start = i + 1
            if not stack:
                continue
            open_at, head = stack.pop()
            line = text.count("\n", 0, open_at) + 1
            body = text[open_at + 1:i]
            test = TEST_HEAD.search(head)
            if test:
                yield Body(test.group(3), "%s.%s" % (test.group(2), test.group(3)), path, line, body)
                continue
            if head.count("(") != head.count(")"):
                continue  # a lambda or braced list passed inside a call: its checks count for the enclosing body
            lam = LAMBDA_HEAD.search(head)
            if lam:
                yield Body(lam.group(1), None, path, line, body, not RETURN_VALUE.search(body))
                continue
            if balanced_tail(head):
                name = FUNCTION_NAME.search(head)
                if name and name.group(1) not in NOT_NAMES:
                    before = TEMPLATE.sub(" ", head[:name.start(1)])
                    yield Body(name.group(1), None, path, line, body,
                               bool(VOID.search(before) or VOID_TRAILER.search(head[name.end(1):])))


def read_sources():
    """Returns {path: (stripped text, included test sources)} for every source under tests/."""
    sources = {}
    for folder, _, files in os.walk(TESTS):
        for f in sorted(files):
            if f.endswith((".cpp", ".h")):
                path = os.path.join(folder, f)
                text = open(path, encoding="utf-8", errors="replace").read()
                includes = []
                for name in INCLUDE.findall(text):
                    for base in (folder, TESTS, os.path.join(TESTS, "support")):
                        candidate = os.path.normpath(os.path.join(base, name))
                        if os.path.isfile(candidate):
                            includes.append(candidate)
                            break
                sources[path] = (strip(text), includes)
    return sources


def visible_from(path, sources):
    """The file and every test source it includes, directly or through others."""
    seen, todo = set(), [path]
    while todo:
        p = todo.pop()
        if p not in seen:
            seen.add(p)
            todo.extend(sources[p][1])
    return seen


def main():
    sources = read_sources()
    macros, found = {}, {}
    for path, (text, _) in sources.items():
        macros[path] = {m.group(1): m.group(2) for m in DEFINE.finditer(text)}
        found[path] = list(bodies(os.path.relpath(path, ROOT), without_directives(text)))
    scope = {path: visible_from(path, sources) for path in sources}

    # Check helpers, as (defining file, name); a call resolves to the helpers visible where it is made.
    asserting = {(p, name) for p in sources for name, d in macros[p].items() if CHECK.search(d)}

    def asserts(path, calls):
        return any((p, c) in asserting for p in scope[path] for c in calls)

    while True:
        grown = {(p, b.name) for p in sources for b in found[p] if b.test is None and b.returns_nothing
                 and (p, b.name) not in asserting and (b.checks or asserts(p, b.calls))}
        grown |= {(p, name) for p in sources for name, d in macros[p].items()
                  if (p, name) not in asserting and asserts(p, CALL.findall(d))}
        if not grown:
            break
        asserting |= grown

    silent = [b for p in sources for b in found[p] if b.test and not b.checks and not asserts(p, b.calls)]
    for b in sorted(silent, key=lambda b: (b.path, b.line)):
        print("%s:%d: %s asserts nothing" % (b.path, b.line, b.test))
    tests = sum(1 for p in sources for b in found[p] if b.test)
    if silent:
        print("%d of %d tests assert nothing: make each check what it is named for, or skip it with GTEST_SKIP "
              "and the reason where it only means something elsewhere" % (len(silent), tests))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
