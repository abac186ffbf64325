/*
 * qy/job_format.h - the job files of multitab, monotab and selpost.
 *
 * A host application writes one binary job file to a fixed path and starts the
 * program. The file is a header followed by `recordCount` records of a fixed
 * size. All numbers are little-endian; an int32 "flag" means on when it is not
 * 0; a text field holds code page 936 bytes up to the first NUL, or fills its
 * whole field. Bytes of a field past its text should be 0.
 *
 * Each layout is given once, as an X-macro field table in the order of the
 * block; the packed structs below are made from those tables, and so are the
 * readers of the programs and qyjob. A table row is
 *
 *     X(kind, name, C type, array width, short description)
 *
 * where kind is one of
 *     TEXT       a text field: char name[width]
 *     INT32      int32_t name
 *     FLAG       int32_t name, on when not 0
 *     DOUBLE     an IEEE 754 double
 *     CELL_TEXT  the text of a header cell: char name[width]
 *     CELL_PLACE where a header cell goes: a qy_cell_place
 *     UNUSED     bytes no program reads: unsigned char name[width]
 * The records of the two paged-table programs hold texts only; their rows are
 *
 *     X(name, column code, width, short description)
 *
 * The structs only describe the bytes: on a big-endian host, or where a
 * double is no IEEE 754 double, write the numbers byte by byte.
 *
 * C89/C99/C11 and C++; needs only <stddef.h> and <stdint.h>.
 */
#ifndef QY_JOB_FORMAT_H
#define QY_JOB_FORMAT_H

#include <stddef.h>
#include <stdint.h>

/* ---- where the host writes the job (a program reads no other file) ---- */

#define QY_MULTITAB_JOB_PATH "D:\\qy_conf\\temp\\multitab_temp.dat"
#define QY_MONOTAB_JOB_PATH "D:\\qy_conf\\temp\\monotab_temp.dat"
#define QY_SELPOST_JOB_PATH "D:\\qy_conf\\temp\\selpost.dat"
/* The picture selpost pastes when its header asks for one. */
#define QY_SELPOST_PICTURE_PATH "D:\\qy_conf\\temp\\post_excel_sheet_pictrue.bmp"

/* ---- values of borderWeight: the box drawn around every table cell ---- */

#define QY_BORDER_HAIR 1
#define QY_BORDER_THIN 2
#define QY_BORDER_MEDIUM (-4138)
#define QY_BORDER_THICK 4

/* ---- sizes ---- */

#define QY_PAGED_HEADER_SIZE 952
#define QY_MULTITAB_RECORD_SIZE 1212
#define QY_MONOTAB_RECORD_SIZE 2800
#define QY_SELPOST_HEADER_SIZE 3600
#define QY_SELPOST_RECORD_SIZE 3656

#define QY_PAGED_HEADER_CELL_COUNT 5
#define QY_SELPOST_HEADER_CELL_COUNT 21

/* ---- column codes: the bytes of columnLayout, one sheet column each ---- */

/* multitab and monotab: the code of a record field writes that field; these: */
#define QY_PAGED_BLANK_CODE 'w'  /* a boxed empty cell */
#define QY_PAGED_COUNT_CODE 'e'  /* its field's leading integer is counted */
#define QY_PAGED_AMOUNT_CODE 'n' /* its field's leading number is summed */
/* selpost: every code, case-sensitive; any other byte takes no column. */
#define QY_SELPOST_COLUMN_CODES "abcdefghijklmnopqrstuvwxyz12345678"
/* What a host writes into numK or numL when there is no value. */
#define QY_SELPOST_NO_VALUE (-10000.0)

/* ---- how the tables become struct members ---- */

