#include "analysis/TextSketch.h"

#include <cstring>

void TextSketch::build(QStringView text)
{
    using namespace TextSketchDetail;
    std::memset(m_next, 0, sizeof m_next);
    m_present = 0;
    const char16_t* t = reinterpret_cast<const char16_t*>(text.data());
    const qsizetype n = text.size();
    if (n == 0)
        return;
    // Characters above the table share its last entry's class.
    static_assert(kSketchClasses.value[kSketchTableEnd - 1] == kSketchOther);
    auto classAt = [t](qsizetype i) {
        return kSketchClasses.value[t[i] < kSketchTableEnd ? t[i] : kSketchTableEnd - 1];
    };
    unsigned previous = classAt(0);
    for (qsizetype i = 1; i < n; ++i) {
        const unsigned k = classAt(i);
        m_next[previous] |= std::uint64_t(1) << k;
        previous = k;
    }
    for (int k = 0; k < kClasses; ++k)
        m_present |= m_next[k];
    m_present |= std::uint64_t(1) << classAt(0);
}

namespace {

// The copies of the two texts this thread keeps sketched. Each shares its
// text's buffer: while it does, any write to the text moves it to a buffer of
// its own, so the same buffer and length mean the same characters. Texts
// without a buffer of their own (raw data) are never sketched.
thread_local QString held[2];

} // namespace

void TextSketch::sketch(const QString& text, bool working)
{
    // Texts this short are scanned faster than sketched.
    constexpr qsizetype kShortest = 32;
    if (text.size() < kShortest || !text.data_ptr().isMutable() || of(text))
        return;
    const int k = working ? 1 : 0;
    TextSketchDetail::Current& c = TextSketchDetail::current[k];
    c.data = nullptr; // no sketch while it is made
    c.sketch.build(text);
    held[k] = text;
    c.data = held[k].constData();
    c.size = held[k].size();
}
