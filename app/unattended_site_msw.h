// The browser control's client site as a host that nobody watches answers it:
// wx's site with page message boxes, print and script errors answered in
// front of it (web_engine_msw.cpp). Declared here for the tests.
#pragma once

#include <ole2.h>

namespace quill {

// Declared by the system's headers, defined in no library MinGW ships: the
// command group the control asks its host with, and two host interfaces.
extern const GUID kDocHostCommandHandler;
extern const IID kIDocHostShowUI;
extern const IID kIDocHostUIHandler;

// One COM object over `wx_site` (which it holds), with one reference for the caller.
IOleClientSite* MakeUnattendedSite(IOleClientSite* wx_site);

// Lets go of wx's site, before wx deletes it: every call that would reach it
// answers E_UNEXPECTED from then on.
void DetachUnattendedSite(IOleClientSite* site);

}  // namespace quill