#define QY_DECLARE_TEXT(name, ctype, width) ctype name[width];
#define QY_DECLARE_CELL_TEXT(name, ctype, width) ctype name[width];
#define QY_DECLARE_UNUSED(name, ctype, width) ctype name[width];
#define QY_DECLARE_INT32(name, ctype, width) ctype name;
#define QY_DECLARE_FLAG(name, ctype, width) ctype name;
#define QY_DECLARE_DOUBLE(name, ctype, width) ctype name;
#define QY_DECLARE_CELL_PLACE(name, ctype, width) ctype name;
#define QY_DECLARE_FIELD(kind, name, ctype, width, description) QY_DECLARE_##kind(name, ctype, width)
#define QY_DECLARE_CODE_FIELD(name, code, width, description) char name[width];

/* The size of a struct member, for C and C++ alike. */
#define QY_MEMBER_SIZE(type, member) (sizeof(((type *)0)->member))

/* ---- the field tables ---- */

/* Where a header cell is written: 12 bytes. */
#define QY_CELL_PLACE_FIELDS(X)                       \
  X(FLAG, enabled, int32_t, 1, "the cell is written") \
  X(INT32, row, int32_t, 1, "its row, from 1")        \
  X(INT32, column, int32_t, 1, "its column, from 1 (A)")

/* The header multitab and monotab share: 952 bytes. */
#define QY_PAGED_HEADER_FIELDS(X)                                                    \
  X(CELL_TEXT, cell1Text, char, 50, "text of header cell 1")                         \
  X(CELL_TEXT, cell2Text, char, 50, "text of header cell 2")                         \
  X(CELL_TEXT, cell3Text, char, 50, "text of header cell 3")                         \
  X(CELL_TEXT, cell4Text, char, 50, "text of header cell 4")                         \
  X(CELL_TEXT, cell5Text, char, 50, "text of header cell 5")                         \
  X(UNUSED, unused250, unsigned char, 2, "not read")                                 \
  X(CELL_PLACE, cell1Place, qy_cell_place, 1, "place of header cell 1")              \
  X(CELL_PLACE, cell2Place, qy_cell_place, 1, "place of header cell 2")              \
  X(CELL_PLACE, cell3Place, qy_cell_place, 1, "place of header cell 3")              \
  X(CELL_PLACE, cell4Place, qy_cell_place, 1, "place of header cell 4")              \
  X(CELL_PLACE, cell5Place, qy_cell_place, 1, "place of header cell 5")              \
  X(TEXT, countTotalText, char, 50, "the count written into the total row")          \
  X(TEXT, amountTotalText, char, 50, "the amount written into the total row")        \
  X(TEXT, templatePath, char, 256, "the template workbook (.xlsx or .xlsm)")         \
  X(TEXT, columnLayout, char, 256, "one column code per byte, from column 1")        \
  X(INT32, firstRow, int32_t, 1, "the row of the first record on every page")        \
  X(INT32, lastRow, int32_t, 1, "the last row a record may take on a page")          \
  X(INT32, borderWeight, int32_t, 1, "one of the QY_BORDER_ values")                 \
  X(INT32, recordCount, int32_t, 1, "how many records follow")                       \
  X(FLAG, pageBreaks, int32_t, 1, "a longer table goes on over the next worksheets") \
  X(FLAG, countSubtotals, int32_t, 1, "page subtotal of the count column")           \
  X(FLAG, amountSubtotals, int32_t, 1, "page subtotal of the amount column")

/* Header cell n of the paged header is cell<n>Text and cell<n>Place. */
#define QY_PAGED_HEADER_CELLS(X) X(1) X(2) X(3) X(4) X(5)

/* A multitab record: 1212 bytes of texts. */
#define QY_MULTITAB_RECORD_FIELDS(X)               \
  X(code_a, 'a', 50, "text of code a")             \
  X(code_b, 'b', 50, "text of code b")             \
  X(code_c, 'c', 50, "text of code c")             \
  X(code_d, 'd', 50, "text of code d")             \
  X(code_e, 'e', 50, "the count: text of code e")  \
  X(code_m, 'm', 512, "text of code m")            \
  X(code_n, 'n', 50, "the amount: text of code n") \
  X(code_o, 'o', 50, "text of code o")             \
  X(code_p, 'p', 50, "text of code p")             \
  X(code_q, 'q', 50, "text of code q")             \
  X(code_r, 'r', 50, "text of code r")             \
  X(code_s, 's', 50, "text of code s")             \
  X(code_t, 't', 50, "text of code t")             \
  X(code_u, 'u', 50, "text of code u")             \
  X(code_v, 'v', 50, "text of code v")

