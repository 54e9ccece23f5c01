#!/usr/bin/env python3
"""Fails when two source files of one target define the same file-local name.

The build compiles a target's .cpp files together, several to a translation unit (CMake unity
builds). Names that are private to one file -- anonymous-namespace helpers, `static` functions,
namespace-scope constants, classes defined in a .cpp, macros -- then meet the other files' names:
the same name twice is a compile error, and a helper of another file with the same name but other
parameters silently joins the overload set. Which files share a translation unit changes as files
are added, so this check looks at every pair of files in a target, not only at today's batches.

Usage: check_unity_names.py <list> <stamp>
  <list>   lines "<target>\t<absolute path of a .cpp>", written by CMake at configure time
  <stamp>  touched when the check passes
A file may leave the batches with the source property SKIP_UNITY_BUILD_INCLUSION (it is then not
listed). The reader is a tokenizer with a rough notion of C++ declarations: it reads namespace
scope only and skips every function and class body.
"""

import os
import re
import sys
from collections import defaultdict

TOKEN = re.compile(
    r"""
    (?P<space>\s+)
  | (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<raw>(?:u8|[uUL])?R"(?P<delim>[^(\s]*)\(.*?\)(?P=delim)")
  | (?P<string>(?:u8|[uUL])?"(?:\\.|[^"\\\n])*")
  | (?P<char>(?:u8|[uUL])?'(?:\\.|[^'\\\n])+')
  | (?P<number>\.?[0-9](?:[eEpP][+-]|[0-9a-zA-Z_'.])*)
  | (?P<ident>[A-Za-z_][A-Za-z_0-9]*)
  | (?P<punct>::|->|.)
    """,
    re.VERBOSE | re.DOTALL,
)
DIRECTIVE = re.compile(r"^[ \t]*#(?:[^\n]*\\\n)*[^\n]*", re.MULTILINE)
DEFINE = re.compile(r"#\s*define\s+([A-Za-z_]\w*)")
UNDEF = re.compile(r"#\s*undef\s+([A-Za-z_]\w*)")
MACRO_CALL = re.compile(r"^[A-Z][A-Z0-9_]*$")
TYPE_KEYS = {"class", "struct", "union", "enum"}
FUNCTION_TAIL = {"const", "noexcept", "override", "final", "try", "mutable", "&", "&&"}


class Definition:
    def __init__(self, name, kind, local, key, line, path):
        self.name, self.kind, self.local, self.key, self.line, self.path = name, kind, local, key, line, path


def tokenize(text):
    """Tokens (text, line) of the code, without comments, directives and literal contents."""
    # Blank out directives but keep their lines, so that line numbers stay right.
    text = DIRECTIVE.sub(lambda m: "\n" * m.group(0).count("\n"), text)
    tokens, line, pos = [], 1, 0
    while pos < len(text):
        m = TOKEN.match(text, pos)
        kind = m.lastgroup if m.lastgroup != "delim" else "raw"
        value = m.group(0)
        if kind in ("raw", "string", "char"):
            tokens.append(("\"\"", line))
        elif kind == "number":
            tokens.append(("0", line))
        elif kind not in ("space", "comment"):
            tokens.append((value, line))
        line += value.count("\n")
        pos = m.end()
    return tokens


