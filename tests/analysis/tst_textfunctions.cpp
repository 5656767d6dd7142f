/*
 * Checks the text helpers and number conversions against results written out by hand, and checks
 * that preparing a text with TextSketch changes no answer. Most hand-written cases live in tables:
 * a function ending in _data fills the rows, and the test of the same name fetches one row at a
 * time by column name. Two of the sketch tests keep a sketched text beside an unsketched copy and
 * compare the answers, so the expected value is whatever the plain scan gives. The class holds no
 * fields, so nothing is handed from one test to the next.
 */
#include "analysis/KvError.h"
#include "analysis/NumberFunctions.h"
#include "analysis/TextFunctions.h"
#include "analysis/PhraseSet.h"
#include "analysis/TextSketch.h"

#include <QTest>

using namespace TextFunctions;

// Qt Test runs the private slots and pairs a test with its rows by name alone. Rename a test and
// its _data partner together, or QFETCH finds no data to read.
class TestTextFunctions : public QObject
{
    Q_OBJECT

private slots:
    void sketchedTextSearchesAsScanned_data();
    void sketchedTextSearchesAsScanned();
    void sketchFollowsTheTextNotItsPlace();
    void phraseSetSameOnSketchedText();
    void patternPositions_data();
    void patternPositions();
    void searches();
    void positionsAreIndexes();
    void tidiesPunctuation_data();
    void tidiesPunctuation();
    void words_data();
    void words();
    void numberPositions();
    void readsLeadingNumber_data();
    void readsLeadingNumber();
    void readsTrailingNumber_data();
    void readsTrailingNumber();
    void toDouble_data();
    void toDouble();
    void smallNumbers();
};

// Column names and types must agree with the QFETCH lines of patternPositions(), which looks them
// up at run time, not when compiling.
void TestTextFunctions::patternPositions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<int>("pos");

    // likePos tries starts from index 1 on, so the bracket at index 0 is passed over. One more
    // character in front, as in the next row, moves it to index 1 and it is found.
    QTest::newRow("never at position 0") << "(цена"
                                         << "(*" << false << -1;
    QTest::newRow("found at position 1") << "а(цена"
                                         << "(*" << false << 1;
    QTest::newRow("case-sensitive scan misses") << "а ЦЕНА 5"
                                                << "цена*" << true << -1;
    // The letter а is at 0 and the space at 1, so the folded match starts at 2.
    QTest::newRow("case-insensitive scan finds") << "а ЦЕНА 5"
                                                 << "цена*" << false << 2;
    // The pattern has to fit at the start found, not up to the end of the text: "##" takes "12" at
    // 2 and "cd" is left over.
    QTest::newRow("trailing text allowed") << "ab12cd"
                                           << "##" << false << 2;
    QTest::newRow("first of several") << "x1y2"
                                      << "#" << false << 1;
    // With a single character there is no index 1 to start from, so even an equal character gives
    // -1.
    QTest::newRow("text of one character") << "("
                                           << "(" << false << -1;
    QTest::newRow("empty text") << ""
                                << "*" << false << -1;
}

void TestTextFunctions::patternPositions()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(bool, caseSensitive);
    QFETCH(int, pos);
    QCOMPARE(likePos(text, pattern, caseSensitive), pos);
}

