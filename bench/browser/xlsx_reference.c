/* The reference of the Excel export: the same cells written by a C program
 * with the same library, reading the rows with SQLite's C interface.
 *
 *   cc -O2 -o xlsx_reference xlsx_reference.c -lxlsxwriter -lsqlite3
 *   xlsx_reference DB OUT.xlsx [COLUMNS]
 *
 * COLUMNS: "Field:kind:Caption,..." with kind n (number), s (text), y (yes/no:
 * "Да" for a non-zero value), d (date "yyyy-mm-dd..."), t (date and time
 * "yyyy-mm-dd hh:mm..."). Without it, the columns the program's export writes
 * by default. Rows in ID order, a bold frozen heading, fitted widths.
 */
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xlsxwriter.h>

/* Copies tblAd into a one-sheet workbook, steered by a column specification. parse_columns() cuts
   the specification into parallel arrays; main() builds the SELECT from the field names, writes
   each cell by its kind and tracks the widest text per column. One index therefore means the same
   column in the arrays, the SELECT and the sheet. Field names and captions point into main()'s
   copy of the specification, which must outlive their use. */
static const char* kDefault =
    "ID:n:ID,Ad:s:Полный текст объявления,Newspaper:s:Газета,PubDate:d:Дата публикации,Model:s:Марка авто,"
    "Price:n:Цена,PriceCurrency:s:Валюта цены,Year:n:Год выпуска,Distance:n:Пробег,State:s:Состояние,"
    "Color:s:Цвет,ColorDesc:s:Описание цвета,ColorExample:n:Пример цвета,Metallic:y:Металлик,"
    "Corrosion:y:Коррозия,Injector:y:Инжектор,Automat:y:КПП-автомат,Farkop:y:Фаркоп,MulTLock:y:MulTLock,"
    "CenterLock:y:Центральный замок,Tonic:y:Тонировка,AntiNoise:y:Шумоизоляция,Phone1:s:Телефон 1,"
    "Phone2:s:Телефон 2,Phone1District:s:Район телефона 1,Phone2District:s:Район телефона 2,"
    "UserNotes:s:Заметки пользователя,AddTime:t:Время извлечения,Favorites:y:Избранное,PriceUsd:n:Цена\\, $,"
    "FairPrice:n:Оценка\\, $,PriceDeviation:n:Отклонение\\, %,PhoneAds:n:Объявлений с тел.,Dealer:y:Перекупщик?,"
    "FirstSeen:d:Впервые,FirstPrice:n:Цена тогда\\, $";

/* Entries of a specification beyond this number are ignored. */
enum { MaxColumns = 128 };

static char* fields[MaxColumns];
static char kinds[MaxColumns];
static char* captions[MaxColumns];
static int widths[MaxColumns];

/* Characters of the longest line of UTF-8 text. */
static int longest_line(const unsigned char* s)
{
    int longest = 0, n = 0;
    for (; *s; ++s) {
        if (*s == '\n') {
            if (n > longest)
                longest = n;
            n = 0;
        } else if ((*s & 0xC0) != 0x80) {
            /* UTF-8 continuation bytes (10xxxxxx) are skipped, so a character counts once, at its
               first byte: "Да" is four bytes but counts 2. */
            ++n;
        }
    }
    /* The last line has no newline to close it, so it is compared here: "ab\nabcd" gives 4. */
    return n > longest ? n : longest;
}

/* Splits the specification in place and returns the number of columns. The text must be writable,
   and each entry must have the full Field:kind:Caption form. */
static int parse_columns(char* spec)
{
    int n = 0;
    char* p = spec;
    while (*p && n < MaxColumns) {
        fields[n] = p;
        p = strchr(p, ':');
        *p++ = 0;
        kinds[n] = *p;
        /* Steps over the kind letter and the colon after it. */
        p += 2;
        captions[n] = p;
        char* out = p;
        while (*p && *p != ',') {
            /* A backslash is dropped and the character after it kept, so "Цена\, $" becomes "Цена,
               $" and that comma does not end the caption. */
            if (*p == '\\' && p[1])
                ++p;
            *out++ = *p++;
        }
        /* Step past the comma before ending the caption: without escapes, out points at that same
           comma, and writing the zero first would look like the end of the specification. */
        if (*p)
            ++p;
        *out = 0;
        ++n;
    }
    return n;
}

