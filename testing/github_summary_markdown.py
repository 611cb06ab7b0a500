#!/usr/bin/env python3
"""The job summary for GitHub Actions renders as Markdown tables.

Runs the trial check program (argument 1) with GITHUB_ACTIONS=true and a
GITHUB_STEP_SUMMARY file that already holds an earlier step's part, renders
the file with cmark-gfm (Debian's cmark-gfm, GitHub's flavour of CommonMark,
which GitHub renders job summaries with) and its table extension, and checks
the HTML: the earlier part is kept, the failed check's row has exactly three
cells whose text is the name, the place and the message (with its `|`,
backticks and line breaks shown as they are), the flaky check and the
slowest checks are tables too. Raw HTML is let through as GitHub does
(`--unsafe`), so that any markup other than the line breaks shows up as an
element in a cell and fails the test. Exits 77 (skipped) when cmark-gfm is
not there.
"""

import html.parser
import os
import shutil
import subprocess
import sys
import tempfile

CMARK_GFM = shutil.which("cmark-gfm")
if CMARK_GFM is None:
    print("cmark-gfm is not installed: skipped")
    sys.exit(77)


def render(text):
    """The HTML cmark-gfm makes of `text`, tables on."""
    run = subprocess.run([CMARK_GFM, "--unsafe", "-e", "table"], input=text.encode("utf-8"),
                         stdout=subprocess.PIPE, check=True)
    return run.stdout.decode("utf-8")


class Tables(html.parser.HTMLParser):
    """The headings and tables of an HTML document: each table a list of
    rows, each row a list of cell texts (<br> read as a line feed)."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tables = []
        self.headings = []
        self._cell = None
        self._heading = None

    def handle_starttag(self, tag, attrs):
        if tag == "table":
            self.tables.append([])
        elif tag == "tr":
            self.tables[-1].append([])
        elif tag in ("td", "th"):
            self._cell = ""
        elif tag == "br" and self._cell is not None:
            self._cell += "\n"
        elif tag in ("h1", "h2", "h3"):
            self._heading = ""
        elif self._cell is not None:
            # Any other element inside a cell means the text was read as markup.
            self._cell += "<%s>" % tag

    def handle_endtag(self, tag):
        if tag in ("td", "th"):
            self.tables[-1][-1].append(self._cell)
            self._cell = None
        elif tag in ("h1", "h2", "h3"):
            self.headings.append(self._heading)
            self._heading = None

    def handle_data(self, data):
        if self._cell is not None:
            self._cell += data
        if self._heading is not None:
            self._heading += data


def fail(message, text):
    print("FAILED: " + message)
    print(text)
    sys.exit(1)


def main():
    program = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="zl-summary-") as temp:
        summary = os.path.join(temp, "summary.md")
        counters = os.path.join(temp, "counters")
        os.mkdir(counters)
        with open(summary, "w", encoding="utf-8") as f:
            f.write("# Earlier step\n\nits text\n\n")
        env = dict(os.environ)
        for name in list(env):
            if name.startswith("CHECK_") or name in ("XML_OUTPUT_FILE", "NO_COLOR"):
                del env[name]
        env.update({
            "GITHUB_ACTIONS": "true",
            "GITHUB_STEP_SUMMARY": summary,
            "CHECK_RETRIES": "1",
            "TRIAL_COUNTER_DIR": counters,
            "TMPDIR": temp,
        })
        run = subprocess.run(
            [program, "--test-threads", "1", "--exact", "a_passes", "i_flaky",
             "p_prints_commands"],
            env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
        if run.returncode != 101:
            fail("exit status %d" % run.returncode, run.stdout.decode() + run.stderr.decode())
        with open(summary, encoding="utf-8") as f:
            text = f.read()

    page = Tables()
    page.feed(render(text))
    if page.headings[:2] != ["Earlier step", "trial-checks"]:
        fail("headings %r" % page.headings, text)
    if "Failed checks" not in page.headings or "Slowest checks" not in page.headings:
        fail("headings %r" % page.headings, text)
    if len(page.tables) != 3:
        fail("%d tables" % len(page.tables), text)
    failed, flaky, slowest = page.tables

    if failed[0] != ["Check", "Place", "Message"] or len(failed) != 2:
        fail("failed table %r" % failed, text)
    name, place, message = failed[1]
    if name != "p_prints_commands" or not place.startswith("trial_checks.cpp:"):
        fail("failed row %r" % failed[1], text)
    expected = ('assertion `left == right` failed\n  left: "100% | done: a, b"\n'
                ' right: "100%"')
    if message != expected:
        fail("message %r, expected %r" % (message, expected), text)

    if flaky[0] != ["Check", "Place", "Passed on try", "Earlier failure"]:
        fail("flaky table %r" % flaky, text)
    if len(flaky) != 2 or flaky[1][0] != "i_flaky" or flaky[1][2] != "2 of 2":
        fail("flaky table %r" % flaky, text)

    if slowest[0] != ["Check", "Time"] or len(slowest) != 4:
        fail("slowest table %r" % slowest, text)
    if sorted(row[0] for row in slowest[1:]) != ["a_passes", "i_flaky", "p_prints_commands"]:
        fail("slowest table %r" % slowest, text)
    for row in slowest[1:]:
        if not (row[1].endswith("s") and row[1][:-1].replace(".", "", 1).isdigit()):
            fail("slowest time %r" % row, text)
    print("the summary renders as expected")


if __name__ == "__main__":
    main()
