#!/usr/bin/env python3
"""Runs one program on every workbook of a folder and checks each outcome.

Usage: run_corpus.py --program NAME --bin PROGRAM --qyjob QYJOB --corpus DIR
                     [--jobs N] [--timeout SECONDS] [--report FILE]

Each workbook is copied into a scratch folder of its own (the corpus is only
read) and filled with a small job whose table starts far below anything a
template holds (row 2000). Then:
- the program must end by itself within the time limit and not by a signal;
- a run that writes no workbook is a refusal: one message line, and nothing
  written beside the template;
- a written workbook is a readable zip whose members pass their CRC check,
  every part of the template that a fill has no reason to change is there
  byte for byte, the template's features (drawings, charts, tables, comments,
  hyperlinks, merges, validations, conditional formats, names, macros) are
  all kept, and the filled texts are in it.
Prints one line per failure and, at the end, every refusal with its message.
Exit code 1 when any check failed.
"""
import argparse
import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

FIRST_ROW = 2000
MARK = "qyCorpus"

# Parts a fill may rewrite: the sheets (cells; formula results dropped), the
# string table, the styles (borders), the workbook part (calculation on load),
# its relationships and the content types (a string table or a calculation
# chain added or removed). The jobs paste no picture, so drawings, their
# relationships and media stay as they were.
def may_change(name, main_part):
    if name in ("[Content_Types].xml", main_part, rels_of(main_part)):
        return True
    base = name.rsplit("/", 1)[-1]
    return (name.lower().startswith("xl/worksheets/") or base.startswith("sharedStrings")
            or base.startswith("styles") or base.startswith("calcChain"))


def rels_of(part):
    folder, _, base = part.rpartition("/")
    return (folder + "/" if folder else "") + "_rels/" + base + ".rels"


def main_part_of(archive):
    try:
        rels = archive.read("_rels/.rels").decode("utf-8", "replace")
    except KeyError:
        return "xl/workbook.xml"
    m = re.search(r'<(?:\w+:)?Relationship\b[^>]*?Type="[^"]*/officeDocument"[^>]*>', rels)
    if not m:
        return "xl/workbook.xml"
    target = re.search(r'Target="([^"]*)"', m.group(0))
    return target.group(1).lstrip("/") if target else "xl/workbook.xml"


IN_SHEET_FEATURES = {
    "hyperlinks": r"<(?:\w+:)?hyperlink\b",
    "merges": r"<(?:\w+:)?mergeCell\b",
    "validations": r"<(?:\w+:)?dataValidation\b",
    "conditional formats": r"<(?:\w+:)?conditionalFormatting\b",
    "drawing references": r"<(?:\w+:)?(?:drawing|legacyDrawing)\b",
    "table references": r"<(?:\w+:)?tablePart\b",
}
PART_FEATURES = {
    "drawings": lambda n: n.startswith("xl/drawings/") and n.endswith(".xml") and "/_rels/" not in n,
    "charts": lambda n: n.startswith("xl/charts/chart"),
    "tables": lambda n: n.startswith("xl/tables/"),
    "comments": lambda n: n.rsplit("/", 1)[-1].startswith("comments"),
    "macros": lambda n: n.endswith("vbaProject.bin"),
}


def features(archive, main_part):
    counts = {}
    names = [i.filename for i in archive.infolist()]
    for what, test in PART_FEATURES.items():
        counts[what] = sum(1 for n in names if test(n))
    for what, pattern in IN_SHEET_FEATURES.items():
        total = 0
        for n in names:
            if n.startswith("xl/worksheets/") and n.endswith(".xml"):
                total += len(re.findall(pattern, archive.read(n).decode("utf-8", "replace")))
        counts[what] = total
    try:
        workbook = archive.read(main_part).decode("utf-8", "replace")
        counts["names"] = len(re.findall(r"<(?:\w+:)?definedName\b", workbook))
    except KeyError:
        counts["names"] = 0
    return counts


def job_spec(program, template):
    if program == "selpost":
        header = {"templatePath": template, "columnLayout": "bl", "firstRow": FIRST_ROW, "borderWeight": 2}
        records = [{"groupKey": MARK + "P", "numL": 2}, {"groupKey": MARK + "P", "numL": 3}]
    else:
        header = {"templatePath": template, "columnLayout": "ae", "firstRow": FIRST_ROW,
                  "lastRow": FIRST_ROW + 20, "borderWeight": 2}
        records = [{"a": MARK + str(i), "e": str(i + 1)} for i in range(3)]
    return {"program": program, "header": header, "records": records}


