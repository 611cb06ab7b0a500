#!/usr/bin/env python3
"""Reads what `bazel test` kept of a run, for run-bazel-tests.

  check_test_logs.py cases XML...    one line per testcase of the JUnit files:
                                     "<name> <passed|failed|skipped>", sorted;
                                     a failure's message follows on a line
                                     "  message: ..." when asked with -m
  check_test_logs.py outputs ZIP...  the file entries of the outputs archives,
                                     sorted

Exits 2 when a file is missing or cannot be read.
"""
import sys
import xml.etree.ElementTree as ElementTree
import zipfile


def cases(paths, messages):
    lines = []
    for path in paths:
        for case in ElementTree.parse(path).getroot().iter("testcase"):
            failure = case.find("failure")
            if failure is None:
                failure = case.find("error")
            if failure is not None:
                outcome = "failed"
            elif case.find("skipped") is not None:
                outcome = "skipped"
            else:
                outcome = "passed"
            line = f"{case.get('name')} {outcome}"
            if messages and failure is not None:
                line += "\n  message: " + (failure.get("message") or "")
            lines.append(line)
    return sorted(lines)


def outputs(paths):
    entries = []
    for path in paths:
        with zipfile.ZipFile(path) as archive:
            entries += [name for name in archive.namelist() if not name.endswith("/")]
    return sorted(entries)


def main(argv):
    if len(argv) < 3 or argv[1] not in ("cases", "outputs"):
        print(__doc__, file=sys.stderr)
        return 2
    try:
        if argv[1] == "cases":
            messages = argv[2] == "-m"
            lines = cases(argv[3:] if messages else argv[2:], messages)
        else:
            lines = outputs(argv[2:])
    except (OSError, ElementTree.ParseError, zipfile.BadZipFile) as error:
        print(f"check_test_logs: {error}", file=sys.stderr)
        return 2
    for line in lines:
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
