/* Decodes the picture of one Pi file, read whole into memory, into one
 * buffer of the whole picture, and prints its width, height and a hash of
 * its dots (FNV-1a over the colour numbers, row after row). */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The bit reader's state: the low count bits of acc are read but not yet handed out, so main must
   set in and in_end before the first bits call. */
static const uint8_t *in, *in_end;
static uint64_t acc;
static int count;

/* n bits, most significant first; 0 bits past the end. */
static unsigned bits(int n) {
    while (count < n) {
        acc = acc << 8 | (in < in_end ? *in++ : 0);
        count += 8;
    }
    /* Fewer than 8 bits are left over for the next call; bits already used stay above them in acc
       until the mask drops them. */
    count -= n;
    return (unsigned)(acc >> count) & ((1u << n) - 1);
}

/* Row b lists the colours that may follow colour b, most recently used first. */
static uint8_t table[256][256];
static int colors;

static uint8_t colour(uint8_t before) {
    unsigned index, k = 0, cap = colors == 16 ? 2 : 6;
    uint8_t c;
    if (bits(1)) index = bits(1);
    else {
        while (k < cap && bits(1)) k++;
        /* Each k doubles the range: 2-3, 4-7, 8-15 and so on. Bits 0, 1, 0, 11 give k = 1 and
           index 4 + 3 = 7. At cap no closing 0 bit is read. */
        index = (2u << k) + bits((int)k + 1);
    }
    c = table[before][index];
    /* Moves the chosen colour to the front; the ranges overlap, hence memmove. */
    memmove(&table[before][1], &table[before][0], index);
    table[before][0] = c;
    return c;
}

int main(int argc, char **argv) {
    FILE *f;
    long size;
    uint8_t *file, *p, *pix;
    unsigned w, h, planes, mode, L, i, c;
    size_t total, pos, back, n, d;
    uint64_t hash = 1469598103934665603u;
    int prev = -1;
    if (argc != 2 || !(f = fopen(argv[1], "rb"))) { perror(argv[1]); return 1; }
    fseek(f, 0, SEEK_END);
    size = ftell(f);
    rewind(f);
    file = malloc((size_t)size);
    if (!file || fread(file, 1, (size_t)size, f) != (size_t)size) { perror(argv[1]); return 1; }
    fclose(f);
    p = (uint8_t *)memchr(file + 2, 0x1A, (size_t)size - 2) + 1;
    p = (uint8_t *)memchr(p, 0, (size_t)(file + size - p)) + 1;
    mode = p[0];
    planes = p[3];
    L = (unsigned)p[8] << 8 | p[9];
    p += 10 + L;
    w = (unsigned)p[0] << 8 | p[1];
    h = (unsigned)p[2] << 8 | p[3];
    p += 4;
    colors = planes == 8 ? 256 : 16;
    if (!(mode & 0x80)) p += colors * 3;
    in = p;
    in_end = file + size;
    /* Row c starts at c and counts down, wrapping: with 16 colours row 3 is 3, 2, 1, 0, 15 and so
       on. */
    for (c = 0; c < (unsigned)colors; c++)
        for (i = 0; i < (unsigned)colors; i++) table[c][i] = (uint8_t)((c + (unsigned)colors - i) % (unsigned)colors);
    /* Two extra rows go before the picture, so that copies from up to 2 * w dots back stay inside
       the buffer. */
    back = 2 * (size_t)w;
    total = (size_t)w * h;
    pix = malloc(back + total + 1);
    pix[0] = colour(0);
    pix[1] = colour(pix[0]);
    for (pos = 2; pos < back; pos++) pix[pos] = pix[pos % 2];
    pos = back;
    while (pos < back + total && in < in_end) {
        unsigned code = bits(2);
        if (code == 3) code += bits(1);
        /* The same code twice running means new colours instead of a copy. */
        if ((int)code != prev) {
            unsigned k = 0;
            size_t len;
            while (bits(1)) k++;
            /* Lengths count pairs of dots: bits 110 then 01 give 4 + 1 = 5, so 10 dots. */
            len = ((size_t)1 << k) + bits((int)k);
            d = code == 0 ? (pix[pos - 1] == pix[pos - 2] ? 2 : 4)
              : code == 1 ? w : code == 2 ? 2 * (size_t)w : code == 3 ? w - 1 : (size_t)w + 1;
            /* Goes dot by dot, because a source closer than the length must repeat dots just
               written. */
            for (n = 2 * len; n > 0 && pos < back + total; n--, pos++) pix[pos] = pix[pos - d];
            prev = (int)code;
        } else {
            do {
                pix[pos] = colour(pix[pos - 1]); pos++;
                if (pos == back + total) break;
                pix[pos] = colour(pix[pos - 1]); pos++;
                if (pos == back + total) break;
            } while (bits(1));
            /* After colours any code, even the last one, starts a copy. */
            prev = -1;
        }
    }
    for (pos = back; pos < back + total; pos++) hash = (hash ^ pix[pos]) * 1099511628211u;
    printf("%u %u %016llx\n", w, h, (unsigned long long)hash);
    return 0;
}
