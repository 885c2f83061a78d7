// The load and unload steps of QVSkin: its instance handle, its embedded bitmaps as resources and
// the registered message of the caption's button rows.
#include "skin/internal/skin_module.h"

#include <dlfcn.h>

#include <atomic>
#include <string>

#include "platform/controls/resources.h"
#include "platform/ui/window.h"
#include "skin/internal/skin_images.h"

namespace {

// Constant-initialised, so it is already null before the registration constructor below runs. Its
// own address also serves as the probe that finds the containing module.
std::atomic<HINSTANCE> g_skin_instance{nullptr};
std::atomic<UINT> g_skin_quickbar_message{0};

HINSTANCE SkinLoadAddressOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0)
        return nullptr;
    // The load base of the shared object containing the address serves as the instance handle.
    return static_cast<HINSTANCE>(info.dli_fbase);
}

struct SkinModuleRegistration {
    SkinModuleRegistration() {
        // The handle must be stored before SkinRegisterImages, which reads it through
        // SkinInstance() and would otherwise register under null.
        g_skin_instance = SkinLoadAddressOf(&g_skin_instance);
        SkinRegisterImages();
        g_skin_quickbar_message = RegisterWindowMessage("UMESS_WM_QUICKBARNOTIFY");
    }
    ~SkinModuleRegistration() {
        // Unregister while the handle is still stored, since it is the key the images were
        // registered under.
        qvp::UnregisterResources(g_skin_instance.load());
        g_skin_instance = nullptr;
    }
};

const SkinModuleRegistration g_skin_registration;

}  // namespace

HINSTANCE SkinInstance() {
    return g_skin_instance.load();
}

void SkinRegisterImages() {
    for (unsigned i = 0; i < kSkinImageBlobCount; ++i) {
        const SkinImageBlob& blob = kSkinImageBlobs[i];
        // The explicit size keeps zero bytes inside the image data from ending the string early.
        qvp::RegisterResourceImage(SkinInstance(), "BITMAP", blob.id,
                                   std::string(reinterpret_cast<const char*>(blob.bytes), blob.size));
    }
}

UINT SkinQuickBarNotifyMessage() {
    return g_skin_quickbar_message.load();
}