class Reader:
    def __init__(self, path):
        self.path = path
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        self.tokens = tokenize(text)
        self.definitions = []
        undefined = set(UNDEF.findall(text))
        for m in DEFINE.finditer(text):
            if m.group(1) not in undefined:
                line = text.count("\n", 0, m.start()) + 1
                self.add(m.group(1), "macro", True, ("macro", m.group(1)), line)
        self.scope(0, (), False)

    def add(self, name, kind, local, key, line):
        self.definitions.append(Definition(name, kind, local, key, line, self.path))

    def text(self, i):
        return self.tokens[i][0] if i < len(self.tokens) else ""

    def skip_group(self, i):
        """From an opening bracket at i, the index after its match."""
        opening = self.text(i)
        closing = {"(": ")", "[": "]", "{": "}", "<": ">"}[opening]
        depth = 0
        while i < len(self.tokens):
            t = self.text(i)
            if t == opening:
                depth += 1
            elif t == closing:
                depth -= 1
                if depth == 0:
                    return i + 1
            i += 1
        return i

    def skip_statement(self, i):
        """Index after the `;` that ends the statement at i, passing over any bracketed groups."""
        while i < len(self.tokens):
            t = self.text(i)
            if t in ("(", "[", "{"):
                i = self.skip_group(i)
                continue
            if t in (";", "}"):
                return i + 1 if t == ";" else i
            i += 1
        return i

    def scope(self, i, path, anonymous):
        """Reads the declarations of a namespace body from i to its closing brace; returns the index after it."""
        while i < len(self.tokens):
            t = self.text(i)
            if t == "}":
                return i + 1
            if t == ";":
                i += 1
                continue
            i = self.declaration(i, path, anonymous)
        return i

    def declaration(self, i, path, anonymous):
        start = i
        t = self.text(i)
        if t == "inline" and self.text(i + 1) == "namespace":
            i += 1
            t = "namespace"
        if t == "namespace":
            i += 1
            names = []
            while self.text(i) not in ("{", ";", "="):
                if self.text(i) not in ("::", "inline"):
                    names.append(self.text(i))
                i += 1
            if self.text(i) != "{":
                return self.skip_statement(i)
            return self.scope(i + 1, path + tuple(names), anonymous or not names)
        if t == "extern" and self.text(i + 1) == "\"\"" and self.text(i + 2) == "{":
            return self.scope(i + 3, path, anonymous)
        if t in ("using", "typedef", "extern", "friend", "static_assert", "asm"):
            return self.alias(i, path, anonymous) if t == "using" else self.skip_statement(i)
        # A macro at namespace scope: Q_DECLARE_METATYPE(T) with or without `;`, TEST(a, b) { ... }.
        if MACRO_CALL.match(t) and self.text(i + 1) == "(":
            i = self.skip_group(i + 1)
            if self.text(i) == "{":
                return self.skip_group(i)
            return i + 1 if self.text(i) == ";" else i

        local = anonymous
        if self.text(i) == "template":
            if self.text(i + 1) != "<":
                return self.skip_statement(i)  # an explicit instantiation
            i = self.skip_group(i + 1)
        specifiers = set()
        while self.text(i) in ("static", "constexpr", "const", "inline", "constinit", "consteval", "thread_local"):
            specifiers.add(self.text(i))
            i += 1
        if specifiers & {"static", "constexpr", "const"}:
            local = True
        if self.text(i) in TYPE_KEYS:
            return self.type_definition(i, path, local)
        return self.function_or_variable(start, i, path, local)

    def alias(self, i, path, anonymous):
        end = self.skip_statement(i)
        words = [self.text(k) for k in range(i, end)]
        if len(words) > 3 and words[2] == "=" and words[1] != "namespace":
            rhs = " ".join(words[3:-1])
            self.add(words[1], "alias", True, ("alias", words[1], rhs), self.tokens[i][1])
        return end

    def type_definition(self, i, path, local):
        key_word = self.text(i)
        i += 1
        scoped = key_word == "enum" and self.text(i) in ("class", "struct")
        name, qualified, line = None, False, 0
        while i < len(self.tokens) and self.text(i) not in ("{", ";", "=", ")"):
            t = self.text(i)
            if t in ("(", "["):
                i = self.skip_group(i)
                continue
            if t == ":" or t == "final":
                # Bases or an enum's underlying type: the name is already known.
                while self.text(i) not in ("{", ";") and i < len(self.tokens):
                    i = self.skip_group(i) if self.text(i) in ("(", "[") else i + 1
                break
            if re.match(r"^[A-Za-z_]", t) and t not in ("class", "struct"):
                name, qualified, line = t, self.text(i - 1) == "::", self.tokens[i][1]
            i += 1
        if self.text(i) != "{":
            return self.skip_statement(i)
        body_end = self.skip_group(i)
        if name and not qualified:
            self.add(name, key_word, local, (name,), line)
        if key_word == "enum" and not scoped:
            self.enumerators(i + 1, body_end - 1, local)
        return self.skip_statement(body_end)

    def enumerators(self, i, end, local):
        expect_name = True
        while i < end:
            t = self.text(i)
            if t in ("(", "[", "{"):
                i = self.skip_group(i)
                continue
            if expect_name and re.match(r"^[A-Za-z_]", t):
                self.add(t, "enumerator", local, (t,), self.tokens[i][1])
                expect_name = False
            elif t == ",":
                expect_name = True
            i += 1

    def function_or_variable(self, start, i, path, local):
        angle = 0
        previous = None
        line = self.tokens[i][1] if i < len(self.tokens) else 0
        while i < len(self.tokens):
            t = self.text(i)
            if t == "operator":
                return self.skip_definition(i)
            if t == "<" and previous and re.match(r"^[A-Za-z_]", previous):
                angle += 1
            elif t == ">" and angle > 0:
                angle -= 1
            elif t == "[" and self.text(i + 1) == "[":
                i = self.skip_group(i)
                continue
            elif angle == 0 and t == "(" and previous in ("decltype", "alignas", "__attribute__", "noexcept"):
                i = self.skip_group(i)
                previous = ")"
                continue
            elif angle == 0 and t in ("(", "=", "{", ";", "["):
                name_at = i - 1
                qualified = self.text(name_at - 1) == "::"
                name = self.text(name_at)
                if not re.match(r"^[A-Za-z_]", name or ""):
                    return self.skip_definition(i)
                line = self.tokens[name_at][1]
                if t == "(":
                    return self.function(i, name, qualified, path, local, line)
                end = self.skip_definition(i)
                if not qualified:
                    self.add(name, "variable", local, (name,), line)
                return end
            previous = t
            i += 1
        return i

    def function(self, i, name, qualified, path, local, line):
        params_end = self.skip_group(i)
        params = " ".join(self.text(k) for k in range(i, params_end))
        k = params_end
        while self.text(k) in FUNCTION_TAIL or self.text(k) == "(":
            k = self.skip_group(k) if self.text(k) == "(" else k + 1
        if self.text(k) == "->":
            while self.text(k) not in ("{", ";", "=") and k < len(self.tokens):
                k = self.skip_group(k) if self.text(k) in ("(", "[") else k + 1
        if self.text(k) == "requires":
            while self.text(k) not in ("{", ";") and k < len(self.tokens):
                k = self.skip_group(k) if self.text(k) in ("(", "[") else k + 1
        if self.text(k) != "{":
            # A declaration, or a variable initialised with parentheses. Either is a name of the file
            # when it is file-local: a constant, or a helper declared ahead of its definition.
            if local and not qualified:
                self.add(name, "variable", local, (name,), line)
            return self.skip_statement(k)
        end = self.skip_group(k)
        if self.text(end) == ";":
            end += 1
        if not qualified and name != "main":
            # Helpers private to a file clash by name alone; functions seen by other files only
            # when their parameters are the same (other parameters make a legitimate overload).
            self.add(name, "function", local, (name,) if local else ("::".join(path), name, params), line)
        return end

    def skip_definition(self, i):
        """Passes over the rest of a definition: to its `;`, or past its body when it has one and no `;`."""
        while i < len(self.tokens):
            t = self.text(i)
            if t in ("(", "["):
                i = self.skip_group(i)
            elif t == "{":
                i = self.skip_group(i)
                if self.text(i) == ";":
                    return i + 1
                # A function body ends the definition; an initialiser list is followed by `,` or `;`.
                if self.text(i) not in (",", ")", "}"):
                    return i
            elif t == ";":
                return i + 1
            elif t == "}":
                return i
            else:
                i += 1
        return i