// Positions are indexes: the first character is at 0, "not found" is -1, so
// that a position from one function reads right in another.
void TestTextFunctions::positionsAreIndexes()
{
    QCOMPARE(find("абв абв", "абв", true), 0);
    QCOMPARE(find("абв абв", "абв", true, 1), 4);
    // The place given as the start is itself tried: searching from 4 finds the part at 4.
    QCOMPARE(find("абв абв", "АБВ", false, 4), 4);
    QCOMPARE(find("абв абв", "АБВ", true), -1);
    // An empty part counts as not found here, while startsWith below accepts an empty beginning.
    QCOMPARE(find("абв", "", true), -1);
    // A start before the text means its beginning; a start at the length, as in the next line,
    // leaves nothing to search.
    QCOMPARE(find("абв", "в", true, -5), 2);
    QCOMPARE(find("абв", "в", true, 3), -1);
    QCOMPARE(find("абв", "абвг", true), -1);
    QCOMPARE(mid("абвгд", 0, 2), QString("аб"));
    QCOMPARE(mid("абвгд", 3), QString("гд"));
    QCOMPARE(mid("абвгд", 4, 9), QString("д"));
    QCOMPARE(mid("абвгд", 5), QString());
    // A negative start uses up length before the text begins: places -2, -1 and 0 are asked for,
    // and only 0 exists. From -3 the three places all lie before the text, so nothing is left.
    QCOMPARE(mid("абвгд", -2, 3), QString("а"));
    QCOMPARE(mid("абвгд", -3, 3), QString());
    // Without a length the cut runs to the end, so a start of -1 gives the whole text. The next
    // check relies on the same idea, with -1 + 1 giving 0.
    QCOMPARE(mid("абвгд", -1), QString("абвгд"));
    // The place after a part that is not there is the start.
    QCOMPARE(mid("абв", find("абв", "x", true) + 1), QString("абв"));
    // likePosFrom looks from the second character on whatever from says.
    QCOMPARE(likePosFrom("1a1", "#*", false, 0), 2);
    // Starting from 0 still skips index 0, but the digit at index 1 is the first one tried and
    // fits.
    QCOMPARE(likePosFrom("a11", "#*", false, 0), 1);
    QCOMPARE(likePosFrom("a11", "#*", false, 2), 2);
    // A separator at index 0 is a real find: the text after it is "a" and the text before it is
    // empty. Taking 0 for "not found" would return the wrong side.
    QCOMPARE(textAfterLast("/a", "/", true), QString("a"));
    QCOMPARE(textBefore("/a", "/", true), QString());
}

