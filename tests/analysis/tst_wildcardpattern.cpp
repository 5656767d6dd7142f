/*
 * Pins down the wildcard language and the behaviour of its matcher. Tables of pattern, text and
 * answer fix the meaning of each sign, first with exact case and then folded, and broken patterns
 * must throw. The remaining tests look at the matcher as a whole: its prefix search is compared
 * with a plain loop over all starts, patterns with many stars run on a very long text, and several
 * threads use the process-wide cache together.
 */
#include "analysis/KvError.h"
#include "analysis/TextFunctions.h"
#include "analysis/WildcardPattern.h"

#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

class TestWildcardPattern : public QObject
{
    Q_OBJECT

private slots:
    void matchesWholeText_data();
    void matchesWholeText();
    void foldedCase_data();
    void foldedCase();
    void invalidPattern_data();
    void invalidPattern();
    void prefixSearchAgreesWithNaiveScan();
    void hostilePatternsStayFast();
    void oneCompiledFormSharedByThreads();
};

void TestWildcardPattern::matchesWholeText_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("match");

    // The pattern has to cover the whole text, so the leftover "c" makes it fail; this is what
    // sets matches() apart from the position searches.
    QTest::newRow("anchored at both ends") << "ab"
                                           << "abc" << false;
    QTest::newRow("star lets it match inside") << "*b*"
                                               << "abc" << true;
    QTest::newRow("star matches the empty run") << "a*"
                                                << "a" << true;
    QTest::newRow("question mark is one character, space too") << "a?c"
                                                               << "a c" << true;
    QTest::newRow("question mark needs a character") << "a?"
                                                     << "a" << false;
    QTest::newRow("hash is a digit") << "##"
                                     << "12" << true;
    QTest::newRow("hash is not a letter") << "#"
                                          << "x" << false;
    QTest::newRow("literal case-sensitive") << "A"
                                            << "a" << false;
    QTest::newRow("list member") << "[abc]"
                                 << "b" << true;
    QTest::newRow("negated list") << "[!abc]"
                                  << "b" << false;
    // Commas do not separate the members of a list, they are members themselves.
    QTest::newRow("comma is a member") << "[7,8,9]"
                                       << "," << true;
    QTest::newRow("comma list digit") << "[7,8,9]"
                                      << "8" << true;
    QTest::newRow("comma list other digit") << "[7,8,9]"
                                            << "6" << false;
    // A hyphen at either end of a list has no neighbour to form a range with, so it stands for
    // itself.
    QTest::newRow("hyphen first is a member") << "[-, ]"
                                              << "-" << true;
    // The list holds the digits, the comma and the hyphen, and the bang turns it round, so the
    // hyphen is refused and a letter is accepted.
    QTest::newRow("hyphen last is a member") << "[!0-9,-]"
                                             << "-" << false;
    QTest::newRow("range excludes its neighbours") << "[!0-9,-]"
                                                   << "x" << true;
    QTest::newRow("bang not first is a member") << "[a!]"
                                                << "!" << true;
    QTest::newRow("specials inside a list are plain") << "[*?#]"
                                                      << "?" << true;
    QTest::newRow("specials inside a list do not wildcard") << "[*?#]"
                                                            << "5" << false;
    // Ranges go by character code: ё is U+0451 and lies just beyond я at U+044F.
    QTest::newRow("Russian range excludes ё") << "[а-я]"
                                              << "ё" << false;
    // Capital letters have lower codes than а, so without folding the negated range accepts them
    // like any other character outside it.
    QTest::newRow("[!а-я] takes Я") << "[!а-я]"
                                    << "Я" << true;
    QTest::newRow("[!а-я] takes ё") << "[!а-я]"
                                    << "ё" << true;
    QTest::newRow("[!а-я] takes Ё") << "[!а-я]"
                                    << "Ё" << true;
    QTest::newRow("[!а-я] refuses ж") << "[!а-я]"
                                      << "ж" << false;
    // An empty list takes up no character, so this pattern is the same as "ab".
    QTest::newRow("empty list matches the empty run") << "a[]b"
                                                      << "ab" << true;
    QTest::newRow("closing bracket alone is literal") << "a]"
                                                      << "a]" << true;
    // The a is taken at 2 and the b at 5, and the c must then be the last character, at 10.
    // Without a final c, as in the next row, no choice of earlier places helps.
    QTest::newRow("stars need backtracking") << "*a*b*c"
                                             << "xxaxxbxbxxc" << true;
    QTest::newRow("stars fail without the last part") << "*a*b*c"
                                                      << "xxaxxbxbxx" << false;
    QTest::newRow("empty pattern, empty text") << ""
                                               << "" << true;
    QTest::newRow("empty pattern, some text") << ""
                                              << "a" << false;
}

