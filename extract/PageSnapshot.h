#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// One element of a loaded page as the extractors see it. Indexes refer to
// PageSnapshot::elements, which holds every element of the document in
// document order; -1 means none.
struct PageElement
{
    QString tag;           // upper case: "A", "INPUT", "TD"
    QString text;          // inner text, lines ending with LF
    bool hasTable = false; // the inner HTML holds a table
    int parent = -1;
    QString name;
    QString id;
    QString type;  // INPUT type in lower case: "checkbox", "submit"
    QString value; // INPUT, SELECT, TEXTAREA, BUTTON
    bool checked = false;
    QString src;       // IMG
    QString title;     // the tooltip attribute
    int form = -1;     // the owning FORM of an input
    QList<int> cells;  // TR: its cells by 0-based index
    QString className; // the class attribute
    QString href;      // A, AREA, LINK: the absolute address it points to
    QString rel;       // A, LINK: the rel attribute
    QString role;      // the role attribute
    QString itemProp;  // microdata: itemprop
    QString content;   // microdata value: the content (or value) attribute
    bool itemScope = false;
    bool ownText = false; // a text node of its own (not only in children) holds more than spaces
    bool rendered = true; // false for elements the page does not show (hidden, scripts, the head)
    bool onClick = false; // has an onclick handler attribute
};

// What a page shows at one moment: plain data, no link back to the browser.
struct PageSnapshot
{
    bool valid = false; // false when the page could not be read
    QString title;
    QString url;
    QString bodyText;
    QList<PageElement> elements;
    QStringList jsonLd; // the texts of the page's application/ld+json scripts

    qsizetype length() const { return elements.size(); }
    // First element whose name, or failing that id, is name; -1 when none.
    int byName(const QString& name) const;
    // Inner text of cell i of the table row at index row; empty when absent.
    QString cellText(int row, int i) const;

    // The script, run in an isolated world, whose result fromScriptResult reads.
    static QString script();
    static PageSnapshot fromScriptResult(const QVariant& result);
};

// An action on the page shown, addressed by the element's index in the
// snapshot that was taken last (the page must not have changed since).
struct PageAction
{
    // ScrollToEnd scrolls the page to its end (index unused).
    enum class Kind { Click, Check, SetValue, SetTitle, SubmitForm, ScrollToEnd };
    Kind kind = Kind::Click;
    int index = -1;
    QString value;

    // The script that runs actions in order; it returns how many were done.
    static QString script(const QList<PageAction>& actions);
};
