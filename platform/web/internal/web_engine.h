// The page engine behind a browser control: a WebKit view on a GTK display, or the headless
// stand-in. It reports the page's doings to its control, which applies the rules.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/web/web_browser.h"

namespace qvp {

class CWebBrowser::Engine {
public:
    virtual ~Engine() = default;
    virtual void Load(const WebRequest& request) = 0;
    // The control's place in its top-level window's client coordinates, and whether it shows.
    virtual void Place(const RECT& in_top, bool visible) = 0;
    // Headless only: the loads asked for, in order.
    virtual std::vector<WebRequest>* Recorded() { return nullptr; }
};

namespace web {
std::unique_ptr<CWebBrowser::Engine> CreateHeadlessEngine(CWebBrowser& control);
// Null when the process shows no GTK display.
std::unique_ptr<CWebBrowser::Engine> CreateWebKitEngine(CWebBrowser& control);
// The proxy changed: engines of the display take it for their next loads.
void ApplyProxyToWebKit(const WebProxy& proxy);
}  // namespace web

}  // namespace qvp