void TestTextFunctions::searches()
{
    // Occurrences may overlap: in three equal letters the pair starts at 0 and again at 1, which
    // makes 2.
    QCOMPARE(countOf("ааа", "аа", true), 2);
    QCOMPARE(countOf("ААа", "аа", false), 2);
    // A missing separator is treated differently by the two functions: textBefore returns the
    // whole text, textAfterLast returns nothing.
    QCOMPARE(textBefore("abc", "x", false), QString("abc"));
    QCOMPARE(textBefore("abXc", "x", false), QString("ab"));
    QCOMPARE(textAfterLast("abc", "x", false), QString());
    QCOMPARE(textAfterLast("a/b/c", "/", true), QString("c"));
    // The last place, in texts longer than one step of the scan.
    const QString far = "Тел. 123, тел 456, ТЕЛ 789 и тел";
    QCOMPARE(findLast(far, "тел", true), far.size() - 3);
    // The final word has no space after it and the one at 19 is in capitals, so the case-sensitive
    // search must go back to 10.
    QCOMPARE(findLast(far, "тел ", true), 10);
    QCOMPARE(findLast(far, "тел 7", false), 19);
    QCOMPARE(findLast(far, "Тел.", false), 0);
    QCOMPARE(findLast(far, "тел 0", false), -1);
    // The part is one character longer than the text, so there is no place where it could start.
    QCOMPARE(findLast(far, far + "x", false), -1);
    // A text that had nothing to tidy is known again; one of the same length is still tidied.
    QCOMPARE(tidyPunctuation("ВАЗ 2107, 95 г.", 1), QString("ВАЗ 2107, 95 г."));
    // This text differs from the one before only in the order of space and comma, and both have 15
    // characters. Recognising a text by its length alone would return it untidied; the first text
    // is then asked for again to show it still comes out right.
    QCOMPARE(tidyPunctuation("ВАЗ 2107 ,95 г.", 1), QString("ВАЗ 2107, 95 г."));
    QCOMPARE(tidyPunctuation("ВАЗ 2107, 95 г.", 1), QString("ВАЗ 2107, 95 г."));
    QCOMPARE(posOfAny("abcdef", true, {"x", "e", "b"}), 4); // list order, not leftmost
    // The absent "x" is skipped and "a" is found at 0, which must count as a find and end the
    // search.
    QCOMPARE(posOfAny("abcdef", true, {"x", "a"}), 0);
    QCOMPARE(posOfAny("abc", true, {}), -1);
    QVERIFY(contains("ВАЗ", "ваз", false));
    QVERIFY(!contains("ВАЗ", "ваз", true));
    // Ignoring case does not merge ё with е: they stay two different letters.
    QVERIFY(!contains("ёлка", "ЕЛКА", false));
    QVERIFY(startsWith("Продаю", "продаю", false));
    QVERIFY(startsWith("abc", "", true));
    // No case flag is passed, and "карБ" still ends with "карб", so this function ignores case by
    // itself.
    QVERIFY(endsWithAny("карБ", {"x", "карб"}));
    QCOMPARE(cutSuffix("ab.-", {"-", ".-"}), QString("ab.")); // first listed that fits
    QCOMPARE(cutSuffix("ab", {"x"}), QString("ab"));
    QCOMPARE(removeParts("a,b.c:d", false, {",", ".", ":"}), QString("abcd"));
    // Both spellings are replaced when case is ignored, and the inserted text goes in as given.
    QCOMPARE(replaceAll("ТАКтак", "так", "x", false), QString("xx"));
    QCOMPARE(replaceAll("aaa", "a", "aa", true), QString("aaaaaa")); // inserted text is not searched
    // The part is a pattern and begins with a space, so that space goes too. Both time ranges are
    // removed, which leaves "звонить и" without a trailing space.
    QCOMPARE(removeLike("звонить с 10 до 18 и с 12 до 13", {" с ## до ##"}), QString("звонить и"));
    QCOMPARE(joinDigitGroups("цена 1 500"), QString("цена 1500"));
    // The same group that is joined after "цена " keeps its space when the text opens with the
    // digits.
    QCOMPARE(joinDigitGroups("1 500 у.е."), QString("1 500 у.е."));
    // Joining has to chain: the 2 ends one gap and begins the next, so both gaps close and give
    // 123.
    QCOMPARE(joinDigitGroups("a 1 2 3 b"), QString("a 123 b"));
    QCOMPARE(countDigits("т. 12-3"), 3);
    // Only Latin and Russian letters change case. The α and ß at the end stay as they are in both
    // directions; Qt's own toUpper would turn ß into SS and so lengthen the text.
    const QString alphabet = "абвгдеёжзийклмнопрстуфхцчшщъыьэюя abcxyz 09 αß";
    const QString upperAlphabet = "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ ABCXYZ 09 αß";
    QCOMPARE(upper(alphabet), upperAlphabet);
    QCOMPARE(lower(upperAlphabet), alphabet);
    QVERIFY(hasWildcards("a#"));
    QVERIFY(!hasWildcards("a-b"));
    // In Unicode ё and Ё lie outside the ranges а-я and А-Я, so a plain range test would miss
    // them. The Ukrainian є must still be refused.
    QVERIFY(isRussianLetter(QChar(u'ё')) && isRussianLetter(QChar(u'Ё')) && !isRussianLetter(QChar(u'є')));
    // The first character decides: "5x" is refused without digits although x is a letter. An empty
    // text has no such character and is refused as well.
    QVERIFY(isWordChar("5x", true) && !isWordChar("5x", false) && !isWordChar("", true));
}

void TestTextFunctions::tidiesPunctuation_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("times");
    QTest::addColumn<QString>("result");

    // One cycle moves the comma past one space and leaves single spaces on both sides, so the
    // double-space step finds nothing to do. The second cycle in the next row removes the space
    // before the comma.
    QTest::newRow("comma step acts before the double space") << "a  ,b" << 1 << "a , b";
    QTest::newRow("second cycle finishes") << "a  ,b" << 2 << "a, b";
    // A pair of spaces becomes one and the scan goes on behind it, so the third space survives
    // until another cycle.
    QTest::newRow("three spaces become two") << "a   b" << 1 << "a  b";
    // The doubled colon and the point behind it both go within a single cycle.
    QTest::newRow("colon runs") << "a::.b" << 1 << "a:b";
    QTest::newRow("brackets") << "( a )" << 1 << "(a)";
    // Three pairs in one text: ",," becomes a comma, ",." becomes a point and ".." becomes a
    // point.
    QTest::newRow("points") << "a,,b,.c..d" << 1 << "a,b.c.d";
    // The first pair begins after 21 plain letters, so a scan that works in steps of several
    // characters must also find pairs beyond its first steps.
    QTest::newRow("pairs far into a long text")
        << "abcdefghijklmnopqrstu  ,v::w( x )y..z" << 1 << "abcdefghijklmnopqrstu , v:w(x)y.z";
}