/* A monotab record: 2800 bytes of texts; the last four lie as 2, 3, 1, z. */
#define QY_MONOTAB_RECORD_FIELDS(X)                \
  X(code_a, 'a', 50, "text of code a")             \
  X(code_b, 'b', 50, "text of code b")             \
  X(code_c, 'c', 50, "text of code c")             \
  X(code_d, 'd', 50, "text of code d")             \
  X(code_e, 'e', 50, "the count: text of code e")  \
  X(code_f, 'f', 50, "text of code f")             \
  X(code_g, 'g', 50, "text of code g")             \
  X(code_h, 'h', 50, "text of code h")             \
  X(code_i, 'i', 50, "text of code i")             \
  X(code_j, 'j', 50, "text of code j")             \
  X(code_k, 'k', 50, "text of code k")             \
  X(code_l, 'l', 512, "text of code l")            \
  X(code_m, 'm', 512, "text of code m")            \
  X(code_n, 'n', 50, "the amount: text of code n") \
  X(code_o, 'o', 50, "text of code o")             \
  X(code_p, 'p', 50, "text of code p")             \
  X(code_q, 'q', 50, "text of code q")             \
  X(code_r, 'r', 50, "text of code r")             \
  X(code_s, 's', 50, "text of code s")             \
  X(code_t, 't', 50, "text of code t")             \
  X(code_u, 'u', 50, "text of code u")             \
  X(code_v, 'v', 50, "text of code v")             \
  X(code_x, 'x', 50, "text of code x")             \
  X(code_y, 'y', 50, "text of code y")             \
  X(code_2, '2', 256, "text of code 2")            \
  X(code_3, '3', 256, "text of code 3")            \
  X(code_1, '1', 80, "text of code 1")             \
  X(code_z, 'z', 84, "text of code z")

/* The selpost header: 3600 bytes. The places of cells 3 and 4 lie behind
 * those of cells 5 to 15; the texts lie in the order of the cells. */
