#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>

namespace TextSketchDetail {

constexpr char16_t kSketchTableEnd = 0x500;
constexpr int kSketchOther = 53;

// The class of each character below kSketchTableEnd, Latin and Russian
// letters upper-cased first.
struct SketchClassTable
{
    std::uint8_t value[kSketchTableEnd] = {};
    constexpr SketchClassTable()
    {
        for (int raw = 0; raw < kSketchTableEnd; ++raw) {
            int c = raw;
            if ((c >= u'a' && c <= u'z') || (c >= 0x430 && c <= 0x44F))
                c -= 32;
            else if (c == 0x451) // ё
                c = 0x401;
            int k = kSketchOther;
            if (c >= 0x410 && c <= 0x42F)
                k = c - 0x410; // А-Я: 0..31
            else if (c == 0x401)
                k = 5; // Ё with Е
            else if (c >= u'0' && c <= u'9')
                k = 32 + (c - u'0'); // 32..41
            else if (c >= u'A' && c <= u'Z')
                k = 54 + (c - u'A') % 10; // 54..63
            else if (c == u' ')
                k = 42;
            else if (c == u',')
                k = 43;
            else if (c == u'.')
                k = 44;
            else if (c == u'-')
                k = 45;
            else if (c == u'(')
                k = 46;
            else if (c == u')')
                k = 47;
            else if (c == u':')
                k = 48;
            else if (c == u'/')
                k = 49;
            else if (c == u'$')
                k = 50;
            else if (c == u';')
                k = 51;
            else if (c < 0x80)
                k = 52;
            value[raw] = static_cast<std::uint8_t>(k);
        }
    }
};

inline constexpr SketchClassTable kSketchClasses{};

} // namespace TextSketchDetail

// Which pairs of neighbouring characters a text holds, each character taken
// upper-cased and put in one of 64 classes. The properties of one ad search
// the same few texts dozens of times, mostly for words and shapes that are not
// there: a search for something that needs a pair the text lacks fails
// without scanning it. Classes are coarse (some characters share one), so a
// sketch can only tell that something is absent, never that it is present.
class TextSketch
{
public:
    static constexpr int kClasses = 64;

    // The class of character c, after upper-casing Latin and Russian letters.
    static int classOf(char16_t c)
    {
        using namespace TextSketchDetail;
        return c < kSketchTableEnd ? kSketchClasses.value[c] : kSketchOther;
    }

    // Sketches text for this thread's searches that follow (a text about to
    // be searched many times); short texts, which are faster to scan, and
    // texts without a buffer of their own are left alone. The thread keeps
    // two: the ad text, and one working text of a property (working).
    static void sketch(const QString& text, bool working = false);
    // The sketch of text when it is one of the two this thread keeps (the
    // same characters in the same buffer); null otherwise. The pointer is
    // good until this thread sketches another text of the same kind.
    static inline const TextSketch* of(const QString& text);

    // Whether a character of one of the classes in first is followed by one
    // of the classes in second somewhere in the text (bit k: class k).
    bool holdsPair(std::uint64_t first, std::uint64_t second) const
    {
        for (std::uint64_t a = first; a != 0; a &= a - 1) {
            if (m_next[__builtin_ctzll(a)] & second)
                return true;
        }
        return false;
    }
    // Whether a character of one of the classes in mask occurs in the text.
    bool holdsAny(std::uint64_t mask) const { return (m_present & mask) != 0; }
    // Whether the text may hold needle, compared without regard to case (so
    // also whether it may hold it with case).
    bool mayHold(QStringView needle) const;
    // The same for a needle given by the classes of its characters.
    bool mayHoldClasses(const std::uint8_t* classes, qsizetype count) const
    {
        for (qsizetype i = 1; i < count; ++i) {
            if (!((m_next[classes[i - 1]] >> classes[i]) & 1))
                return false;
        }
        return true;
    }

    void build(QStringView text);

private:
    std::uint64_t m_next[kClasses]; // class -> the classes that follow it somewhere
    std::uint64_t m_present;        // the classes that occur
};

namespace TextSketchDetail {

// The texts this thread sketched last, by their places (each sketch's own
// copy of its text, which keeps that place, is held beside it): the ad text,
// and a text a property works on.
struct Current
{
    const QChar* data;
    qsizetype size;
    TextSketch sketch;
};
inline thread_local Current current[2]{};

} // namespace TextSketchDetail

inline bool TextSketch::mayHold(QStringView needle) const
{
    const char16_t* p = reinterpret_cast<const char16_t*>(needle.data());
    const qsizetype m = needle.size();
    if (m < 2)
        return true;
    int previous = classOf(p[0]);
    for (qsizetype i = 1; i < m; ++i) {
        const int k = classOf(p[i]);
        if (!((m_next[previous] >> k) & 1))
            return false;
        previous = k;
    }
    return true;
}

inline const TextSketch* TextSketch::of(const QString& text)
{
    for (const TextSketchDetail::Current& c : TextSketchDetail::current) {
        if (c.data == text.constData() && c.size == text.size())
            return &c.sketch;
    }
    return nullptr;
}
