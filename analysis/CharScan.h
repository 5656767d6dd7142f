#pragma once

#include <QtGlobal>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The first index in [from, end) whose character is a or b; end when none.
// The analysis scans short texts for one or two characters many times over,
// so this runs eight characters a step where the processor allows.
inline qsizetype findEitherChar(const char16_t* text, qsizetype from, qsizetype end, char16_t a, char16_t b)
{
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi16(static_cast<short>(a));
    const __m128i vb = _mm_set1_epi16(static_cast<short>(b));
    for (; i + 8 <= end; i += 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const __m128i hit = _mm_or_si128(_mm_cmpeq_epi16(chunk, va), _mm_cmpeq_epi16(chunk, vb));
        const int mask = _mm_movemask_epi8(hit);
        if (mask != 0)
            return i + __builtin_ctz(static_cast<unsigned>(mask)) / 2;
    }
#endif
    for (; i < end; ++i) {
        if (text[i] == a || text[i] == b)
            return i;
    }
    return end;
}

// The last index in [begin, end) whose character is a or b; begin - 1 when none.
inline qsizetype findEitherCharBackward(const char16_t* text, qsizetype begin, qsizetype end, char16_t a, char16_t b)
{
    qsizetype i = end;
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi16(static_cast<short>(a));
    const __m128i vb = _mm_set1_epi16(static_cast<short>(b));
    for (; i - 8 >= begin; i -= 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i - 8));
        const __m128i hit = _mm_or_si128(_mm_cmpeq_epi16(chunk, va), _mm_cmpeq_epi16(chunk, vb));
        const int mask = _mm_movemask_epi8(hit);
        if (mask != 0)
            return i - 8 + (31 - __builtin_clz(static_cast<unsigned>(mask))) / 2;
    }
#endif
    while (--i >= begin) {
        if (text[i] == a || text[i] == b)
            return i;
    }
    return begin - 1;
}

// The first index in [from, end) whose character lies in [lo1, hi1] or in
// [lo2, hi2]; end when none.
inline qsizetype findInRanges(const char16_t* text, qsizetype from, qsizetype end, char16_t lo1, char16_t hi1,
                              char16_t lo2, char16_t hi2)
{
    qsizetype i = from;
#if defined(__SSE2__)
    // c lies in [lo, hi] exactly when c - lo, unsigned, does not exceed hi - lo.
    auto inRange = [](__m128i c, char16_t lo, char16_t hi) {
        const __m128i off = _mm_sub_epi16(c, _mm_set1_epi16(static_cast<short>(lo)));
        return _mm_cmpeq_epi16(_mm_subs_epu16(off, _mm_set1_epi16(static_cast<short>(hi - lo))), _mm_setzero_si128());
    };
    for (; i + 8 <= end; i += 8) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const int mask = _mm_movemask_epi8(_mm_or_si128(inRange(c, lo1, hi1), inRange(c, lo2, hi2)));
        if (mask != 0)
            return i + __builtin_ctz(static_cast<unsigned>(mask)) / 2;
    }
#endif
    for (; i < end; ++i) {
        const char16_t c = text[i];
        if ((c >= lo1 && c <= hi1) || (c >= lo2 && c <= hi2))
            return i;
    }
    return end;
}

// Upper- or lower-cases Latin and Russian letters of n characters from in to
// out (which may be the same); nothing else changes.
inline void foldCase(const char16_t* in, char16_t* out, qsizetype n, bool upper)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    // c lies in [lo, lo + span] exactly when c - lo, unsigned, does not exceed span.
    auto inRange = [](__m128i c, short lo, short span) {
        const __m128i off = _mm_sub_epi16(c, _mm_set1_epi16(lo));
        return _mm_cmpeq_epi16(_mm_subs_epu16(off, _mm_set1_epi16(span)), _mm_setzero_si128());
    };
    const short latin = upper ? short(u'a') : short(u'A');
    const short russian = upper ? short(0x430) : short(0x410);
    const short yo = upper ? short(0x451) : short(0x401);
    const __m128i delta = _mm_set1_epi16(upper ? short(-32) : short(32));
    const __m128i yoDelta = _mm_set1_epi16(upper ? short(-0x50) : short(0x50));
    for (; i + 8 <= n; i += 8) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i letters = _mm_or_si128(inRange(c, latin, 25), inRange(c, russian, 31));
        const __m128i isYo = _mm_cmpeq_epi16(c, _mm_set1_epi16(yo));
        __m128i r = _mm_add_epi16(c, _mm_and_si128(letters, delta));
        r = _mm_add_epi16(r, _mm_and_si128(isYo, yoDelta));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), r);
    }
#endif
    for (; i < n; ++i) {
        const char16_t c = in[i];
        if (upper)
            out[i] = ((c >= u'a' && c <= u'z') || (c >= 0x430 && c <= 0x44F)) ? char16_t(c - 32)
                     : c == 0x451                                             ? char16_t(0x401)
                                                                              : c;
        else
            out[i] = ((c >= u'A' && c <= u'Z') || (c >= 0x410 && c <= 0x42F)) ? char16_t(c + 32)
                     : c == 0x401                                             ? char16_t(0x451)
                                                                              : c;
    }
}

// Roughly how often a character stands in an ad, in hundredths of a percent
// (letters of either case alike): the searches look first for the rarest
// character of what they seek, so they stop at fewer places.
constexpr int CharFrequencySlow(char16_t c)
{
    // а б в г д е ж з и й к л м н о п р с т у ф х ц ч ш щ ъ ы ь э ю я
    constexpr short russian[32] = {801, 159, 454, 170, 298, 845, 94, 165, 735, 121, 349, 440, 321, 670, 1097, 281,
                                   473, 547, 626, 262, 26,  97,  48, 144, 73,  36,  4,   190, 174, 32,  64,   201};
    if (c >= 0x430 && c <= 0x44F)
        return russian[c - 0x430];
    if (c >= 0x410 && c <= 0x42F)
        return russian[c - 0x410];
    if (c == 0x451 || c == 0x401)
        return 4;
    if (c == u' ')
        return 1500;
    if (c >= u'0' && c <= u'9')
        return 120;
    if (c == u',' || c == u'.')
        return 300;
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
        return 40;
    if (c == u'-' || c == u'(' || c == u')')
        return 60;
    return 10;
}

struct CharFrequencyTable
{
    short value[0x500] = {};
    constexpr CharFrequencyTable()
    {
        for (int c = 0; c < 0x500; ++c)
            value[c] = static_cast<short>(CharFrequencySlow(static_cast<char16_t>(c)));
    }
};

inline int charFrequency(char16_t c)
{
    static constexpr CharFrequencyTable table;
    return c < 0x500 ? table.value[c] : 10;
}