#define QY_SELPOST_HEADER_FIELDS(X)                                                 \
  X(FLAG, pictureEnabled, int32_t, 1, "paste the picture into pictureCell1:2")      \
  X(CELL_PLACE, cell1Place, qy_cell_place, 1, "place of header cell 1")             \
  X(CELL_PLACE, cell2Place, qy_cell_place, 1, "place of header cell 2")             \
  X(CELL_PLACE, cell5Place, qy_cell_place, 1, "place of header cell 5")             \
  X(CELL_PLACE, cell6Place, qy_cell_place, 1, "place of header cell 6")             \
  X(CELL_PLACE, cell7Place, qy_cell_place, 1, "place of header cell 7")             \
  X(CELL_PLACE, cell8Place, qy_cell_place, 1, "place of header cell 8")             \
  X(CELL_PLACE, cell9Place, qy_cell_place, 1, "place of header cell 9")             \
  X(CELL_PLACE, cell10Place, qy_cell_place, 1, "place of header cell 10")           \
  X(CELL_PLACE, cell11Place, qy_cell_place, 1, "place of header cell 11")           \
  X(CELL_PLACE, cell12Place, qy_cell_place, 1, "place of header cell 12")           \
  X(CELL_PLACE, cell13Place, qy_cell_place, 1, "place of header cell 13")           \
  X(CELL_PLACE, cell14Place, qy_cell_place, 1, "place of header cell 14")           \
  X(CELL_PLACE, cell15Place, qy_cell_place, 1, "place of header cell 15")           \
  X(CELL_PLACE, cell3Place, qy_cell_place, 1, "place of header cell 3")             \
  X(CELL_PLACE, cell4Place, qy_cell_place, 1, "place of header cell 4")             \
  X(CELL_PLACE, cell16Place, qy_cell_place, 1, "place of header cell 16")           \
  X(CELL_PLACE, cell17Place, qy_cell_place, 1, "place of header cell 17")           \
  X(CELL_PLACE, cell18Place, qy_cell_place, 1, "place of header cell 18")           \
  X(CELL_PLACE, cell19Place, qy_cell_place, 1, "place of header cell 19")           \
  X(CELL_PLACE, cell20Place, qy_cell_place, 1, "place of header cell 20")           \
  X(CELL_PLACE, cell21Place, qy_cell_place, 1, "place of header cell 21")           \
  X(INT32, borderWeight, int32_t, 1, "one of the QY_BORDER_ values")                \
  X(INT32, firstRow, int32_t, 1, "the row of the first record")                     \
  X(INT32, recordCount, int32_t, 1, "how many records follow")                      \
  X(UNUSED, unused268, unsigned char, 4, "not read")                                \
  X(CELL_TEXT, cell1Text, char, 256, "text of header cell 1")                       \
  X(CELL_TEXT, cell2Text, char, 80, "text of header cell 2")                        \
  X(CELL_TEXT, cell3Text, char, 256, "text of header cell 3")                       \
  X(CELL_TEXT, cell4Text, char, 80, "text of header cell 4")                        \
  X(CELL_TEXT, cell5Text, char, 133, "text of header cell 5")                       \
  X(CELL_TEXT, cell6Text, char, 256, "text of header cell 6")                       \
  X(CELL_TEXT, cell7Text, char, 256, "text of header cell 7")                       \
  X(CELL_TEXT, cell8Text, char, 133, "text of header cell 8")                       \
  X(CELL_TEXT, cell9Text, char, 133, "text of header cell 9")                       \
  X(CELL_TEXT, cell10Text, char, 80, "text of header cell 10")                      \
  X(CELL_TEXT, cell11Text, char, 256, "text of header cell 11")                     \
  X(CELL_TEXT, cell12Text, char, 256, "text of header cell 12")                     \
  X(CELL_TEXT, cell13Text, char, 133, "text of header cell 13")                     \
  X(CELL_TEXT, cell14Text, char, 80, "text of header cell 14")                      \
  X(CELL_TEXT, cell15Text, char, 80, "text of header cell 15")                      \
  X(CELL_TEXT, cell16Text, char, 80, "text of header cell 16")                      \
  X(CELL_TEXT, cell17Text, char, 80, "text of header cell 17")                      \
  X(CELL_TEXT, cell18Text, char, 80, "text of header cell 18")                      \
  X(CELL_TEXT, cell19Text, char, 30, "text of header cell 19")                      \
  X(CELL_TEXT, cell20Text, char, 30, "text of header cell 20")                      \
  X(CELL_TEXT, cell21Text, char, 30, "text of header cell 21")                      \
  X(TEXT, templatePath, char, 256, "the template, saved over at the end")           \
  X(TEXT, columnLayout, char, 80, "one column code per byte, from column 1")        \
  X(TEXT, pictureCell1, char, 80, "one corner of the picture's range (A1 address)") \
  X(TEXT, pictureCell2, char, 80, "the other corner")                               \
  X(UNUSED, unused3566, unsigned char, 2, "not read")                               \
  X(DOUBLE, refValue, double, 1, "reference for codes e and j")                     \
  X(DOUBLE, offsetE, double, 1, "added by code e")                                  \
  X(DOUBLE, offsetX, double, 1, "added by code x")                                  \
  X(DOUBLE, offsetY, double, 1, "added by code y")

/* Header cell n of the selpost header is cell<n>Text and cell<n>Place. */
#define QY_SELPOST_HEADER_CELLS(X) \
  X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16) X(17) X(18) X(19) X(20) X(21)

