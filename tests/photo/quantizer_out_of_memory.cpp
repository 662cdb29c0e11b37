// Loaded before libimagequant (LD_PRELOAD) into the real imgcom: every palette it is asked for
// fails as libimagequant fails when it cannot allocate, so the tests see what a user would.
#include <libimagequant.h>

extern "C" liq_error liq_image_quantize(liq_image* const, liq_attr* const, liq_result** result) {
    *result = nullptr;
    return LIQ_OUT_OF_MEMORY;
}