void TestWildcardPattern::matchesWholeText()
{
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(bool, match);
    QCOMPARE(WildcardPattern(pattern).matches(text), match);
}

// These rows use the folding form of the pattern, chosen by the second constructor argument in
// foldedCase().
void TestWildcardPattern::foldedCase_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("match");

    QTest::newRow("Latin folds") << "abc"
                                 << "AbC" << true;
    QTest::newRow("Russian folds") << "инж"
                                   << "ИНЖ" << true;
    QTest::newRow("ё folds to Ё") << "ёж"
                                  << "ЁЖ" << true;
    QTest::newRow("е and ё stay different") << "е"
                                            << "ё" << false;
    // The space before the capital И is the non-letter that the list asks for. In the next row И
    // is the first character, nothing stands before it, and the match fails.
    QTest::newRow("range folds with the pattern") << "*[!а-я]инж*"
                                                  << "ВАЗ, Инжектор" << true;
    QTest::newRow("folded range still needs a non-letter") << "*[!а-я]инж*"
                                                           << "Инжектор" << false;
    // Folding covers Latin and Russian letters; characters of other alphabets are compared
    // exactly.
    QTest::newRow("Greek does not fold") << "α"
                                         << "Α" << false;
}

void TestWildcardPattern::foldedCase()
{
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(bool, match);
    QCOMPARE(WildcardPattern(pattern, true).matches(text), match);
}

void TestWildcardPattern::invalidPattern_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::newRow("unclosed list") << "a[bc";
    QTest::newRow("unclosed negated list") << "[!";
    QTest::newRow("reversed range") << "[z-a]";
}

void TestWildcardPattern::invalidPattern()
{
    QFETCH(QString, pattern);
    try {
        // The pattern is checked when it is built, before any text is seen, so the constructor is
        // where the error must come from.
        WildcardPattern p(pattern);
        QFAIL("no error");
    } catch (const KvError& e) {
        QCOMPARE(e.kind(), KvError::Kind::InvalidPattern);
    }
    QVERIFY_THROWS_EXCEPTION(KvError, TextFunctions::likePos(QStringLiteral("abc"), pattern, true));
    // An empty text must not lead to a quick answer before the pattern is checked, or a broken
    // pattern would go unnoticed until a real text arrived.
    QVERIFY_THROWS_EXCEPTION(KvError, TextFunctions::like(QString(), pattern));
}

// The quick walk and the table must find the same first start as trying
// every start in turn.
void TestWildcardPattern::prefixSearchAgreesWithNaiveScan()
{
    const QStringList patterns = {"a*b", "*a?", "[ab]#*c", "a", "*", "??", "a*a*b", "#[!0-9]"};
    const QStringList texts = {"", "a", "xaab", "ba1c", "b2xc", "aaaaab", "12x", "zzzz"};
    for (const QString& p : patterns) {
        WildcardPattern compiled(p);
        // A star at the end lets the rest of the text be anything, which turns the whole-text
        // match into the prefix match that findPrefixMatch() does directly.
        WildcardPattern withStar(p + QLatin1Char('*'));
        for (const QString& t : texts) {
            qsizetype naive = -1;
            // An empty text offers no start, so the loop leaves -1 even for the pattern "*", and
            // the search must agree. For "[ab]#*c" on "ba1c", start 0 fails because a is no digit,
            // and start 1 fits.
            for (qsizetype i = 0; i < t.size(); ++i) {
                if (withStar.matches(QStringView(t).mid(i))) {
                    naive = i;
                    break;
                }
            }
            // Index 0 is a valid start here, unlike in TextFunctions::likePos.
            QCOMPARE(compiled.findPrefixMatch(t, 0), naive);
        }
    }
}