/* A selpost record: 3656 bytes. */
#define QY_SELPOST_RECORD_FIELDS(X)                                   \
  X(UNUSED, unused0, unsigned char, 4, "not read")                    \
  X(TEXT, groupKey, char, 346, "the group (codes b, and the totals)") \
  X(TEXT, text5, char, 500, "code 5")                                 \
  X(TEXT, textC, char, 31, "code c")                                  \
  X(TEXT, textG, char, 259, "code g")                                 \
  X(INT32, intD, int32_t, 1, "code d")                                \
  X(DOUBLE, valueD, double, 1, "code s: D")                           \
  X(DOUBLE, valueR, double, 1, "code s: R when above 0")              \
  X(DOUBLE, numF, double, 1, "codes f and x")                         \
  X(DOUBLE, numT, double, 1, "code t")                                \
  X(DOUBLE, numN, double, 1, "code n")                                \
  X(DOUBLE, numM, double, 1, "code m")                                \
  X(DOUBLE, numP, double, 1, "code p")                                \
  X(DOUBLE, numO, double, 1, "code o")                                \
  X(DOUBLE, numH, double, 1, "code h")                                \
  X(DOUBLE, numI, double, 1, "code i")                                \
  X(DOUBLE, numK, double, 1, "codes e, j and k")                      \
  X(DOUBLE, numL, double, 1, "code l, the count of the totals")       \
  X(INT32, intZ, int32_t, 1, "code z")                                \
  X(FLAG, flag1, int32_t, 1, "code 1")                                \
  X(DOUBLE, numU, double, 1, "code u")                                \
  X(DOUBLE, numV, double, 1, "code v")                                \
  X(DOUBLE, numY, double, 1, "code y")                                \
  X(DOUBLE, subX, double, 1, "code x: subtracted")                    \
  X(TEXT, textW, char, 256, "code w")                                 \
  X(TEXT, text6, char, 256, "code 6")                                 \
  X(TEXT, text78, char, 516, "codes 7 and 8")                         \
  X(TEXT, text2, char, 81, "code 2")                                  \
  X(TEXT, text3, char, 1000, "code 3")                                \
  X(TEXT, text4, char, 267, "code 4")

/* ---- the structs ---- */

#pragma pack(push, 1)

typedef struct qy_cell_place {
  QY_CELL_PLACE_FIELDS(QY_DECLARE_FIELD)
} qy_cell_place;

typedef struct qy_paged_header {
  QY_PAGED_HEADER_FIELDS(QY_DECLARE_FIELD)
} qy_paged_header;

typedef struct qy_multitab_record {
  QY_MULTITAB_RECORD_FIELDS(QY_DECLARE_CODE_FIELD)
} qy_multitab_record;

typedef struct qy_monotab_record {
  QY_MONOTAB_RECORD_FIELDS(QY_DECLARE_CODE_FIELD)
} qy_monotab_record;

typedef struct qy_selpost_header {
  QY_SELPOST_HEADER_FIELDS(QY_DECLARE_FIELD)
} qy_selpost_header;

typedef struct qy_selpost_record {
  QY_SELPOST_RECORD_FIELDS(QY_DECLARE_FIELD)
} qy_selpost_record;

#pragma pack(pop)

/* ---- checks: a compiler that lays the structs out otherwise stops here ---- */

#if defined(__cplusplus) && __cplusplus >= 201103L
#define QY_STATIC_ASSERT(condition, message) static_assert(condition, message)
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define QY_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#else
/* Older compilers: an array type of negative size when the condition fails. */
#define QY_STATIC_ASSERT_NAME2(line) qy_static_assert_##line
#define QY_STATIC_ASSERT_NAME(line) QY_STATIC_ASSERT_NAME2(line)
#define QY_STATIC_ASSERT(condition, message) typedef char QY_STATIC_ASSERT_NAME(__LINE__)[(condition) ? 1 : -1]
#endif

QY_STATIC_ASSERT(sizeof(qy_cell_place) == 12, "a header cell place is 12 bytes");