def clashes(files):
    """The pairs of definitions in different files of one target that meet in a unity build."""
    by_name = defaultdict(list)
    for reader in files:
        for d in reader.definitions:
            by_name[d.name].append(d)
    found = []
    for name, definitions in sorted(by_name.items()):
        seen = set()
        for a in definitions:
            for b in definitions:
                if a.path >= b.path or (a.path, b.path) in seen:
                    continue
                if a.kind == "alias" and b.kind == "alias" and a.key == b.key:
                    continue  # the same alias twice is allowed
                if not (a.local or b.local) and a.key != b.key:
                    continue  # overloads seen by every file anyway
                if (a.kind == "macro") != (b.kind == "macro"):
                    continue
                seen.add((a.path, b.path))
                found.append((a, b))
    return found


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    targets = defaultdict(list)
    with open(sys.argv[1], encoding="utf-8") as f:
        for line in f:
            if line.strip():
                target, path = line.rstrip("\n").split("\t")
                targets[target].append(path)
    readers = {}
    problems = []
    for target, paths in sorted(targets.items()):
        files = [readers[p] if p in readers else readers.setdefault(p, Reader(p)) for p in paths]
        for a, b in clashes(files):
            problems.append(f"  {target}: {a.kind} `{a.name}` is defined in {os.path.relpath(a.path)}:{a.line}"
                            f" and {os.path.relpath(b.path)}:{b.line}")
    if problems:
        sys.stderr.write(
            "unity build: these files of one target define the same name for themselves; the build compiles a\n"
            "target's files together, where such names clash or silently overload. Rename one of each pair (or,\n"
            "only where a file cannot share a translation unit, set SKIP_UNITY_BUILD_INCLUSION on it):\n"
            + "\n".join(problems) + "\n")
        sys.exit(1)
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        f.write("ok\n")


if __name__ == "__main__":
    main()
