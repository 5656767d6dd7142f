#include "analysis/AdMarks.h"

#include "analysis/CharScan.h"
#include "analysis/TextFunctions.h"
#include "analysis/TextSketch.h"

using namespace Qt::Literals::StringLiterals;

namespace AdMarks {

namespace {

bool isLetter(QChar c)
{
    return TextFunctions::isRussianLetter(c) || TextFunctions::isLatinLetter(c);
}

bool letterAt(const QString& text, qsizetype i)
{
    return i >= 0 && i < text.size() && isLetter(text.at(i));
}

} // namespace

void plainSpaces(QString& text)
{
    // The same text is set on several ad objects one after the other: the
    // last text of this thread found to hold none is known at once (the copy
    // shares its buffer, so the same buffer and length are the same text).
    thread_local QString lastPlain;
    if (lastPlain.constData() == text.constData() && lastPlain.size() == text.size())
        return;
    const char16_t* t = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    auto odd = [](char16_t c) { return c == 0x00A0 || c == 0x2007 || c == 0x202F; };
    // Most texts hold none: one scan for U+00A0 and U+2007..U+202F tells.
    qsizetype i = findInRanges(t, 0, n, 0x00A0, 0x00A0, 0x2007, 0x202F);
    while (i < n && !odd(t[i]))
        i = findInRanges(t, i + 1, n, 0x00A0, 0x00A0, 0x2007, 0x202F);
    if (i == n) {
        // The text stays shared; a long one is not kept alive.
        if (n <= 4096 && text.data_ptr().isMutable())
            lastPlain = text;
        return;
    }
    QChar* w = text.data();
    for (; i < n; ++i) {
        if (odd(w[i].unicode()))
            w[i] = u' ';
    }
}

QString dropCountryCode(const QString& text)
{
    if (!text.contains(u'+'))
        return text;
    qsizetype p = text.indexOf(u"+7"_s);
    if (p < 0)
        return text;
    QString r;
    r.reserve(text.size());
    qsizetype from = 0;
    for (; p >= 0; p = text.indexOf(u"+7"_s, p + 2)) {
        qsizetype after = p + 2;
        if (after < text.size() && (text.at(after) == u' ' || text.at(after) == u'-'))
            ++after;
        if (after >= text.size() || !(TextFunctions::isDigitChar(text.at(after)) || text.at(after) == u'('))
            continue;
        r += QStringView(text).mid(from, p - from);
        qsizetype back = r.size() - 1;
        while (back >= 0 && r.at(back) == u' ')
            --back;
        if (back >= 0 && (TextFunctions::isDigitChar(r.at(back)) || r.at(back) == u')')) {
            r.truncate(back + 1);
            r += u", "_s;
        }
        from = after;
        p = after - 2;
    }
    r += QStringView(text).mid(from);
    return r;
}

qsizetype wholeWordPos(const QString& text, QStringView word, qsizetype from, bool caseSensitive)
{
    if (const TextSketch* sketch = TextSketch::of(text); sketch && !sketch->mayHold(word))
        return -1;
    for (qsizetype p = TextFunctions::find(QStringView(text), word, caseSensitive, from); p >= 0;
         p = TextFunctions::find(QStringView(text), word, caseSensitive, p + 1)) {
        if (!letterAt(text, p - 1) && !letterAt(text, p + word.size()))
            return p;
    }
    return -1;
}

bool wordAt(const QString& text, qsizetype i, QStringView part, bool wholeWord)
{
    if (i < 0 || i + part.size() > text.size())
        return false;
    for (qsizetype k = 0; k < part.size(); ++k) {
        if (TextFunctions::upperChar(text.at(i + k).unicode()) != TextFunctions::upperChar(part.at(k).unicode()))
            return false;
    }
    return !wholeWord || !letterAt(text, i + part.size());
}

bool markFollows(const QString& text, qsizetype i, unsigned kinds)
{
    while (i < text.size() && text.at(i) == u' ')
        ++i;
    if (i >= text.size())
        return false;
    if (kinds & Year) {
        if (wordAt(text, i, u"года") || wordAt(text, i, u"гв", true) || wordAt(text, i, u"г", true))
            return true;
    }
    if (kinds & Currency) {
        const QChar c = text.at(i);
        if (c == u'$' || c == u'₽')
            return true;
        if (wordAt(text, i, u"у.е") || wordAt(text, i, u"у. е") || wordAt(text, i, u"руб") ||
            wordAt(text, i, u"евро") || wordAt(text, i, u"т.р.") || wordAt(text, i, u"т.у.е"))
            return true;
        // "р." or a bare "р" after a figure.
        if (wordAt(text, i, u"р", true) && !(i + 1 < text.size() && text.at(i + 1) == u'-'))
            return true;
    }
    if (kinds & Km) {
        if (wordAt(text, i, u"км") || wordAt(text, i, u"т.км") || wordAt(text, i, u"т. км"))
            return true;
    }
    return false;
}

bool deniedBefore(const QString& text, qsizetype i)
{
    qsizetype e = i; // one past the word before
    while (e > 0 && text.at(e - 1) == u' ')
        --e;
    if (e == i && e > 0 && isLetter(text.at(e - 1)))
        return false; // glued to a word: not a word of its own
    for (QStringView w : {QStringView(u"не"), QStringView(u"без")}) {
        const qsizetype b = e - w.size();
        if (b >= 0 && wordAt(text, b, w) && !letterAt(text, b - 1))
            return true;
    }
    return false;
}

bool deniedAfter(const QString& text, qsizetype i)
{
    for (qsizetype k = i; k < text.size(); ++k) {
        const QChar c = text.at(k);
        if (c == u',' || c == u'.' || c == u';')
            return false;
        if (!letterAt(text, k - 1) && wordAt(text, k, u"нет", true))
            return true;
    }
    return false;
}

qsizetype phoneMarkPos(const QString& text)
{
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if ((c != u'т' && c != u'Т') || letterAt(text, i - 1) || TextFunctions::isDigitChar(text.at(i - 1)))
            continue;
        // "270 т. км": thousands after a figure with no number after them, no
        // telephone mark.
        qsizetype b = i;
        while (b > 0 && text.at(b - 1) == u' ')
            --b;
        qsizetype a = i + 2;
        while (a < text.size() && text.at(a) == u' ')
            ++a;
        if (b > 0 && TextFunctions::isDigitChar(text.at(b - 1)) &&
            !(a < text.size() && (TextFunctions::isDigitChar(text.at(a)) || text.at(a) == u'(')))
            continue;
        // "т." before anything but a letter ("т.км" is mileage), as the
        // telephone search reads it; "т.-" is a shade ("т.-син.").
        if ((wordAt(text, i, u"т.") && i + 2 < text.size() && !TextFunctions::isRussianLetter(text.at(i + 2)) &&
             text.at(i + 2) != u'-') ||
            wordAt(text, i, u"тел", true))
            return i;
    }
    return -1;
}