/* Reads n decimal digits, "05" giving 5, and returns -1 at the first byte that is not a digit. */
static int digits(const unsigned char* s, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: xlsx_reference DB OUT.xlsx [COLUMNS]\n");
        return 2;
    }
    /* A copy, because parse_columns() writes into the text and a string literal must not be
       changed. */
    char* spec = strdup(argc > 3 ? argv[3] : kDefault);
    const int columns = parse_columns(spec);
    char sql[8192] = "SELECT ";
    for (int c = 0; c < columns; ++c) {
        strcat(sql, c ? ", " : "");
        strcat(sql, fields[c]);
    }
    strcat(sql, " FROM tblAd ORDER BY ID");
    sqlite3* db = NULL;
    sqlite3_stmt* st = NULL;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, NULL) != SQLITE_OK ||
        sqlite3_prepare_v2(db, sql, -1, &st, NULL) != SQLITE_OK) {
        fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        return 1;
    }
    /* In this mode the library keeps only the current row in memory, so cells have to be written
       in row order, heading first. */
    lxw_workbook_options options = {.constant_memory = LXW_TRUE, .tmpdir = NULL};
    lxw_workbook* wb = workbook_new_opt(argv[2], &options);
    lxw_worksheet* sheet = workbook_add_worksheet(wb, "Объявления");
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "dd.mm.yyyy");
    lxw_format* dateTime = workbook_add_format(wb);
    format_set_num_format(dateTime, "dd.mm.yyyy hh:mm");
    for (int c = 0; c < columns; ++c) {
        worksheet_write_string(sheet, 0, (lxw_col_t)c, captions[c], bold);
        widths[c] = longest_line((const unsigned char*)captions[c]);
    }
    worksheet_freeze_panes(sheet, 1, 0);
    lxw_row_t row = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++row;
        for (int c = 0; c < columns; ++c) {
            /* NULL and empty values leave the cell unwritten. The type is asked before the text is
               fetched, as a conversion to text can make the reported type meaningless. */
            if (sqlite3_column_type(st, c) == SQLITE_NULL)
                continue;
            const unsigned char* text = sqlite3_column_text(st, c);
            if (!text[0])
                continue;
            const lxw_col_t col = (lxw_col_t)c;
            int width = 0;
            switch (kinds[c]) {
            case 'n': {
                const double d = sqlite3_column_double(st, c);
                char shown[32];
                worksheet_write_number(sheet, row, col, d, NULL);
                /* The width is that of the number with up to 15 significant digits: 2500 gives 4. */
                width = snprintf(shown, sizeof shown, "%.15g", d);
                break;
            }
            case 'y':
                worksheet_write_string(sheet, row, col, sqlite3_column_int(st, c) ? "Да" : "Нет", NULL);
                /* The length of "Нет", the longer of the two words, used for both. */
                width = 3;
                break;
            case 'd':
            case 't': {
                /* Parts are taken by fixed position: "2004-05-02 10:30:00" gives 2004, 5 and 2,
                   and for kind t also 10 and 30. Seconds stay 0. */
                lxw_datetime dt = {digits(text, 4), digits(text + 5, 2), digits(text + 8, 2), 0, 0, 0.0};
                if (kinds[c] == 't') {
                    dt.hour = digits(text + 11, 2);
                    dt.min = digits(text + 14, 2);
                }
                worksheet_write_datetime(sheet, row, col, &dt, kinds[c] == 't' ? dateTime : date);
                /* The lengths of the two display formats, dd.mm.yyyy hh:mm and dd.mm.yyyy. */
                width = kinds[c] == 't' ? 16 : 10;
                break;
            }
            default:
                worksheet_write_string(sheet, row, col, (const char*)text, NULL);
                width = longest_line(text);
                break;
            }
            if (width > widths[c])
                widths[c] = width;
        }
    }
    for (int c = 0; c < columns; ++c) {
        int w = widths[c] + 2;
        /* Two characters of margin, then limits of 6 and 60: a widest text of 3 gives 6, 20 gives
           22, 80 gives 60. */
        w = w < 6 ? 6 : w > 60 ? 60 : w;
        worksheet_set_column(sheet, (lxw_col_t)c, (lxw_col_t)c, w, NULL);
    }
    /* The statement goes first, since sqlite3_close() refuses to close a connection with an
       unfinalized one. */
    sqlite3_finalize(st);
    sqlite3_close(db);
    /* The workbook is assembled and written here, so a failure to create the file shows up only in
       this result. */
    const lxw_error e = workbook_close(wb);
    free(spec);
    if (e != LXW_NO_ERROR) {
        fprintf(stderr, "%s\n", lxw_strerror(e));
        return 1;
    }
    return 0;
}
