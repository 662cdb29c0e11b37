/* qsort for libimagequant in the wasm build, the merge sort that glibc's qsort is.
 *
 * libimagequant sorts with qsort: its palette by popularity (a comparison that never says
 * "equal": of two colours equally popular, each is "greater"), median cut's channels by
 * variance, and the nearest-colour tree's points by distance. The order that equals end in is
 * whatever the sort's own steps make of it, and it decides the palette and its order, which
 * go into the viewer file. The wasm C library's qsort takes other steps than
 * glibc's; so that the page writes the same file as imgcom, libimagequant's calls come here
 * instead (see web/CMakeLists.txt): glibc's merge sort, halves split and merged as it does. */
#include <stdlib.h>
#include <string.h>

void lumacoil_stable_qsort(void *base, size_t count, size_t size, int (*compare)(const void *, const void *));

static void merge_sort(char *items, char *scratch, size_t count, size_t size,
                       int (*compare)(const void *, const void *)) {
    if (count < 2) return;
    const size_t half = count / 2;
    merge_sort(items, scratch, half, size, compare);
    merge_sort(items + half * size, scratch, count - half, size, compare);
    size_t left = 0, right = half, out = 0;
    while (left < half && right < count) {
        /* glibc takes the left one unless it compares greater than the right one. */
        const size_t from = compare(items + left * size, items + right * size) <= 0 ? left++ : right++;
        memcpy(scratch + out++ * size, items + from * size, size);
    }
    memcpy(scratch + out * size, items + left * size, (half - left) * size);
    out += half - left;
    memcpy(scratch + out * size, items + right * size, (count - right) * size);
    memcpy(items, scratch, count * size);
}

void lumacoil_stable_qsort(void *base, size_t count, size_t size, int (*compare)(const void *, const void *)) {
    char *scratch = malloc(count * size);
    if (scratch == NULL) {
        /* Only order among equals is lost: libimagequant's result stays a valid palette. */
        qsort(base, count, size, compare);
        return;
    }
    merge_sort(base, scratch, count, size, compare);
    free(scratch);
}
