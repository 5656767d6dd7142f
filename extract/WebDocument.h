#pragma once

#include "extract/PageSnapshot.h"

#include <QList>

class QWebEnginePage;

// Reading and acting on the page a browser shows. Both calls wait for the
// script's answer in a nested event loop (page events and clicks may arrive
// meanwhile, as they do during any wait of this program), with a time limit.
// The browser answers scripts only between its own tasks: never call these
// from inside one of its signals (loadFinished and the like); post the work
// to the event loop first.

// The page's snapshot; an invalid snapshot when page is null, the script did
// not answer within timeoutMs, or the page went away.
PageSnapshot takeSnapshot(QWebEnginePage* page, int timeoutMs = 10000);

// Runs the actions in order on the page shown (indexes of its last snapshot).
// Returns the number of actions done; fewer than asked when an index no
// longer exists, the page did not answer, or it went away.
int runActions(QWebEnginePage* page, const QList<PageAction>& actions, int timeoutMs = 10000);