void TestTextFunctions::tidiesPunctuation()
{
    QFETCH(QString, text);
    QFETCH(int, times);
    QFETCH(QString, result);
    QCOMPARE(tidyPunctuation(text, times), result);
}

void TestTextFunctions::words_data()
{
    // The function column picks which of two functions words() calls; part is left empty for
    // LastWord, which does not use it.
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("result");

    // A word that reaches back to the start of the text is not reported. Callers get an empty
    // text, not the word itself.
    QTest::newRow("last word of one word is empty") << "LastWord"
                                                    << "хорошее"
                                                    << ""
                                                    << "";
    QTest::newRow("last word") << "LastWord"
                               << "в хорошем"
                               << ""
                               << "хорошем";
    QTest::newRow("last character always belongs") << "LastWord"
                                                   << "цена 5"
                                                   << ""
                                                   << "5";
    QTest::newRow("word at the start is not found") << "WordAround"
                                                    << "отличное состояние"
                                                    << "отлич"
                                                    << "";
    // The part is matched without regard to case, then widened both ways to the whole word, and
    // the result keeps the spelling of the text.
    QTest::newRow("word found without regard to case") << "WordAround"
                                                       << "в отличном состоянии"
                                                       << "ОТЛИЧ"
                                                       << "отличном";
    // A hyphen belongs to the word, so this word begins at index 0 and is not reported. If the
    // hyphen ended words, the result would be "синий".
    QTest::newRow("hyphenated word at the start") << "WordAround"
                                                  << "темно-синий"
                                                  << "син"
                                                  << "";
    QTest::newRow("hyphenated word") << "WordAround"
                                     << "цвет темно-синий"
                                     << "син"
                                     << "темно-синий";
    // The point after "син" stays because a hyphen follows it; the point after "мет" has a space
    // behind it and ends the word.
    QTest::newRow("point before a hyphen") << "WordAround"
                                           << "цвет син.-мет. есть"
                                           << "син"
                                           << "син.-мет";
    // The match begins on the space, yet the word returned starts after it.
    QTest::newRow("part with a leading space") << "WordAround"
                                               << "без подкраса"
                                               << " подкр"
                                               << "подкраса";
    QTest::newRow("part absent") << "WordAround"
                                 << "abc"
                                 << "x"
                                 << "";
}

void TestTextFunctions::words()
{
    QFETCH(QString, function);
    QFETCH(QString, text);
    QFETCH(QString, part);
    QFETCH(QString, result);
    // Anything other than "LastWord" in the function column runs wordAround, so a mistyped name in
    // a new row tests the wrong function without a warning.
    QCOMPARE(function == "LastWord" ? lastWord(text) : wordAround(text, part), result);
}

void TestTextFunctions::numberPositions()
{
    // With the flag set, a comma between two digits belongs to the number, so the first foreign
    // character is the space at 4. In the next line no digit follows the comma, and it is reported
    // itself, at 2.
    QCOMPARE(firstNonNumberPos("12,5 тыс", true), 4);
    QCOMPARE(firstNonNumberPos("12, 5", true), 2);
    QCOMPARE(firstNonNumberPos("12,5", false), 2);
    QCOMPARE(firstNonNumberPos("125", true), -1);
    QCOMPARE(lastNonNumberPos("ок 2,5", true), 2);
    // Read from the end, a comma needs a digit before it to belong to the number; here there is
    // none, so its index 0 is the answer.
    QCOMPARE(lastNonNumberPos(",5", true), 0);
    QCOMPARE(lastNonNumberPos("2,5", false), 1);
    QCOMPARE(lastNonNumberPos("25", true), -1);
}

