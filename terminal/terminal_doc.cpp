/*
 * Supplies the run-time creation support the framework needs for both classes.
 */
#include "terminal/terminal_doc.h"

IMPLEMENT_DYNCREATE(CQVTerminalDoc, CDocument)
IMPLEMENT_DYNCREATE(CQVTerminalView, CView)
