#pragma once

#include <QString>
#include <QVariant>

class ColorTable;

// The ad object: one ad's free text with the newspaper it came from. It
// normalises the text (PrepareAd), shortens it for the 255-character column
// (ShrinkAd), tells whether a text is a car-sale ad (IsAutoAd) and answers the
// analysis properties, each named like the tblAd column it fills. Every
// property recomputes from the current text; only PriceCurrency, ColorDesc,
// ColorExample, Metallic and Phone2 carry what the last Price, Color or Phone1
// call found.
class AdText
{
public:
    // colors: the colour table Color looks names up in; not owned, may be null
    // (then no name is found in the table).
    explicit AdText(const ColorTable* colors = nullptr);

    void init(const QString& ad, const QString& newspaper, const QString& defaultCityCode);

    // The longest text the analysis reads; setAd keeps the first this many
    // characters of a longer one.
    static constexpr qsizetype kMaxAdLength = 32767;

    QString ad() const { return m_ad; }
    // Ignores the browser's page-failed text; see the implementation. Cuts a
    // text to kMaxAdLength characters and reads no-break, figure and narrow
    // no-break spaces as plain spaces.
    void setAd(const QString& ad);
    QString newspaper() const { return m_newspaper; }
    QString defaultCityCode();

    bool isAutoAd();
    QString prepareAd();
    QString shrinkAd();

    QString model();
    QString price();
    QString priceCurrency() const { return m_priceCurrency; }
    QString year();
    QString distance();
    QString state();
    QString color();
    QString colorDesc() const { return m_colorDesc; }
    // The example colour of the last Color lookup as a number text, "NULL" when none.
    QString colorExample() const;
    bool metallic();
    bool corrosion();
    bool injector();
    bool automat();
    bool farkop();
    bool mulTLock();
    bool centerLock();
    bool tonic();
    bool antiNoise();
    QString phone1();
    QString phone2() const { return m_phone2; }

    // The analysis property named like a tblAd column: a QString for the
    // text and number columns (numbers as digit texts or "NULL"), a bool for
    // the flags; an invalid QVariant for a name that is no property.
    QVariant property(const QString& columnName);
    // Whether Property knows the name.
    static bool hasProperty(const QString& columnName);
    // The place of a property in the lookup, for callers that ask for the
    // same columns over and over: -1 for a name that is no property.
    static int propertyIndex(const QString& columnName);
    // The property at a place PropertyIndex gave; invalid for any other.
    QVariant property(int index);

private:
    // The condition a word names ("отличное" gives "отл."); empty when none.
    static QString conditionWord(const QString& text);
    // Spells out abbreviated parts of a hyphenated colour name.
    static QString expandColourParts(const QString& name);
    // Takes the first telephone number from the start of text in normal form
    // and leaves in text what follows it.
    QString takePhone(QString& text);
    // Phone1's search itself: sets m_phone1 and m_phone2 and found when it
    // finds a number, leaves them as they were when it finds none.
    void findPhones(bool& found);

    const ColorTable* m_colors = nullptr;
    QString m_ad;
    QString m_newspaper;
    QString m_priceCurrency;
    QString m_colorDesc;
    QString m_colorExample;
    bool m_metallic = false;
    QString m_phone1;
    QString m_phone2;
    QString m_defaultCityCode;
};