void TestTextFunctions::readsLeadingNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("inThousands");
    QTest::addColumn<QString>("result");

    QTest::newRow("thousands word") << "5 тыс. у.е." << false << "5000";
    // The fraction is scaled before it is written out: 1,5 times 1000 gives 1500, with no
    // separator left.
    QTest::newRow("fraction in thousands") << "1,5 т." << false << "1500";
    QTest::newRow("one or two leading characters dropped") << ": 3500 руб" << false << "3500";
    // A figure with no text after it is not read at all. The trailing reader mirrors this for a
    // figure with nothing before it.
    QTest::newRow("nothing after the figure") << "3500" << false << "";
    QTest::newRow("thousands asked for") << "120 км" << true << "120000";
    // Asking for thousands does not scale every figure: the five-digit 12345 comes back unchanged,
    // while 120 in the row above becomes 120000.
    QTest::newRow("long figure in thousands is rounded") << "12345 x" << true << "12345";
    QTest::newRow("short fraction kept") << "1.5 л" << false << "1.5";
    QTest::newRow("no figure") << "abc def" << false << "";
    // The comma has no digit after it, so it is punctuation and not the start of a fraction.
    QTest::newRow("final separator dropped") << "2500, торг" << false << "2500";
    QTest::newRow("leading zero dropped") << "0500 руб" << false << "500";
    // The zeros show that 000 is added to the text of the figure; a result made from the number 7
    // would read 7000.
    QTest::newRow("leading zeros kept in thousands") << "007 x" << true << "007000";
    // Dropping leading zeros has to stop before the last digit, or zero would turn into an empty
    // text, which means no figure.
    QTest::newRow("zero") << "0 руб" << false << "0";
}

void TestTextFunctions::readsLeadingNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, inThousands);
    QFETCH(QString, result);
    QCOMPARE(leadingNumber(text, inThousands), result);
}

void TestTextFunctions::readsTrailingNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("inThousands");
    QTest::addColumn<QString>("result");

    // Three digits after the point make it a group separator, giving 15000, whereas the leading
    // reader keeps "1.5" as a fraction.
    QTest::newRow("grouped thousands") << "цена 15.000" << false << "15000";
    QTest::newRow("thousands word") << "около 2,5 тыс." << false << "2500";
    // The letter т directly after the digits means thousands. The к in the next row is dropped
    // without scaling, so 120 stays 120.
    QTest::newRow("glued т") << "пробег 120т" << false << "120000";
    QTest::newRow("letter dropped, no thousands") << "пробег 120к" << false << "120";
    QTest::newRow("nothing before the figure") << "120" << false << "";
    QTest::newRow("no figure at the end") << "пробег большой" << false << "";
    QTest::newRow("thousands asked for") << ", пробег 90" << true << "90000";
}

void TestTextFunctions::readsTrailingNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, inThousands);
    QFETCH(QString, result);
    QCOMPARE(trailingNumber(text, inThousands), result);
}

void TestTextFunctions::toDouble_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("ok");

    QTest::newRow("point") << "2.5" << 2.5 << true;
    QTest::newRow("comma") << "2,5" << 2.5 << true;
    // Spaces are ignored even between the sign and the digit.
    QTest::newRow("spaces and sign") << " - 3 " << -3.0 << true;
    QTest::newRow("leading separator") << ",5" << 0.5 << true;
    // One separator is the limit, so grouped thousands are an error here and not 1500000.
    QTest::newRow("two separators") << "1.500.000" << 0.0 << false;
    // Qt's own conversion accepts this exponent form, so the check for letters has to come from
    // this function.
    QTest::newRow("exponent") << "1e5" << 0.0 << false;
    QTest::newRow("empty") << "" << 0.0 << false;
    QTest::newRow("separator alone") << "." << 0.0 << false;
    QTest::newRow("letters") << "12a" << 0.0 << false;
}

void TestTextFunctions::toDouble()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QFETCH(bool, ok);
    if (ok) {
        QCOMPARE(NumberFunctions::toDouble(text), value);
    } else {
        // QFAIL ends the test as failed if the call returns normally, and only KvError is caught,
        // so both the throw and its kind are checked.
        try {
            NumberFunctions::toDouble(text);
            QFAIL("no error");
        } catch (const KvError& e) {
            QCOMPARE(e.kind(), KvError::Kind::TypeMismatch);
        }
    }
}

