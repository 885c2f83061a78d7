// Run-time class of the probe view.
#include "pane/tests/view_fixture.h"

namespace panetest {

IMPLEMENT_DYNCREATE(CProbeView, CQVBaseView)

}  // namespace panetest
