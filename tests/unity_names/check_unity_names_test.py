"""The names the unity-build check reads from a source, and its verdict on a target's files."""
import os
import subprocess
import sys
import tempfile
import unittest

import check_unity_names

SCRIPT = check_unity_names.__file__


def names(source):
    with tempfile.NamedTemporaryFile("w", suffix=".cpp", delete=False) as f:
        f.write(source)
    try:
        return sorted((d.name, d.local) for d in check_unity_names.Reader(f.name).definitions)
    finally:
        os.unlink(f.name)


class Reading(unittest.TestCase):
    def test_declarations(self):
        cases = [
            ("anonymous helpers",
             "namespace { int twice(int x) { return 2 * x; } struct Row { int a; }; }",
             [("Row", True), ("twice", True)]),
            ("static and const at namespace scope",
             "namespace merrow { static void log() {} constexpr int kLimit = 3; const QString kName{\"x\"}; }",
             [("kLimit", True), ("kName", True), ("log", True)]),
            ("functions other files see, with their parameters",
             "namespace merrow { QString show(const Call &c) { return {}; } }",
             [("show", False)]),
            ("members, declarations and operators are not names of the file",
             "QString Call::show() const { return {}; }\nvoid later(int);\n"
             "bool operator==(const A &, const A &) { return true; }\nclass Fwd;\n"
             "Foo::Foo(int x) : m_x{x} {}\nint Foo::s_count = 0;",
             []),
            ("test macros and bodies are passed over",
             "namespace { int helper() { return 1; } }\nTEST(Suite, Case) { int local = helper(); }\n"
             "TEST_F(Fixture, Other) { struct Inner {}; }\nQ_DECLARE_METATYPE(Foo)\nconstexpr auto kAfter = 1;",
             [("helper", True), ("kAfter", True)]),
            ("templates, lambdas, strings and comments",
             "namespace {\ntemplate <typename T, int N = 2> T first(const std::vector<T> &v) { return v[0]; }\n"
             "const auto pick = [](int a) { return a > 1; };\n"
             "// int commented() {}\nconst char *kText = R\"(int inString() {})\";\n}",
             [("first", True), ("kText", True), ("pick", True)]),
            ("enumerators of a plain enum; a scoped enum's stay inside",
             "namespace { enum Mode { quiet, loud = 2 }; enum class Side { left, right }; }",
             [("Mode", True), ("Side", True), ("loud", True), ("quiet", True)]),
            ("classes with bases, aliases and macros",
             "#define STEP 16\nnamespace { class Panel final : public QWidget { Q_OBJECT }; "
             "using Json = nlohmann::json; }",
             [("Json", True), ("Panel", True), ("STEP", True)]),
            ("file-local names initialised with parentheses or declared ahead",
             "namespace { const std::string kLong(100, 'x'); const QString kWide(QStringLiteral(\"w\")); "
             "void helper(int); }\nstatic int counter(0);",
             [("counter", True), ("helper", True), ("kLong", True), ("kWide", True)]),
            ("a macro the file undefines stays in the file",
             "#define TEMP(x) x\nint a = TEMP(1);\n#undef TEMP\n",
             [("a", False)]),
        ]
        for title, source, expected in cases:
            with self.subTest(title):
                self.assertEqual(names(source), expected)


class Verdict(unittest.TestCase):
    def run_check(self, files):
        with tempfile.TemporaryDirectory() as dir:
            lines = []
            for i, (target, source) in enumerate(files):
                path = os.path.join(dir, f"file{i}.cpp")
                with open(path, "w") as f:
                    f.write(source)
                lines.append(f"{target}\t{path}\n")
            listing = os.path.join(dir, "sources.txt")
            with open(listing, "w") as f:
                f.writelines(lines)
            stamp = os.path.join(dir, "checked")
            result = subprocess.run([sys.executable, SCRIPT, listing, stamp], capture_output=True, text=True)
            return result.returncode, result.stderr, os.path.exists(stamp)

    def test_clashes_within_a_target_fail_with_both_files(self):
        code, message, stamped = self.run_check([
            ("lib", "namespace { QString label(int n) { return {}; } }"),
            ("lib", "namespace { QString label(const char *s, bool wrap = true) { return {}; } }"),
        ])
        self.assertEqual(code, 1)
        self.assertFalse(stamped)
        self.assertIn("lib: function `label` is defined in", message)
        self.assertIn("file0.cpp:1", message)
        self.assertIn("file1.cpp:1", message)

    def test_what_may_meet(self):
        cases = [
            ("the same local name in two targets",
             [("a", "namespace { int helper() { return 1; } }"), ("b", "namespace { int helper() { return 2; } }")]),
            ("overloads every file sees",
             [("a", "namespace m { void show(int x) {} }"), ("a", "namespace m { void show(const char *s) {} }")]),
            ("the same alias twice",
             [("a", "using Json = nlohmann::json;"), ("a", "using Json = nlohmann::json;")]),
        ]
        for title, files in cases:
            with self.subTest(title):
                code, message, stamped = self.run_check(files)
                self.assertEqual((code, message), (0, ""))
                self.assertTrue(stamped)

    def test_what_may_not_meet(self):
        cases = [
            ("a local helper and another file's function",
             [("a", "namespace m { namespace { void show() {} } }"), ("a", "namespace m { void show(int) {} }")]),
            ("two constants", [("a", "constexpr int kFrame = 16;"), ("a", "namespace { const int kFrame{20}; }")]),
            ("two different aliases", [("a", "using Kind = A::Kind;"), ("a", "using Kind = B::Kind;")]),
            ("two macros", [("a", "#define CHECKED 1"), ("a", "#define CHECKED 2")]),
        ]
        for title, files in cases:
            with self.subTest(title):
                code, _, _ = self.run_check(files)
                self.assertEqual(code, 1)


if __name__ == "__main__":
    unittest.main()