QY_STATIC_ASSERT(sizeof(qy_paged_header) == QY_PAGED_HEADER_SIZE, "paged header size");
QY_STATIC_ASSERT(offsetof(qy_paged_header, cell1Place) == 252, "paged header: cell places");
QY_STATIC_ASSERT(offsetof(qy_paged_header, countTotalText) == 312, "paged header: countTotalText");
QY_STATIC_ASSERT(offsetof(qy_paged_header, templatePath) == 412, "paged header: templatePath");
QY_STATIC_ASSERT(offsetof(qy_paged_header, columnLayout) == 668, "paged header: columnLayout");
QY_STATIC_ASSERT(offsetof(qy_paged_header, firstRow) == 924, "paged header: firstRow");
QY_STATIC_ASSERT(offsetof(qy_paged_header, recordCount) == 936, "paged header: recordCount");
QY_STATIC_ASSERT(offsetof(qy_paged_header, amountSubtotals) == 948, "paged header: amountSubtotals");

QY_STATIC_ASSERT(sizeof(qy_multitab_record) == QY_MULTITAB_RECORD_SIZE, "multitab record size");
QY_STATIC_ASSERT(offsetof(qy_multitab_record, code_m) == 250, "multitab record: code m");
QY_STATIC_ASSERT(offsetof(qy_multitab_record, code_n) == 762, "multitab record: code n");

QY_STATIC_ASSERT(sizeof(qy_monotab_record) == QY_MONOTAB_RECORD_SIZE, "monotab record size");
QY_STATIC_ASSERT(offsetof(qy_monotab_record, code_l) == 550, "monotab record: code l");
QY_STATIC_ASSERT(offsetof(qy_monotab_record, code_n) == 1574, "monotab record: code n");
QY_STATIC_ASSERT(offsetof(qy_monotab_record, code_2) == 2124, "monotab record: code 2");
QY_STATIC_ASSERT(offsetof(qy_monotab_record, code_z) == 2716, "monotab record: code z");

QY_STATIC_ASSERT(sizeof(qy_selpost_header) == QY_SELPOST_HEADER_SIZE, "selpost header size");
QY_STATIC_ASSERT(offsetof(qy_selpost_header, cell3Place) == 160, "selpost header: cell 3 place");
QY_STATIC_ASSERT(offsetof(qy_selpost_header, cell16Place) == 184, "selpost header: cell 16 place");
QY_STATIC_ASSERT(offsetof(qy_selpost_header, borderWeight) == 256, "selpost header: borderWeight");
QY_STATIC_ASSERT(offsetof(qy_selpost_header, recordCount) == 264, "selpost header: recordCount");
QY_STATIC_ASSERT(offsetof(qy_selpost_header, cell1Text) == 272, "selpost header: cell texts");
QY_STATIC_ASSERT(offsetof(qy_selpost_header, templatePath) == 3070, "selpost header: templatePath");
QY_STATIC_ASSERT(offsetof(qy_selpost_header, refValue) == 3568, "selpost header: refValue");

QY_STATIC_ASSERT(sizeof(qy_selpost_record) == QY_SELPOST_RECORD_SIZE, "selpost record size");
QY_STATIC_ASSERT(offsetof(qy_selpost_record, groupKey) == 4, "selpost record: groupKey");
QY_STATIC_ASSERT(offsetof(qy_selpost_record, intD) == 1140, "selpost record: intD");
QY_STATIC_ASSERT(offsetof(qy_selpost_record, numK) == 1224, "selpost record: numK");
QY_STATIC_ASSERT(offsetof(qy_selpost_record, flag1) == 1244, "selpost record: flag1");
QY_STATIC_ASSERT(offsetof(qy_selpost_record, textW) == 1280, "selpost record: textW");
QY_STATIC_ASSERT(offsetof(qy_selpost_record, text4) == 3389, "selpost record: text4");

#endif /* QY_JOB_FORMAT_H */
