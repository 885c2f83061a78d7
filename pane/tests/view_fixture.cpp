// Run-time classes of the probe views.
#include "pane/tests/view_fixture.h"

namespace viewtest {

IMPLEMENT_DYNCREATE(CProbeView, CQVBaseView)
IMPLEMENT_DYNCREATE(CProbeSptView, CQVSptBaseView)

}  // namespace viewtest
