/*
 * Turns a loaded page into plain records, and planned actions into a script that works on that
 * page. PageSnapshot::script collects the elements in the browser and returns JSON text, which
 * fromScriptResult decodes. PageAction::script then addresses elements by their position in that
 * list, so the snapshot comes first, and elements added or removed in between make the positions
 * point elsewhere. The short JSON keys are an agreement between each script and the C++ beside it:
 * change both sides together.
 */
#include "extract/PageSnapshot.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

// Names are searched through the whole list before ids are looked at, so with id "q" on element 3
// and name "q" on element 7 the result is 7. The comparison is exact, case included.
int PageSnapshot::byName(const QString& name) const
{
    for (qsizetype i = 0; i < elements.size(); ++i)
        if (elements.at(i).name == name)
            return static_cast<int>(i);
    for (qsizetype i = 0; i < elements.size(); ++i)
        if (elements.at(i).id == name)
            return static_cast<int>(i);
    return -1;
}

QString PageSnapshot::cellText(int row, int i) const
{
    // Callers may pass the -1 that byName gives for "not found"; it ends here as an empty text.
    if (row < 0 || row >= elements.size())
        return {};
    const QList<int>& cells = elements.at(row).cells;
    if (i < 0 || i >= cells.size())
        return {};
    // A cell is stored as an index into elements, and it can be -1 when the script could not place
    // it, so it needs its own range check before use.
    const int cell = cells.at(i);
    return cell >= 0 && cell < elements.size() ? elements.at(cell).text : QString();
}

// The collection is document.getElementsByTagName('*'), the same one the
// action script addresses. The result goes back as one JSON text: far cheaper
// to carry over than a tree of script values on large pages.
QString PageSnapshot::script()
{
    // The Map from element to position is built first, so that parent, form and cell links become
    // indexes without a search of the list for each. Flags such as t, c and z are written only
    // when they hold, and empty names and ids are left out, which keeps the text short. The text x
    // falls back to textContent for elements that have no innerText, such as SVG ones. An element
    // without client rectangles gets z, except HTML and BODY.
    return QStringLiteral(R"JS((function () {
  var all = document.getElementsByTagName('*');
  var n = all.length;
  var index = new Map();
  for (var i = 0; i < n; ++i) index.set(all[i], i);
  var out = [];
  for (var i = 0; i < n; ++i) {
    var e = all[i];
    var tag = e.tagName.toUpperCase();
    var o = { g: tag, x: (e.innerText !== undefined ? e.innerText : e.textContent) || '' };
    var p = e.parentElement ? index.get(e.parentElement) : undefined;
    o.p = p === undefined ? -1 : p;
    if (e.getElementsByTagName('table').length > 0) o.t = 1;
    var nm = e.getAttribute('name'); if (nm) o.n = nm;
    if (e.id) o.i = e.id;
    var ti = e.getAttribute('title'); if (ti !== null) o.h = ti;
    if (tag === 'INPUT') {
      o.y = (e.type || '').toLowerCase(); o.v = e.value || ''; if (e.checked) o.c = 1;
    } else if (tag === 'SELECT' || tag === 'TEXTAREA' || tag === 'BUTTON' || tag === 'OPTION') {
      o.v = e.value || '';
      if (tag === 'BUTTON') o.y = (e.type || '').toLowerCase();
    }
    if (e.form) { var f = index.get(e.form); if (f !== undefined) o.f = f; }
    if (tag === 'IMG') o.s = e.getAttribute('src') || '';
    if (e.className && typeof e.className === 'string') o.k = e.className;
    if ((tag === 'A' || tag === 'AREA' || tag === 'LINK') && e.href) o.u = String(e.href);
    var rl = e.getAttribute('rel'); if (rl) o.l = rl;
    var ro = e.getAttribute('role'); if (ro) o.o = ro;
    var ip = e.getAttribute('itemprop'); if (ip) o.ip = ip;
    if (e.hasAttribute('itemscope')) o.is = 1;
    var ct = e.getAttribute('content'); if (ct === null && ip) ct = e.getAttribute('value');
    if (ct !== null && ip) o.ct = ct;
    if (e.hasAttribute('onclick')) o.oc = 1;
    for (var c = e.firstChild; c; c = c.nextSibling)
      if (c.nodeType === 3 && /\S/.test(c.nodeValue)) { o.d = 1; break; }
    if (!e.getClientRects().length && tag !== 'HTML' && tag !== 'BODY') o.z = 1;
    if (tag === 'TR') {
      var cs = [];
      for (var k = 0; k < e.cells.length; ++k) { var ci = index.get(e.cells[k]); cs.push(ci === undefined ? -1 : ci); }
      o.r = cs;
    }
    out.push(o);
  }
  var ld = [];
  var scripts = document.querySelectorAll('script[type="application/ld+json"]');
  for (var j = 0; j < scripts.length; ++j) ld.push(scripts[j].textContent || '');
  return JSON.stringify({ title: document.title, url: document.URL,
    body: document.body ? (document.body.innerText || '') : '', elements: out, ld: ld });
})())JS");
}