def check_one(args, source):
    name = os.path.basename(source)
    work = tempfile.mkdtemp(prefix="qy-corpus-")
    try:
        return name, run_one(args, source, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def run_one(args, source, work):
    ext = os.path.splitext(source)[1] or ".xlsx"
    tpl_dir = os.path.join(work, "tpl")
    os.makedirs(tpl_dir)
    template = os.path.join(tpl_dir, "t" + ext)
    shutil.copyfile(source, template)
    spec = os.path.join(work, "job.json")
    with open(spec, "w", encoding="utf-8") as f:
        json.dump(job_spec(args.program, template), f)
    job = os.path.join(work, "job.dat")
    made = subprocess.run([args.qyjob, "make", spec, "-o", job], capture_output=True, timeout=60)
    if made.returncode != 0:
        return {"failure": "qyjob make failed: " + made.stderr.decode("utf-8", "replace")}
    # Named for the format the filled workbook is written in: a package keeps
    # its own, what LibreOffice reads (.xls, .ods, .xlsb) is filled as .xlsx.
    out_ext = ext.lower() if ext.lower() in (".xlsm", ".xltx", ".xltm") else ".xlsx"
    output = os.path.join(work, "out" + out_ext)
    env = dict(os.environ, QY_DRIVES=os.path.join(work, "drives"), TMPDIR=work)
    try:
        run = subprocess.run([args.bin, "--job", job, "--output", output], capture_output=True,
                             timeout=args.timeout, env=env, cwd=work)
    except subprocess.TimeoutExpired:
        return {"failure": "no end within %d s" % args.timeout}
    if run.returncode < 0 or run.returncode >= 128:
        return {"failure": "ended by signal (exit %d): %s" % (run.returncode, run.stderr[-300:])}
    err = run.stderr.decode("utf-8", "replace")
    lines = [l for l in err.split("\n") if l]
    with open(source, "rb") as f:
        original = f.read()
    with open(template, "rb") as f:
        if f.read() != original:
            return {"failure": "the template was written"}

    if not os.path.exists(output):
        left = sorted(set(os.listdir(work)) - {"tpl", "job.json", "job.dat", "drives"})
        left += [n for n in os.listdir(tpl_dir) if n != os.path.basename(template)]
        if len(lines) != 1:
            return {"failure": "a refusal with %d message lines: %r" % (len(lines), err)}
        if left:
            return {"failure": "a refusal left files behind: %s" % left}
        return {"refusal": lines[0]}

    problems = []
    if len(lines) > 1:
        problems.append("%d message lines: %r" % (len(lines), err))
    try:
        filled = zipfile.ZipFile(output)
        bad = filled.testzip()
        if bad:
            problems.append("member %s fails its CRC check" % bad)
    except zipfile.BadZipFile as e:
        return {"failure": "the written workbook is no zip: %s" % e}
    try:
        before = zipfile.ZipFile(template)
        before_names = {i.filename for i in before.infolist()}
    except zipfile.BadZipFile:
        before = None  # a damaged template that the engine read anyway
    if before is not None:
        main_part = main_part_of(before)
        after_names = {i.filename for i in filled.infolist()}
        for n in sorted(before_names):
            if n.endswith("/"):
                continue
            try:
                old = before.read(n)
            except Exception:  # noqa: BLE001 - a damaged member in the template
                continue
            if n not in after_names:
                if not n.rsplit("/", 1)[-1].startswith("calcChain"):
                    problems.append("part %s is gone" % n)
                continue
            if filled.read(n) != old and not may_change(n, main_part):
                problems.append("part %s changed" % n)
        had, has = features(before, main_part), features(filled, main_part_of(filled))
        for what, count in had.items():
            if has.get(what, 0) < count:
                problems.append("%s: %d in the template, %d written" % (what, count, has.get(what, 0)))
    texts = ""
    for n in filled.namelist():
        base = n.rsplit("/", 1)[-1]
        if base.startswith("sharedStrings") or (n.lower().startswith("xl/worksheets/") and n.endswith(".xml")):
            texts += filled.read(n).decode("utf-8", "replace")
    expected = [MARK + "P"] if args.program == "selpost" else [MARK + str(i) for i in range(3)]
    for text in expected:
        if text not in texts:
            problems.append("the filled text %s is not in the workbook" % text)
    if ('r="A%d"' % FIRST_ROW) not in texts:
        problems.append("no cell A%d in any sheet" % FIRST_ROW)
    if problems:
        return {"failure": "; ".join(problems)}
    return {"filled": True, "message": lines[0] if lines else ""}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--bin", required=True)
    parser.add_argument("--qyjob", required=True)
    parser.add_argument("--corpus", required=True)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--timeout", type=int, default=60)
    parser.add_argument("--report")
    args = parser.parse_args()
    args.bin, args.qyjob = os.path.abspath(args.bin), os.path.abspath(args.qyjob)
    files = sorted(os.path.join(args.corpus, n) for n in os.listdir(args.corpus)
                   if os.path.isfile(os.path.join(args.corpus, n))
                   and os.path.splitext(n)[1].lower() in (".xlsx", ".xlsm", ".xltx", ".xltm", ".xls", ".ods", ".xlsb"))
    results = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for name, result in pool.map(lambda f: check_one(args, f), files):
            results[name] = result
    failures = {n: r["failure"] for n, r in results.items() if "failure" in r}
    refusals = {n: r["refusal"] for n, r in results.items() if "refusal" in r}
    filled = [n for n, r in results.items() if r.get("filled")]
    for n, why in sorted(failures.items()):
        print("FAIL %s: %s" % (n, why))
    for n, message in sorted(refusals.items()):
        print("REFUSED %s: %s" % (n, message))
    summary = "%s: %d workbooks, %d filled, %d refused, %d failed" % (
        args.program, len(files), len(filled), len(refusals), len(failures))
    print(summary)
    if args.report:
        with open(args.report, "w", encoding="utf-8") as f:
            json.dump(results, f, ensure_ascii=False, indent=1)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
