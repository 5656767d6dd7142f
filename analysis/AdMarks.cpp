#include "analysis/AdMarks.h"

#include "analysis/CharScan.h"
#include "analysis/MStrings.h"

using namespace Qt::Literals::StringLiterals;

namespace AdMarks {

namespace {

bool isLetter(QChar c)
{
    return MStrings::IsRussianLetter(c) || MStrings::IsLatinLetter(c);
}

bool letterAt(const QString& text, qsizetype i)
{
    return i >= 0 && i < text.size() && isLetter(text.at(i));
}

} // namespace

void PlainSpaces(QString& text)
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
    qsizetype i = FindInRanges(t, 0, n, 0x00A0, 0x00A0, 0x2007, 0x202F);
    while (i < n && !odd(t[i]))
        i = FindInRanges(t, i + 1, n, 0x00A0, 0x00A0, 0x2007, 0x202F);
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

QString DropCountryCode(const QString& text)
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
        if (after >= text.size() || !(MStrings::IsDigitChar(text.at(after)) || text.at(after) == u'('))
            continue;
        r += QStringView(text).mid(from, p - from);
        qsizetype back = r.size() - 1;
        while (back >= 0 && r.at(back) == u' ')
            --back;
        if (back >= 0 && (MStrings::IsDigitChar(r.at(back)) || r.at(back) == u')')) {
            r.truncate(back + 1);
            r += u", "_s;
        }
        from = after;
        p = after - 2;
    }
    r += QStringView(text).mid(from);
    return r;
}

bool WordAt(const QString& text, qsizetype i, QStringView part, bool wholeWord)
{
    if (i < 0 || i + part.size() > text.size())
        return false;
    for (qsizetype k = 0; k < part.size(); ++k) {
        if (MStrings::UpperChar(text.at(i + k).unicode()) != MStrings::UpperChar(part.at(k).unicode()))
            return false;
    }
    return !wholeWord || !letterAt(text, i + part.size());
}

bool MarkFollows(const QString& text, qsizetype i, unsigned kinds)
{
    while (i < text.size() && text.at(i) == u' ')
        ++i;
    if (i >= text.size())
        return false;
    if (kinds & Year) {
        if (WordAt(text, i, u"года") || WordAt(text, i, u"гв", true) || WordAt(text, i, u"г", true))
            return true;
    }
    if (kinds & Currency) {
        const QChar c = text.at(i);
        if (c == u'$' || c == u'₽')
            return true;
        if (WordAt(text, i, u"у.е") || WordAt(text, i, u"у. е") || WordAt(text, i, u"руб") || WordAt(text, i, u"евро")
            || WordAt(text, i, u"т.р.") || WordAt(text, i, u"т.у.е"))
            return true;
        // "р." or a bare "р" after a figure.
        if (WordAt(text, i, u"р", true) && !(i + 1 < text.size() && text.at(i + 1) == u'-'))
            return true;
    }
    if (kinds & Km) {
        if (WordAt(text, i, u"км") || WordAt(text, i, u"т.км") || WordAt(text, i, u"т. км"))
            return true;
    }
    return false;
}

bool DeniedBefore(const QString& text, qsizetype i)
{
    qsizetype e = i; // one past the word before
    while (e > 0 && text.at(e - 1) == u' ')
        --e;
    if (e == i && e > 0 && isLetter(text.at(e - 1)))
        return false; // glued to a word: not a word of its own
    for (QStringView w : {QStringView(u"не"), QStringView(u"без")}) {
        const qsizetype b = e - w.size();
        if (b >= 0 && WordAt(text, b, w) && !letterAt(text, b - 1))
            return true;
    }
    return false;
}

bool DeniedAfter(const QString& text, qsizetype i)
{
    for (qsizetype k = i; k < text.size(); ++k) {
        const QChar c = text.at(k);
        if (c == u',' || c == u'.' || c == u';')
            return false;
        if (!letterAt(text, k - 1) && WordAt(text, k, u"нет", true))
            return true;
    }
    return false;
}

qsizetype PhoneMarkPos(const QString& text)
{
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if ((c != u'т' && c != u'Т') || letterAt(text, i - 1) || MStrings::IsDigitChar(text.at(i - 1)))
            continue;
        // "т." before anything but a letter ("т.км" is mileage), as the
        // telephone search reads it; "т.-" is a shade ("т.-син.").
        if ((WordAt(text, i, u"т.") && i + 2 < text.size() && !MStrings::IsRussianLetter(text.at(i + 2))
             && text.at(i + 2) != u'-')
            || WordAt(text, i, u"тел", true))
            return i;
    }
    return -1;
}

qsizetype SaleWordsEnd(const QString& text)
{
    // Longer words first where one begins another.
    static const QStringView words[] = {u"продается", u"продаётся", u"продаю", u"продам", u"срочно",
                                        u"автомобиль", u"авто", u"а/м", u"а\\м", u"ам"};
    auto punctuation = [](QChar c) {
        return c == u' ' || c == u'!' || c == u',' || c == u'.' || c == u':' || c == u';' || c == u'-';
    };
    qsizetype end = 0; // just after the last sale word found
    for (bool found = true; found;) {
        qsizetype j = end;
        while (j < text.size() && punctuation(text.at(j)))
            ++j;
        found = false;
        for (QStringView w : words) {
            if (WordAt(text, j, w, true)) {
                end = j + w.size();
                found = true;
                break;
            }
        }
    }
    if (end == 0)
        return 0;
    while (end < text.size() && punctuation(text.at(end)))
        ++end;
    return end;
}

} // namespace AdMarks
