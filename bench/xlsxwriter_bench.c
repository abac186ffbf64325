/* The comparison point of the benchmark: libxlsxwriter in constant-memory
 * mode writes the cells the paged-table benchmark has multitab write (the
 * header cell, then per record ten cells in a thin box: numbers where the
 * text is a plain number, strings otherwise, and the closing row), from
 * scratch into a new workbook.
 *
 *   xlsxwriter_bench <output.xlsx> <records>
 */
#include <stdio.h>
#include <stdlib.h>

#include <xlsxwriter.h>

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s <output.xlsx> <records>\n", argv[0]);
        return 2;
    }
    const long records = strtol(argv[2], NULL, 10);
    lxw_workbook_options options = {.constant_memory = LXW_TRUE, .tmpdir = NULL};
    lxw_workbook *workbook = workbook_new_opt(argv[1], &options);
    if (!workbook) return 1;
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, "P1");
    lxw_format *box = workbook_add_format(workbook);
    format_set_border(box, LXW_BORDER_THIN);

    /* Rows and columns count from 0 here: row 1 is the sheet's row 2. */
    worksheet_write_string(sheet, 1, 0, "bench", NULL);
    char text[64];
    lxw_row_t row = 4;
    for (long i = 0; i < records; ++i, ++row) {
        worksheet_write_number(sheet, row, 0, (double)i, box);
        snprintf(text, sizeof text, "B-%ld", i);
        worksheet_write_string(sheet, row, 1, text, box);
        snprintf(text, sizeof text, "item %ld", i);
        worksheet_write_string(sheet, row, 2, text, box);
        worksheet_write_string(sheet, row, 3, "spec", box);
        worksheet_write_number(sheet, row, 4, 1, box);
        worksheet_write_number(sheet, row, 5, 2.5, box);
        worksheet_write_string(sheet, row, 6, "o", box);
        snprintf(text, sizeof text, "p%ld", i);
        worksheet_write_string(sheet, row, 7, text, box);
        worksheet_write_string(sheet, row, 8, "q", box);
        worksheet_write_string(sheet, row, 9, "r", box);
    }
    /* The total row: label and value for the count and the amount column. */
    worksheet_write_string(sheet, row, 3, "\xE6\x80\xBB\xE8\xAE\xA1:", box); /* 总计: */
    worksheet_write_number(sheet, row, 4, (double)records, box);
    worksheet_write_number(sheet, row, 5, 0, box);
    return workbook_close(workbook) == LXW_NO_ERROR ? 0 : 1;
}
