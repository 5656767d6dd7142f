#pragma once

#include "extract/PageSnapshot.h"

// Builds a page snapshot by hand for the page-rule tests: each add() appends
// an element in document order and returns its index.
class SnapshotBuilder
{
public:
    explicit SnapshotBuilder(const QString& title = QString())
    {
        m_doc.valid = true;
        m_doc.title = title;
        add(QStringLiteral("HTML"));
        add(QStringLiteral("HEAD"), {}, 0);
        add(QStringLiteral("TITLE"), title, 1);
        m_body = add(QStringLiteral("BODY"), {}, 0);
    }

    int add(const QString& tag, const QString& text = QString(), int parent = -2)
    {
        PageElement e;
        e.tag = tag;
        e.text = text;
        e.parent = parent == -2 ? m_body : parent;
        m_doc.elements << e;
        if (!text.isEmpty())
            m_doc.bodyText += text + QLatin1Char('\n');
        return static_cast<int>(m_doc.elements.size() - 1);
    }
    int input(const QString& type, const QString& value, const QString& name = QString(), int parent = -2)
    {
        const int i = add(QStringLiteral("INPUT"), {}, parent);
        m_doc.elements[i].type = type;
        m_doc.elements[i].value = value;
        m_doc.elements[i].name = name;
        return i;
    }
    int image(const QString& src)
    {
        const int i = add(QStringLiteral("IMG"));
        m_doc.elements[i].src = src;
        return i;
    }
    // A table row with a check box in its first cell and the given cell texts after it.
    int checkRow(int table, const QStringList& cells)
    {
        const int tr = add(QStringLiteral("TR"), cells.join(QLatin1Char('\t')), table);
        const int first = add(QStringLiteral("TD"), {}, tr);
        input(QStringLiteral("checkbox"), QStringLiteral("on"), QStringLiteral("ID"), first);
        m_doc.elements[tr].cells << first;
        for (const QString& c : cells) {
            const int td = add(QStringLiteral("TD"), c, tr);
            m_doc.elements[tr].cells << td;
        }
        return tr;
    }
    PageElement& at(int i) { return m_doc.elements[i]; }
    PageSnapshot& doc() { return m_doc; }
    int body() const { return m_body; }

private:
    PageSnapshot m_doc;
    int m_body = -1;
};
