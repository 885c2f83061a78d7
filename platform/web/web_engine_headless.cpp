// The headless page engine: every load is recorded and completes at once with an empty page.
#include "platform/web/internal/web_engine.h"

namespace qvp::web {

namespace {

class HeadlessEngine : public CWebBrowser::Engine {
public:
    explicit HeadlessEngine(CWebBrowser& control) : control_(control) {}

    void Load(const WebRequest& request) override {
        loads_.push_back(request);
        control_.PageLoaded(request.url);
    }
    void Place(const RECT&, bool) override {}
    std::vector<WebRequest>* Recorded() override { return &loads_; }

private:
    CWebBrowser& control_;
    std::vector<WebRequest> loads_;
};

}  // namespace

std::unique_ptr<CWebBrowser::Engine> CreateHeadlessEngine(CWebBrowser& control) {
    return std::make_unique<HeadlessEngine>(control);
}

}  // namespace qvp::web
