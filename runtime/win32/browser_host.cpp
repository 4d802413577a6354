// The client side of in-place activation for the web browser control: a
// client site, an in-place site and an in-place frame, each as small as the
// control lets them be. The control draws and scrolls on its own; we only
// give it its rectangle, its clip and its start address.
#include "browser_host.h"

#include <exdisp.h>
#include <oleidl.h>

namespace rt::detail::win32 {

namespace {

// Shared by all hosts and holding a counted reference: SetActiveObject takes it, and the next
// SetActiveObject or the owner's Close gives it back. It changes together with g_activeContainer,
// so both are set or both are null.
IOleInPlaceActiveObject* g_activeObject = nullptr;  // the UI-active control, if any
HWND g_activeContainer = nullptr;                    // its container window

}  // namespace

// The creator holds the first reference and the control takes more through its site pointer, so
// the private destructor runs only from the last Release. That destructor releases nothing: Close
// has to run first to give back object_ and inPlace_, and to make the control let go of this site.
class BrowserHost final : public IOleClientSite, public IOleInPlaceSite, public IOleInPlaceFrame {
public:
    BrowserHost(HWND container, RECT bounds) : container_(container), bounds_(bounds) {}

    bool Open(std::string_view address);
    void Close();

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        // Each cast picks the base whose method table the caller expects. IUnknown has to give the
        // same pointer on each request, so it shares the IOleClientSite branch.
        if (iid == IID_IUnknown || iid == IID_IOleClientSite)
            *out = static_cast<IOleClientSite*>(this);
        else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite)
            *out = static_cast<IOleInPlaceSite*>(this);
        else if (iid == IID_IOleInPlaceUIWindow || iid == IID_IOleInPlaceFrame)
            *out = static_cast<IOleInPlaceFrame*>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&refs_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    // IOleClientSite
    HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** out) override {
        if (out) *out = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow (for both the site and the frame)
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* out) override {
        if (!out) return E_POINTER;
        *out = container_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceSite
    HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnUIActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                               LPRECT position, LPRECT clip, LPOLEINPLACEFRAMEINFO info) override {
        // The caller gets a counted pointer to the frame and releases it later. A null document
        // tells it that the frame window also serves as the document window.
        if (frame) {
            *frame = this;
            AddRef();
        }
        if (document) *document = nullptr;
        if (position) *position = bounds_;
        // The clip starts at (0, 0), while bounds_ may reach outside the client area. With bounds_
        // {-34, -19, 1012, 926} and a client area of 960 by 560, the clip is {0, 0, 960, 560} and
        // the control's edges are cut off.
        if (clip) GetClientRect(container_, clip);
        if (info) {
            info->fMDIApp = FALSE;
            info->hwndFrame = GetAncestor(container_, GA_ROOT);
            info->haccel = nullptr;
            info->cAccelEntries = 0;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return E_NOTIMPL; }
    // The control's rectangle is ours to keep: answer any request with it.
    HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT) override {
        PlaceControl();
        return S_OK;
    }

    // IOleInPlaceUIWindow
    HRESULT STDMETHODCALLTYPE GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
    HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
    HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
    HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR) override {
        // A null from a host that is not the current owner is ignored, else one control losing
        // activation would clear the entry another has just made.
        if (!object && g_activeContainer != container_) return S_OK;
        // The new reference is taken before the old one is dropped, so that setting the same
        // object again cannot free it in between.
        if (object) object->AddRef();
        if (g_activeObject) g_activeObject->Release();
        g_activeObject = object;
        g_activeContainer = object ? container_ : nullptr;
        return S_OK;
    }

    // IOleInPlaceFrame
    HRESULT STDMETHODCALLTYPE InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

private:
    ~BrowserHost() = default;

    void PlaceControl() {
        // The control may call OnPosRectChange while Open is still inside DoVerb, before inPlace_
        // is fetched; Open places the control itself afterwards.
        if (!inPlace_) return;
        RECT clip;
        GetClientRect(container_, &clip);
        inPlace_->SetObjectRects(&bounds_, &clip);
    }

    LONG refs_ = 1;
    HWND container_;
    RECT bounds_;
    IOleObject* object_ = nullptr;
    IOleInPlaceObject* inPlace_ = nullptr;
};

// Creates the control, gives it this site, activates it in place and starts the navigation. A
// false return can leave object_ and inPlace_ set; CreateBrowser then calls CloseBrowser, which
// clears up whatever was reached.
bool BrowserHost::Open(std::string_view address) {
    static bool oleReady = false;
    if (!oleReady) {
        HRESULT hr = OleInitialize(nullptr);
        if (FAILED(hr)) {
            Diagnose("web browser", "OLE cannot be started");
            return false;
        }
        oleReady = true;
    }
    HRESULT hr = CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                  reinterpret_cast<void**>(&object_));
    if (FAILED(hr)) {
        Diagnose("web browser", "the system's browser control cannot be created");
        return false;
    }
    // The site has to be set before the verb, since the control turns to it for its window and
    // rectangles during activation.
    object_->SetClientSite(this);
    hr = object_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, this, 0, container_, &bounds_);
    if (FAILED(hr)) {
        Diagnose("web browser", "the browser control cannot be activated in place");
        return false;
    }
    object_->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace_));
    PlaceControl();

    IWebBrowser2* browser = nullptr;
    if (FAILED(object_->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser)))) {
        Diagnose("web browser", "the control offers no browser interface");
        return false;
    }
    const std::wstring wide = Widen(address);
    VARIANT url;
    VariantInit(&url);
    url.vt = VT_BSTR;
    url.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    VARIANT none;
    VariantInit(&none);
    hr = browser->Navigate2(&url, &none, &none, &none, &none);
    VariantClear(&url);
    browser->Release();
    // A failed navigation is only reported: the control is in place by now, so the host is kept.
    if (FAILED(hr)) Diagnose("web browser", "the start address cannot be opened");
    return true;
}

// Gives up the active-object reference first, then the in-place state, then the control itself.
// Each pointer is tested and set to null, so this also works on a half-opened host or when called
// twice.
void BrowserHost::Close() {
    if (g_activeObject && g_activeContainer == container_) {
        g_activeObject->Release();
        g_activeObject = nullptr;
        g_activeContainer = nullptr;
    }
    if (inPlace_) {
        inPlace_->InPlaceDeactivate();
        inPlace_->Release();
        inPlace_ = nullptr;
    }
    if (object_) {
        object_->Close(OLECLOSE_NOSAVE);
        // Makes the control drop its reference to this site; otherwise each would keep the other
        // alive.
        object_->SetClientSite(nullptr);
        object_->Release();
        object_ = nullptr;
    }
}

BrowserHost* CreateBrowser(HWND container, RECT bounds, std::string_view address) {
    auto* host = new BrowserHost(container, bounds);
    if (!host->Open(address)) {
        CloseBrowser(host);
        return nullptr;
    }
    return host;
}

void CloseBrowser(BrowserHost* host) {
    host->Close();
    // Gives back the reference refs_ started with; the host is deleted here if the control has
    // dropped its own.
    host->Release();
}

bool TranslateBrowserKey(MSG& message) {
    if (message.message < WM_KEYFIRST || message.message > WM_KEYLAST) return false;
    // Only keys meant for a window below the active container go to the control; IsChild also
    // accepts deeper descendants, but not the container itself.
    if (!g_activeObject || !IsChild(g_activeContainer, message.hwnd)) return false;
    return g_activeObject->TranslateAccelerator(&message) == S_OK;
}

}  // namespace rt::detail::win32