qsizetype saleWordsEnd(const QString& text)
{
    // Longer words first where one begins another.
    static const QStringView words[] = {u"продается", u"продаётся", u"продаю",   u"продам", u"прдаю",  u"прдам",
                                        u"прод",      u"prodam",    u"for sale", u"sell",   u"срочно", u"автомобиль",
                                        u"авто",      u"а/м",       u"а\\м",     u"ам"};
    auto punctuation = [](QChar c) {
        return c == u' ' || c == u'!' || c == u',' || c == u'.' || c == u':' || c == u';' || c == u'-';
    };
    // Emoji, check marks and other symbols that open an ad are passed too.
    auto symbol = [](QChar c) { return c.unicode() >= 0x2000 && !isLetter(c); };
    qsizetype end = 0; // just after the last sale word found
    while (end < text.size() && (symbol(text.at(end)) || (end > 0 && text.at(end) == u' ')))
        ++end;
    const qsizetype symbols = end;
    for (bool found = true; found;) {
        qsizetype j = end;
        while (j < text.size() && punctuation(text.at(j)))
            ++j;
        found = false;
        // Every sale word begins with one of these.
        if (j >= text.size())
            break;
        const char16_t first = TextFunctions::lowerChar(text.at(j).unicode());
        if (first != u'п' && first != u'с' && first != u'а' && first != u'p' && first != u'f' && first != u's')
            break;
        for (QStringView w : words) {
            if (w.at(0) == first && wordAt(text, j, w, true)) {
                end = j + w.size();
                found = true;
                break;
            }
        }
    }
    if (end == symbols)
        return symbols;
    while (end < text.size() && punctuation(text.at(end)))
        ++end;
    return end;
}

} // namespace AdMarks
