// The browser control's client site on Windows, over a stand-in for wx's:
// one COM object whatever it is asked through, with the unattended answers
// reachable from every interface it hands out.
#include <windows.h>

#include <docobj.h>
#include <mshtmhst.h>

#include <vector>

#include <gtest/gtest.h>

#include "app/unattended_site_msw.h"

namespace quill {
namespace {

// wx's site as far as the control uses it here: a client site, an in-place
// site and a command target, noting what reaches it.
class StandInSite final : public IOleClientSite, public IOleInPlaceSite, public IOleCommandTarget {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IOleClientSite) {
      *out = static_cast<IOleClientSite*>(this);
    } else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite) {
      *out = static_cast<IOleInPlaceSite*>(this);
    } else if (iid == IID_IOleCommandTarget) {
      *out = static_cast<IOleCommandTarget*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs); }
  STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--refs); }
  // IOleClientSite
  STDMETHODIMP SaveObject() override { return S_OK; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
  STDMETHODIMP GetContainer(IOleContainer**) override { return E_NOINTERFACE; }
  STDMETHODIMP ShowObject() override { return S_OK; }
  STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }
  // IOleWindow, IOleInPlaceSite
  STDMETHODIMP GetWindow(HWND* window) override {
    *window = reinterpret_cast<HWND>(0x1234);
    return S_OK;
  }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return S_OK; }
  STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnUIActivate() override {
    ++ui_activations;
    return S_OK;
  }
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame**, IOleInPlaceUIWindow**, LPRECT, LPRECT,
                                LPOLEINPLACEFRAMEINFO) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP Scroll(SIZE) override { return S_OK; }
  STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
  STDMETHODIMP DiscardUndoState() override { return S_OK; }
  STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
  STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }
  // IOleCommandTarget
  STDMETHODIMP QueryStatus(const GUID*, ULONG, OLECMD*, OLECMDTEXT*) override { return S_OK; }
  STDMETHODIMP Exec(const GUID*, DWORD id, DWORD, VARIANT*, VARIANT*) override {
    execs.push_back(id);
    return S_OK;
  }

  LONG refs = 1;
  int ui_activations = 0;
  std::vector<DWORD> execs;
};

IUnknown* Identity(IUnknown* face) {
  IUnknown* identity = nullptr;
  EXPECT_EQ(face->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  if (identity != nullptr) identity->Release();
  return identity;
}

TEST(UnattendedSite, IsOneObjectThroughEveryInterfaceItHandsOut) {
  StandInSite wx;
  IOleClientSite* site = MakeUnattendedSite(&wx);
  IUnknown* self = Identity(site);
  const struct {
    const char* name;
    const IID* iid;
    bool handed_out;
  } faces[] = {
      {"IOleClientSite", &IID_IOleClientSite, true},
      {"IOleWindow", &IID_IOleWindow, true},
      {"IOleInPlaceSite", &IID_IOleInPlaceSite, true},
      {"IOleCommandTarget", &IID_IOleCommandTarget, true},
      {"IDocHostShowUI", &kIDocHostShowUI, true},
      {"IDispatch", &IID_IDispatch, true},
      // What wx's site here lacks is not offered, through any interface.
      {"IOleInPlaceSiteEx", &IID_IOleInPlaceSiteEx, false},
      {"IOleControlSite", &IID_IOleControlSite, false},
      {"IDocHostUIHandler", &kIDocHostUIHandler, false},
  };
  for (const auto& from : faces) {
    if (!from.handed_out) continue;
    IUnknown* face = nullptr;
    ASSERT_EQ(site->QueryInterface(*from.iid, reinterpret_cast<void**>(&face)), S_OK) << from.name;
    EXPECT_EQ(Identity(face), self) << from.name;
    for (const auto& to : faces) {
      IUnknown* other = nullptr;
      const HRESULT found = face->QueryInterface(*to.iid, reinterpret_cast<void**>(&other));
      EXPECT_EQ(found == S_OK, to.handed_out) << from.name << " -> " << to.name;
      if (other != nullptr) {
        EXPECT_EQ(Identity(other), self) << from.name << " -> " << to.name;
        other->Release();
      }
    }
    face->Release();
  }
  site->Release();
  EXPECT_EQ(wx.refs, 1) << "the site kept references to wx's";
}

TEST(UnattendedSite, PrintIsAnsweredWhateverInterfaceItIsAskedThrough) {
  StandInSite wx;
  IOleClientSite* site = MakeUnattendedSite(&wx);
  IOleInPlaceSite* in_place = nullptr;
  ASSERT_EQ(site->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&in_place)), S_OK);
  IOleCommandTarget* commands = nullptr;
  ASSERT_EQ(in_place->QueryInterface(IID_IOleCommandTarget, reinterpret_cast<void**>(&commands)),
            S_OK);
  for (const DWORD print : {OLECMDID_PRINT, OLECMDID_SHOWPRINT, OLECMDID_SHOWPAGESETUP}) {
    EXPECT_EQ(commands->Exec(&kDocHostCommandHandler, print, 0, nullptr, nullptr), S_OK);
  }
  EXPECT_TRUE(wx.execs.empty()) << "a print reached wx's site";
  // Anything else is wx's, from inside the site.
  EXPECT_EQ(commands->Exec(&kDocHostCommandHandler, OLECMDID_REFRESH, 0, nullptr, nullptr), S_OK);
  EXPECT_EQ(wx.execs, std::vector<DWORD>{OLECMDID_REFRESH});
  EXPECT_EQ(in_place->OnUIActivate(), S_OK);
  EXPECT_EQ(wx.ui_activations, 1);
  HWND window = nullptr;
  EXPECT_EQ(in_place->GetWindow(&window), S_OK);
  EXPECT_EQ(window, reinterpret_cast<HWND>(0x1234));
  commands->Release();
  in_place->Release();
  site->Release();
  EXPECT_EQ(wx.refs, 1);
}

}  // namespace
}  // namespace quill
