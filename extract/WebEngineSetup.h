#pragma once

// Prepares the process for QtWebEngine; call before the application object
// exists. Turns Chromium's sandbox off only when running as root, where it
// cannot start otherwise.
void PrepareWebEngine();