PageSnapshot PageSnapshot::fromScriptResult(const QVariant& result)
{
    PageSnapshot snap;
    // A result that is not a string of JSON, such as the empty variant of a script that failed,
    // parses to no object and leaves valid false.
    const QJsonDocument doc = QJsonDocument::fromJson(result.toString().toUtf8());
    if (!doc.isObject())
        return snap;
    const QJsonObject root = doc.object();
    snap.valid = true;
    snap.title = root.value(QLatin1String("title")).toString();
    snap.url = root.value(QLatin1String("url")).toString();
    snap.bodyText = root.value(QLatin1String("body")).toString();
    const QJsonArray list = root.value(QLatin1String("elements")).toArray();
    snap.elements.reserve(list.size());
    // Each array entry adds exactly one element, even an entry that is no object, because the
    // position in this list is the index that parent, form, cells and PageAction use. Skipping one
    // would shift all that follow.
    for (const auto& v : list) {
        const QJsonObject o = v.toObject();
        PageElement e;
        e.tag = o.value(QLatin1String("g")).toString();
        e.text = o.value(QLatin1String("x")).toString();
        // For flags the presence of the key counts, not its value, since the script leaves the key
        // out when the flag is false.
        e.hasTable = o.contains(QLatin1String("t"));
        // A missing or non-integer number becomes -1. Without that default it would read as 0,
        // which is a real index, the first element.
        e.parent = o.value(QLatin1String("p")).toInt(-1);
        e.name = o.value(QLatin1String("n")).toString();
        e.id = o.value(QLatin1String("i")).toString();
        e.title = o.value(QLatin1String("h")).toString();
        e.type = o.value(QLatin1String("y")).toString();
        e.value = o.value(QLatin1String("v")).toString();
        e.checked = o.contains(QLatin1String("c"));
        e.form = o.value(QLatin1String("f")).toInt(-1);
        e.src = o.value(QLatin1String("s")).toString();
        for (const auto& c : o.value(QLatin1String("r")).toArray())
            e.cells << c.toInt(-1);
        e.className = o.value(QLatin1String("k")).toString();
        e.href = o.value(QLatin1String("u")).toString();
        e.rel = o.value(QLatin1String("l")).toString();
        e.role = o.value(QLatin1String("o")).toString();
        e.itemProp = o.value(QLatin1String("ip")).toString();
        e.content = o.value(QLatin1String("ct")).toString();
        e.itemScope = o.contains(QLatin1String("is"));
        e.ownText = o.contains(QLatin1String("d"));
        // Inverted on purpose: the script marks the elements that are not shown, so a missing z
        // means rendered.
        e.rendered = !o.contains(QLatin1String("z"));
        e.onClick = o.contains(QLatin1String("oc"));
        snap.elements << e;
    }
    const QJsonArray ld = root.value(QLatin1String("ld")).toArray();
    for (const auto& v : ld)
        snap.jsonLd << v.toString();
    return snap;
}

QString PageAction::script(const QList<PageAction>& actions)
{
    QJsonArray list;
    for (const PageAction& a : actions) {
        QJsonObject o;
        // The script compares these numbers literally, so the order of Kind matters: Click is 0,
        // Check 1, SetValue 2, SetTitle 3, SubmitForm 4 and ScrollToEnd 5. A new kind goes at the
        // end, with its own branch in the script.
        o.insert(QLatin1String("k"), static_cast<int>(a.kind));
        o.insert(QLatin1String("i"), a.index);
        o.insert(QLatin1String("v"), a.value);
        list.append(o);
    }
    // The actions travel as JSON data, never as script text built from values.
    const QString data = QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
    // The text ends as a function call with the JSON array as its argument. The loop stops at the
    // first action whose element or form is missing, so if the third of five fails, the result is
    // 2 and the last two are not tried. The collection is live: an action that adds or removes
    // elements shifts the indexes for those after it. Assigning value or checked fires no input or
    // change event, unlike click().
    return QStringLiteral(R"JS((function (acts) {
  var all = document.getElementsByTagName('*');
  var done = 0;
  for (var j = 0; j < acts.length; ++j) {
    var a = acts[j];
    if (a.k === 5) {
      // A page nobody shows draws no frames: the scroll is also told as an event.
      window.scrollTo(0, document.documentElement.scrollHeight);
      window.dispatchEvent(new Event('scroll')); document.dispatchEvent(new Event('scroll'));
      ++done; continue;
    }
    var e = all[a.i];
    if (!e) break;
    if (a.k === 0) e.click();
    else if (a.k === 1) e.checked = true;
    else if (a.k === 2) e.value = a.v;
    else if (a.k === 3) e.title = a.v;
    else if (a.k === 4) { var f = e.tagName === 'FORM' ? e : e.form; if (!f) break; f.submit(); }
    ++done;
  }
  return done;
})()JS") + data +
           QStringLiteral(")");
}
