#!/usr/bin/python3
"""Reads what openpyxl sees of a workbook's formula cells.

Usage: read_formulas.py <file.xlsx>

Prints, UTF-8, one line per formula cell (sheet by sheet, row by row):
  <sheet><TAB><A1 ref><TAB><formula><TAB><stored result or "-" when none>
then one line "#fullCalcOnLoad<TAB>1|0". Exit code 2 when openpyxl cannot
read the file.
"""
import sys
import warnings

try:
    import openpyxl
except ImportError:  # another python first on PATH: use Debian's
    import os
    os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)


def main():
    warnings.simplefilter("ignore")
    try:
        formulas = openpyxl.load_workbook(sys.argv[1])
        results = openpyxl.load_workbook(sys.argv[1], data_only=True)
    except Exception as error:  # noqa: BLE001 - any reason is the reader's answer
        sys.stderr.write("%s\n" % error)
        return 2
    out = sys.stdout
    for sheet in formulas.worksheets:
        for row in sheet.iter_rows():
            for cell in row:
                if cell.data_type != "f":
                    continue
                stored = results[sheet.title][cell.coordinate].value
                out.write("%s\t%s\t%s\t%s\n" % (sheet.title, cell.coordinate, cell.value,
                                                "-" if stored is None else stored))
    calculation = formulas.calculation
    out.write("#fullCalcOnLoad\t%d\n" % (1 if calculation is not None and calculation.fullCalcOnLoad else 0))
    return 0


if __name__ == "__main__":
    sys.exit(main())
