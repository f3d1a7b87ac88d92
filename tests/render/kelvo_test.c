/* A colour-adjustment library for the tests, with deterministic
 * adjustments:
 *   ColorAdjustmentN  sets red, green and blue of every pixel to c1 + 128;
 *   GrayAdjustmentN   does nothing (the program never calls it);
 *   GrayAdjustmentTRC inverts every grey byte (255 - g).
 * Each call is counted, with the values of the last call. When the library
 * is unloaded (or the process ends) the counts are appended to the file
 * named by KELVO_TEST_COUNTS, as the lines
 *   color CALLS C1 C2 C3
 *   grayn CALLS
 *   trc CALLS ECONO LOW MID HIGH
 * Built without GrayAdjustmentN when KELVO_NO_GRAYADJUSTMENTN is defined. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

static unsigned long color_calls, grayn_calls, trc_calls;
static int color_args[3];
static int trc_args[4];

void ColorAdjustmentN(uint8_t* rgb, int32_t count, int8_t c1, int8_t c2, int8_t c3) {
    ++color_calls;
    color_args[0] = c1;
    color_args[1] = c2;
    color_args[2] = c3;
    for (int32_t i = 0; i < 3 * count; ++i) rgb[i] = (uint8_t)(c1 + 128);
}

#ifndef KELVO_NO_GRAYADJUSTMENTN
void GrayAdjustmentN(uint8_t* grey, int32_t count, int8_t c1, int8_t c2, int8_t c3) {
    (void)grey;
    (void)count;
    (void)c1;
    (void)c2;
    (void)c3;
    ++grayn_calls;
}
#endif

void GrayAdjustmentTRC(uint8_t* grey, int32_t count, int32_t econo, int32_t low, int32_t mid,
                       int32_t high) {
    ++trc_calls;
    trc_args[0] = econo;
    trc_args[1] = low;
    trc_args[2] = mid;
    trc_args[3] = high;
    for (int32_t i = 0; i < count; ++i) grey[i] = (uint8_t)(255 - grey[i]);
}

__attribute__((destructor)) static void report_counts(void) {
    const char* name = getenv("KELVO_TEST_COUNTS");
    if (name == NULL) return;
    FILE* out = fopen(name, "a");
    if (out == NULL) return;
    fprintf(out, "color %lu %d %d %d\ngrayn %lu\ntrc %lu %d %d %d %d\n", color_calls, color_args[0],
            color_args[1], color_args[2], grayn_calls, trc_calls, trc_args[0], trc_args[1],
            trc_args[2], trc_args[3]);
    fclose(out);
}
