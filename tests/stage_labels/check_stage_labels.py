#!/usr/bin/env python3
"""Fails, naming them, when tests of a build folder carry none of the stages'
labels. A GoogleTest executable that was not built shows as its _NOT_BUILT test,
which has no label, so it fails this too.

usage: check_stage_labels.py CTEST BUILD_DIR LABEL...
"""
import json
import os
import subprocess
import sys
import tempfile

THIS_TEST = "every_test_has_a_stage_label"


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    ctest, build_dir, stage_labels = sys.argv[1], sys.argv[2], set(sys.argv[3:])
    # ctest writes its log into the folder it runs in, even when it only lists:
    # it lists from a folder of its own that points at the build folder, so the
    # log of the ctest running this test stays whole.
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "CTestTestfile.cmake"), "w", encoding="utf-8") as testfile:
            testfile.write('subdirs("%s")\n' % os.path.abspath(build_dir).replace("\\", "/"))
        listing = subprocess.run([ctest, "--show-only=json-v1"], cwd=folder, capture_output=True, text=True)
    if listing.returncode != 0:
        sys.exit(f"ctest could not list the tests of {build_dir}: {listing.stderr.strip()}")
    tests = json.loads(listing.stdout)["tests"]
    if THIS_TEST not in (test["name"] for test in tests):
        sys.exit(f"the tests of {build_dir} do not include {THIS_TEST}: not the folder this test belongs to")
    unlabelled = []
    for test in tests:
        labels = set()
        for prop in test.get("properties", []):
            if prop["name"] == "LABELS":
                labels.update(prop["value"])
        if not labels & stage_labels:
            unlabelled.append(f"{test['name']} (labels: {', '.join(sorted(labels)) or 'none'})")
    if unlabelled:
        print("tests with no stage label (" + ", ".join(sorted(stage_labels)) + "):")
        for line in unlabelled:
            print("  " + line)
        sys.exit(1)
    print("every test carries a stage label")


if __name__ == "__main__":
    main()
