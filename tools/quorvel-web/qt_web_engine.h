#pragma once
// Qt WebEngine's pages behind the WebEngine interface (platform/desktop/web_engine.h), in the web
// helper's own process only: the program never maps the engine.
//
// Promises:
//  - prepareQtWebEngine(), before the QApplication is made: pages are drawn in software (no GPU,
//    Qt Quick's software backend), Chromium's sandbox is off as root (it refuses to start
//    sandboxed there) and its renderers then run without a zygote; Chromium's own log lines are
//    cut to fatal ones unless webEngineDiagnosticsAsked(). A choice the environment already holds
//    stands.
//  - Unless webEngineDiagnosticsAsked(), pages' console lines (category "js") and the engine's
//    categories never reach the terminal, nor what Qt says in its default category until
//    qtWebEngineStarted() (the engine's start: its parameters, its graphics backend).
//  - qtWebEngine(), after it, is the engine, or nullptr with `reason` when Qt WebEngine's helper
//    process or its resources are missing (it would end the process on its first page).
//  - Pages share one off-the-record profile, made with the first page and released with the
//    last, so no page's renderer or cache outlives the pages.
//  Main thread only.
#include <string>

#include "platform/desktop/web_engine.h"

namespace desktop {

void prepareQtWebEngine();
WebEngine* qtWebEngine(std::string* reason);
// A page has loaded or failed for the first time.
void qtWebEngineStarted();

}  // namespace desktop