void TestTextFunctions::smallNumbers()
{
    // Negative entries stand for "not found" and are skipped, which leaves 3 as the smallest. Zero
    // is a valid position and wins in the next line; with nothing but negatives the answer is -1.
    QCOMPARE(NumberFunctions::minNonNegative({-1, 7, 3, -1}), qint16(3));
    QCOMPARE(NumberFunctions::minNonNegative({3, 0, -1}), qint16(0));
    QCOMPARE(NumberFunctions::minNonNegative({-1, -1}), qint16(-1));
    QCOMPARE(NumberFunctions::max(-2, 5), 5);
    QCOMPARE(NumberFunctions::min(-2, 5), -2);
    QCOMPARE(NumberFunctions::shortestTextC(2500.0), QString("2500"));
    // The text holds just enough digits to give back the same double, so the sum shows its last
    // digit. Large values are written in full: 1e20 has 21 digits and no exponent.
    QCOMPARE(NumberFunctions::shortestTextC(0.1 + 0.2), QString("0.30000000000000004"));
    QCOMPARE(NumberFunctions::shortestTextC(1e20), QString("100000000000000000000"));
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Rounding halves up would give
    // 3 for the first.
    QCOMPARE(NumberFunctions::roundedText(2.5), QString("2"));
    QCOMPARE(NumberFunctions::roundedText(3.5), QString("4"));
}

void TestTextFunctions::sketchedTextSearchesAsScanned_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("needle"); // a part, or a pattern when it holds a wildcard

    // One text mixes Russian, Latin, digits, ё and signs far above the letters in Unicode, so that
    // the rows below can ask for present and absent characters of each sort.
    const QString ad = QStringLiteral(
        "Продаю ВАЗ 2107, 1995 г.в., ёлочка, АКПП, Mul-T-Lock, 5000$, 1 790 000 ₽, "
        "№12 т. (812) 555-20-20");
    QTest::newRow("word in another case") << ad << "акпп";
    QTest::newRow("Latin in another case") << ad << "mul-t-lock";
    QTest::newRow("Ё and ё") << ad << "ЁЛОЧ";
    QTest::newRow("е is not ё") << ad << "елоч";
    QTest::newRow("sign above the letters") << ad << "0 ₽";
    QTest::newRow("number sign") << ad << "№12";
    QTest::newRow("absent word") << ad << "фаркоп";
    // Both letters occur in the text but nowhere side by side, so knowing the single letters is
    // not enough to rule the part out.
    QTest::newRow("absent pair of present letters") << ad << "ПВ";
    QTest::newRow("pattern that matches") << ad << "*[!а-я]т. (###) ###-##-##*";
    QTest::newRow("pattern with a sign") << ad << "*# ₽*";
    QTest::newRow("pattern that needs an absent pair") << ad << "*гольф #*";
    // The text opens with a letter, so the whole-text match fails, while the position search finds
    // "55-20-20" inside the telephone number. Both kinds of answer must survive sketching.
    QTest::newRow("digit pairs") << ad << "##?##?##*";
    QTest::newRow("pattern that needs an absent sign") << ad << "*:[! ,0-9]*";
    QTest::newRow("sign next to almost anything") << ad << "*[!а-я]$*";
    QTest::newRow("any characters") << ad << "*?$?*";
    // This row is mainly for the tidyPunctuation comparison: it holds spaces before commas and
    // colons, doubled points, padded brackets and a double space.
    QTest::newRow("text with pairs to tidy")
        << QStringLiteral("ВАЗ 2107 , 1995 г.в.. , цвет : синий ( мет. )  т. 555-20-20") << "*г.в.*";
}