void TestWildcardPattern::hostilePatternsStayFast()
{
    // Not a timing test: a backtracking matcher would not finish at all.
    const QString text = QString(32767, QLatin1Char('a'));
    // There are 31 stars to place among 32767 equal letters, and the b that would end the match is
    // missing, so a matcher that retries every split meets an enormous number of them.
    const QString pattern = QString("*a").repeated(31) + QLatin1Char('b');
    QVERIFY(!WildcardPattern(pattern).matches(text));
    QCOMPARE(TextFunctions::likePos(text, QString("a*").repeated(20) + QLatin1Char('B'), true), -1);
    // The text now ends in a small b, which differs from the wanted B by case alone, so the
    // case-sensitive search must still fail at every start.
    QCOMPARE(TextFunctions::likePos(text + QLatin1Char('b'), QString("a*").repeated(20) + QLatin1Char('B'), true), -1);
}

// The upkeep runs the analysis on several threads at once: each pattern is
// compiled once for the process and every thread reads that one form.
void TestWildcardPattern::oneCompiledFormSharedByThreads()
{
    const QStringList patterns = {"*[!а-я]т.[(,0-9]*", "*## г.в.*", "*руб*", "[а-я][а-я][а-я] *"};
    const QStringList texts = {"ВАЗ 2107, 1995 г.в., 2000 руб., т. 123-45-67", "ВАЗ, торг", "руб"};
    // Filled pattern by pattern and, within each, text by text; the threads walk through it in the
    // same order. It is complete before they start, and after that it is only read.
    std::vector<bool> expected;
    for (const QString& p : patterns)
        for (const QString& t : texts)
            expected.push_back(WildcardPattern(p).matches(t));

    constexpr int kThreads = 8;
    // The outer vector gets its full size before any thread starts, and each thread appends only
    // to its own inner vector, so no lock is needed.
    std::vector<std::vector<const WildcardPattern*>> seen(kThreads);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int n = 0; n < kThreads; ++n) {
        // The thread number is captured by value because the loop goes on changing n while the
        // threads run; everything else is shared by reference.
        threads.emplace_back([&, n] {
            for (int round = 0; round < 200; ++round) {
                // The index starts again in each round and runs from 0 to 11, for four patterns
                // times three texts.
                std::size_t k = 0;
                for (const QString& p : patterns) {
                    // A pattern of this thread's own comes and goes between the shared ones.
                    TextFunctions::like(texts.first(), QString("*%1*%2*").arg(n).arg(round));
                    for (const QString& t : texts)
                        wrong += TextFunctions::like(t, p) != expected[k++];
                }
            }
            // The pointers are collected after all rounds, when the extra patterns have passed
            // through as well, so an entry replaced on the way would show up as a different
            // address.
            for (const QString& p : patterns)
                seen[static_cast<std::size_t>(n)].push_back(WildcardPattern::cached(p, false));
        });
    }
    // Both results are read only after every thread has ended. The checks also stay out of the
    // threads, where a failing QCOMPARE would merely return from the lambda.
    for (std::thread& t : threads)
        t.join();
    QCOMPARE(wrong.load(), 0);
    // This compares addresses, not contents: equal but separate compiled forms would fail.
    for (int n = 1; n < kThreads; ++n)
        QCOMPARE(seen[static_cast<std::size_t>(n)], seen[0]);
    // If the cache gave every thread null pointers, the comparison above would pass, so one of
    // them is checked here.
    QVERIFY(seen[0].front() != nullptr);
}

QTEST_APPLESS_MAIN(TestWildcardPattern)
#include "tst_wildcardpattern.moc"
