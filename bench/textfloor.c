/* The C text floor: what it costs to touch the report's rows at all. Reads the rows that
 * `r13 bench-render --synthetic N --rows-csv FILE` writes (a header line, then one line per row)
 * and writes, one line per row, the texts the report's detail line prints: chill room, lot,
 * sequence, side, identification, weight as "1.234,560", SIF, deboning time, destination and the
 * destinations it conforms to. Numbers are parsed and formatted again, as a report must; no
 * layout, no fonts, no PDF. Prints one row of figures as bench-render does: rows, whole_run_s
 * (read, format and write, the output flushed and closed), cpu_s and peak_mb.
 *   usage: textfloor ROWS.csv OUT.txt
 */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>

enum { MAX_FIELDS = 64 };

/* Splits one CSV line in place: quoted fields lose their quotes, doubled quotes become one. */
static int split(char *line, char **field, int max)
{
    int n = 0;
    char *p = line;
    while (n < max) {
        if (*p == '"') {
            char *out = ++p;
            field[n++] = out;
            for (;;) {
                if (*p == '"' && p[1] == '"') {
                    *out++ = '"';
                    p += 2;
                } else if (*p == '"' || *p == '\0') {
                    if (*p)
                        ++p;
                    break;
                } else {
                    *out++ = *p++;
                }
            }
            *out = '\0';
        } else {
            field[n++] = p;
            while (*p && *p != ',')
                ++p;
        }
        if (*p != ',') {
            *p = '\0';
            break;
        }
        *p++ = '\0';
    }
    return n;
}

static int column(char **names, int n, const char *name)
{
    for (int i = 0; i < n; ++i)
        if (strcmp(names[i], name) == 0)
            return i;
    fprintf(stderr, "textfloor: no column %s\n", name);
    exit(2);
}

/* A whole number as the report prints it: plain digits. */
static char *whole(char *out, const char *text)
{
    if (!*text)
        return out;
    long long v = (long long)strtod(text, NULL);
    char digits[24];
    int len = 0;
    if (v < 0) {
        *out++ = '-';
        v = -v;
    }
    do {
        digits[len++] = (char)('0' + v % 10);
        v /= 10;
    } while (v);
    while (len)
        *out++ = digits[--len];
    return out;
}

/* A weight as the report prints it: three decimals after a comma, thousands after a dot. */
static char *weight(char *out, const char *text)
{
    if (!*text)
        return out;
    double v = strtod(text, NULL);
    if (v < 0) {
        *out++ = '-';
        v = -v;
    }
    long long milli = (long long)(v * 1000.0 + 0.5);
    long long ip = milli / 1000;
    const int fp = (int)(milli % 1000);
    char digits[32];
    int len = 0, group = 0;
    do {
        if (group == 3) {
            digits[len++] = '.';
            group = 0;
        }
        digits[len++] = (char)('0' + ip % 10);
        ip /= 10;
        ++group;
    } while (ip);
    while (len)
        *out++ = digits[--len];
    *out++ = ',';
    *out++ = (char)('0' + fp / 100);
    *out++ = (char)('0' + fp / 10 % 10);
    *out++ = (char)('0' + fp % 10);
    return out;
}

static char *text(char *out, const char *s)
{
    const size_t n = strlen(s);
    memcpy(out, s, n);
    return out + n;
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: textfloor ROWS.csv OUT.txt\n");
        return 2;
    }
    struct timespec t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    FILE *in = fopen(argv[1], "r");
    FILE *out = fopen(argv[2], "w");
    if (!in || !out) {
        perror("textfloor");
        return 1;
    }
    char *line = NULL, *header = NULL;
    size_t cap = 0, headerCap = 0;
    char *names[MAX_FIELDS], *field[MAX_FIELDS];
    if (getline(&header, &headerCap, in) < 0) {
        fprintf(stderr, "textfloor: empty input\n");
        return 1;
    }
    header[strcspn(header, "\n")] = '\0';
    const int nnames = split(header, names, MAX_FIELDS);
    const int room = column(names, nnames, "CAMARA"), lot = column(names, nnames, "LOTE"),
              seq = column(names, nnames, "SEQUENCIA_ABATE"), side = column(names, nnames, "BANDA"),
              ident = column(names, nnames, "NUMERO_DIA"), kg = column(names, nnames, "PESO"),
              sif = column(names, nnames, "CODIGO_SIF"), time = column(names, nnames, "HORARIO_DESOSSA"),
              dest = column(names, nnames, "DESTINO"), status = column(names, nnames, "STATUS");
    long rows = 0;
    char *buf = NULL;
    size_t bufCap = 0;
    ssize_t len;
    while ((len = getline(&line, &cap, in)) > 0) {
        if (line[len - 1] == '\n')
            line[--len] = '\0';
        const int n = split(line, field, MAX_FIELDS);
        if (n < nnames)
            continue;
        /* The texts are never longer than the line; the weight's separators add at most a third. */
        if ((size_t)len * 2 + 256 > bufCap) {
            bufCap = (size_t)len * 2 + 256;
            buf = realloc(buf, bufCap);
            if (!buf) {
                perror("textfloor");
                return 1;
            }
        }
        char *p = buf;
        p = whole(p, field[room]);
        *p++ = '\t';
        p = whole(p, field[lot]);
        *p++ = '\t';
        p = whole(p, field[seq]);
        *p++ = '\t';
        p = text(p, field[side]);
        *p++ = '\t';
        p = text(p, field[ident]);
        *p++ = '\t';
        p = weight(p, field[kg]);
        *p++ = '\t';
        p = whole(p, field[sif]);
        *p++ = '\t';
        p = text(p, field[time]);
        *p++ = '\t';
        p = text(p, field[dest]);
        *p++ = '\t';
        p = text(p, field[status]);
        *p++ = '\n';
        fwrite(buf, 1, (size_t)(p - buf), out);
        ++rows;
    }
    free(buf);
    free(line);
    free(header);
    fclose(in);
    if (fclose(out) != 0) {
        perror("textfloor");
        return 1;
    }
    clock_gettime(CLOCK_MONOTONIC, &t1);
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    printf("textfloor rows=%ld whole_run_s=%.4f cpu_s=%.4f peak_mb=%ld\n", rows,
           (double)(t1.tv_sec - t0.tv_sec) + (double)(t1.tv_nsec - t0.tv_nsec) / 1e9,
           (double)(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (double)(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6,
           u.ru_maxrss / 1024);
    return 0;
}
