// SPDX-License-Identifier: MIT
#include "windows/fake_jaws.h"

#include <oaidl.h>
#include <oleauto.h>
#include <windows.h>

#include <mutex>
#include <stdexcept>

namespace orlune::tests {

namespace {

// {6C2E1C3A-9A53-4F0B-8E55-1D0B6C6F2A11}: this fake's own class, registered
// under JAWS's ProgID in the test's prefix only.
constexpr CLSID FAKE_JAWS_CLSID = {
    0x6c2e1c3a, 0x9a53, 0x4f0b, {0x8e, 0x55, 0x1d, 0x0b, 0x6c, 0x6f, 0x2a, 0x11}};
// These numbers are private to the object: GetIDsOfNames hands them out and Invoke takes them
// back, so only those two must agree. They are positive because zero and the negative DISPIDs have
// meanings reserved by Automation.
constexpr DISPID SAY_STRING = 1;
constexpr DISPID STOP_SPEECH = 2;

// Guards `recorded`, since COM can run Invoke on one of its own threads while the test reads
// calls().
std::mutex calls_mutex;
std::vector<JawsCall> recorded;

#ifdef __GNUC__
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif
// Lives as long as the process: the factory hands out this one object.
class JawsObject final : public IDispatch {
public:
    // Constant counts, because the object is a member of the static factory: Release never deletes
    // it, and QueryInterface can hand out the pointer without counting it.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** result) override {
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDispatch)) {
            *result = static_cast<IDispatch*>(this);
            return S_OK;
        }
        *result = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                            DISPID* ids) override {
        // Names after the first would be those of named arguments, which this object doesn't
        // offer, so a request for more than one is refused whole.
        if (count != 1) {
            return DISP_E_UNKNOWNNAME;
        }
        // Compared without regard to case, as Automation names are: "saystring" gets the same id
        // as "SayString".
        if (lstrcmpiW(names[0], L"SayString") == 0) {
            ids[0] = SAY_STRING;
        } else if (lstrcmpiW(names[0], L"StopSpeech") == 0) {
            ids[0] = STOP_SPEECH;
        } else {
            return DISP_E_UNKNOWNNAME;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* parameters,
                                     VARIANT* result, EXCEPINFO*, UINT*) override {
        // Filled in locally and recorded only after the id and arguments pass, so a refused call
        // leaves no trace in calls().
        JawsCall call;
        if (id == SAY_STRING) {
            // Arguments come last first: flush, then the text.
            if (parameters->cArgs != 2 || parameters->rgvarg[1].vt != VT_BSTR ||
                parameters->rgvarg[0].vt != VT_BOOL) {
                return DISP_E_TYPEMISMATCH;
            }
            call.method = "SayString";
            call.text = parameters->rgvarg[1].bstrVal;
            // VARIANT_TRUE is -1, not 1, so the flag is tested against VARIANT_FALSE.
            call.flush = parameters->rgvarg[0].boolVal != VARIANT_FALSE;
        } else if (id == STOP_SPEECH) {
            if (parameters->cArgs != 0) {
                return DISP_E_BADPARAMCOUNT;
            }
            call.method = "StopSpeech";
        } else {
            return DISP_E_MEMBERNOTFOUND;
        }
        {
            std::lock_guard lock(calls_mutex);
            recorded.push_back(call);
        }
        // A caller that doesn't want the return value passes null here. Otherwise both methods
        // answer with a true VARIANT_BOOL.
        if (result != nullptr) {
            VariantInit(result);
            result->vt = VT_BOOL;
            result->boolVal = VARIANT_TRUE;
        }
        return S_OK;
    }
};

class JawsFactory final : public IClassFactory {
public:
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** result) override {
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IClassFactory)) {
            *result = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *result = nullptr;
        return E_NOINTERFACE;
    }
    // Creates nothing: each activation gets the one `object`, whose QueryInterface also settles
    // which interfaces can be asked for.
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID id, void** result) override {
        if (outer != nullptr) {
            return CLASS_E_NOAGGREGATION;
        }
        return object.QueryInterface(id, result);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

    JawsObject object;
};
#ifdef __GNUC__
#pragma GCC diagnostic pop
#endif

// Static, so the address given to CoRegisterClassObject outlives each FakeJaws that registers it.
JawsFactory factory;

// Writes the key's default value, creating the key if it is absent. The size is in bytes and
// counts the terminating zero: "FreedomSci.JawsApi" has 18 characters, so (18 + 1) * 2 = 38 bytes.
void set_value(const wchar_t* key, const std::wstring& value) {
    if (RegSetKeyValueW(HKEY_CLASSES_ROOT, key, nullptr, REG_SZ, value.c_str(),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) !=
        ERROR_SUCCESS) {
        throw std::runtime_error("the fake JAWS could not be registered");
    }
}

}  // namespace

// Clears the calls of an earlier fake first, since the record is shared by the whole process. The
// window is made last, so a client that takes it as the sign of a running JAWS finds the object
// already served.
FakeJaws::FakeJaws() {
    {
        std::lock_guard lock(calls_mutex);
        recorded.clear();
    }
    wchar_t clsid[64];
    StringFromGUID2(FAKE_JAWS_CLSID, clsid, 64);
    // Clients look up the class id by ProgID through this key; the next call writes the way back.
    set_value(L"FreedomSci.JawsApi\\CLSID", clsid);
    set_value((std::wstring(L"CLSID\\") + clsid + L"\\ProgID").c_str(), L"FreedomSci.JawsApi");
    // CLSCTX_LOCAL_SERVER offers the factory to other processes, and REGCLS_MULTIPLEUSE lets one
    // registration serve repeated activations. `_registration` receives the cookie the destructor
    // needs to revoke it.
    if (FAILED(CoRegisterClassObject(FAKE_JAWS_CLSID, &factory, CLSCTX_LOCAL_SERVER,
                                     REGCLS_MULTIPLEUSE, &_registration))) {
        throw std::runtime_error("the fake JAWS's object could not be served");
    }
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"JFWUI2";
    // The result is not checked because a second FakeJaws in the process finds the class already
    // registered, and CreateWindowExW can use that one. Without a usable class, the null check
    // below throws.
    RegisterClassW(&window_class);
    _window = CreateWindowExW(0, L"JFWUI2", L"JAWS", 0, 0, 0, 0, 0, nullptr, nullptr,
                              window_class.hInstance, nullptr);
    if (_window == nullptr) {
        throw std::runtime_error("the fake JAWS's window could not be made");
    }
}

// Must run on the thread that constructed the fake, as DestroyWindow works only on the calling
// thread's windows. The registry values and the recorded calls stay behind.
FakeJaws::~FakeJaws() {
    DestroyWindow(static_cast<HWND>(_window));
    CoRevokeClassObject(_registration);
}

// Returns a copy taken under the lock, so later calls don't change what the test is looking at.
std::vector<JawsCall> FakeJaws::calls() const {
    std::lock_guard lock(calls_mutex);
    return recorded;
}

}  // namespace orlune::tests
