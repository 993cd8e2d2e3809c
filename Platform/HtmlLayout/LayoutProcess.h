#pragma once
// The program lays documents out in a layout process of its own
// (wendlore-layout, Platform/HtmlLayout/Host), which runs the browser engine
// of the web module: anything that ends the engine (a crash on hostile
// content, an internal check of the engine failing when a renderer dies at
// the wrong moment, the out-of-memory killer) then costs the documents that
// process held, not the run. What is here stands in for the engine on the
// program's side: it starts the process on first use (and again after a
// loss), hands every call over and waits for the answer while it answers
// what the process asks (the documents' resources, the plans of documents
// laid out ahead). When the process ends, each document it held fails as
// lost (EHtmlRendererLost); documents laid out ahead are laid out again in
// their turn. The process ends with the program.

#include "Platform/HtmlLayout/WebModule.h"

// The engine THtmlLayoutDocument uses.
WebModule::TLayout& HtmlLayoutProcess();

// The layout process's id, or 0 while none runs (for tests).
qint64 HtmlLayoutProcessId();

// A run begins: the layout process is started again, also when an earlier
// run found that it can't start (a run pays those starts once).
void RetryHtmlLayoutStart();
