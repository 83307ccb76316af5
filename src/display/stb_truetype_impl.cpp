// The one place where stb_truetype's code is compiled.
//
// Its asserts are switched off: the fonts it is given have been checked
// (truetype_check.h), and a font it does not fully understand must give an
// empty or imperfect glyph, never stop the program.
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_assert(x) ((void)0)

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wtype-limits"
#pragma GCC diagnostic ignored "-Wcast-qual"
#include <stb_truetype.h>
#pragma GCC diagnostic pop