// Every search of a sketched text answers what a scan of an unsketched copy
// answers, whatever the case, folding or characters.
void TestTextFunctions::sketchedTextSearchesAsScanned()
{
    QFETCH(QString, text);
    QFETCH(QString, needle);
    text.detach(); // texts of literals have no buffer of their own and are never sketched
    TextSketch::sketch(text);
    // Without this check a sketch that was never made would leave two plain scans being compared,
    // and the test would pass for nothing.
    QVERIFY(TextSketch::of(text));
    const QString copy(text.constData(), text.size()); // a buffer of its own: never sketched
    QVERIFY(!TextSketch::of(copy));
    QCOMPARE(tidyPunctuation(text, 2), tidyPunctuation(copy, 2));
    if (hasWildcards(needle)) {
        QCOMPARE(like(text, needle), like(copy, needle));
        QCOMPARE(likeNoCase(text, needle), likeNoCase(copy, needle));
        for (const bool cs : {true, false}) {
            QCOMPARE(likePos(text, needle, cs), likePos(copy, needle, cs));
            QCOMPARE(likePosFrom(text, needle, cs, 19), likePosFrom(copy, needle, cs, 19));
        }
    } else {
        for (const bool cs : {true, false}) {
            QCOMPARE(find(text, needle, cs, 0), find(copy, needle, cs, 0));
            // Starting at 29 matters for "ЁЛОЧ": ignoring case, it is found at 28 from the
            // beginning but is absent from 29 on. A sketch of the whole text must not be taken as
            // proof of a later occurrence.
            QCOMPARE(find(text, needle, cs, 29), find(copy, needle, cs, 29));
        }
    }
}

// A sketch is of the characters it was made from: a text written to after it
// was sketched, in place or not, is scanned again.
void TestTextFunctions::sketchFollowsTheTextNotItsPlace()
{
    QString text = QStringLiteral("ВАЗ 2107, 1995 г.в., на ходу, синий, т. 555-20-20");
    text.detach();
    TextSketch::sketch(text);
    QVERIFY(TextSketch::of(text));
    // The word must be absent first, so that a stale sketch would go on denying it after the edits
    // below.
    QCOMPARE(find(text, QStringLiteral("фаркоп"), false), -1);
    text[0] = QChar(u'Ф');
    text[1] = QChar(u'А');
    text[2] = QChar(u'Р');
    // Replacing the space at index 3 completes the word, and the text now begins "ФАРКОП2107". It
    // also grows by two characters, so both overwriting and resizing are covered.
    text.replace(3, 1, QStringLiteral("КОП"));
    QVERIFY(!TextSketch::of(text));
    QCOMPARE(find(text, QStringLiteral("фаркоп"), false), 0);
    QVERIFY(like(text, QStringLiteral("ФАРКОП*")));
}

// The phrases found in a sketched text (looked for one by one when the
// sketch leaves few) are those a scan of the text finds.
void TestTextFunctions::phraseSetSameOnSketchedText()
{
    // The list covers other case, a lone sign, phrases that share characters ("на ходу" and
    // "ходу,") and parts that neither text holds, such as "пв" and "z".
    const QStringList phrases = {"синий", "ЁЛК", "mul-t", "на ходу", "$", "фаркоп", "пв", "т. (", "ходу,", "z"};
    const PhraseSet set(phrases);
    // The loop variable is a copy, not a reference, because the body detaches the text and
    // sketches it.
    for (QString text : {QStringLiteral("ВАЗ 2107, СИНИЙ, ёлка, Mul-T-Lock, на ходу, 500$, т. (812) 555-20-20"),
                         QStringLiteral("ВАЗ 2107, на ходу, т. 555-20-20, цвет синий, фаркоп, без вложений")}) {
        text.detach();
        const QString copy(text.constData(), text.size());
        TextSketch::sketch(text);
        QVERIFY(TextSketch::of(text) && !TextSketch::of(copy));
        const PhraseSet::Hits sketched = set.scan(text);
        const PhraseSet::Hits scanned = set.scan(copy);
        // Comparing the two scans alone would miss an error they share, so QString::contains
        // serves as a third, independent answer.
        for (const QString& p : phrases)
            QVERIFY2(sketched.has(p) == scanned.has(p) && scanned.has(p) == copy.contains(p, Qt::CaseInsensitive),
                     qPrintable(p + " in " + text));
    }
}

// These tests need no application object, so the main function creates none. The moc output is
// included below because a Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(TestTextFunctions)
#include "tst_textfunctions.moc"
