// SPDX-License-Identifier: MIT
#include "orlune/adapters/speech_output/jaws_api_win.h"

#include <oleauto.h>

#include <stdexcept>

namespace orlune::adapters::windows {

namespace {

// Speaks through JAWS's automation object by late binding. say and stop pack their arguments for
// invoke, which looks the method up by name and calls it on the one object that object() creates
// at first use and the destructor releases. A failed creation, lookup or call surfaces as
// std::runtime_error.
constexpr const wchar_t* JAWS_PROG_ID = L"FreedomSci.JawsApi";
constexpr const wchar_t* JAWS_WINDOW_CLASS = L"JFWUI2";

}  // namespace

bool jaws_running() {
    // Registration alone does not show that JAWS is running, so its window is looked for first.
    if (FindWindowW(JAWS_WINDOW_CLASS, nullptr) == nullptr) {
        return false;
    }
    CLSID clsid;
    return SUCCEEDED(CLSIDFromProgID(JAWS_PROG_ID, &clsid));
}

JawsApi::~JawsApi() {
    if (_object != nullptr) {
        _object->Release();
    }
}

IDispatch* JawsApi::object() {
    if (_object == nullptr) {
        CLSID clsid;
        if (FAILED(CLSIDFromProgID(JAWS_PROG_ID, &clsid)) ||
            FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch,
                                    reinterpret_cast<void**>(&_object)))) {
            // Leaves the field null after a failure, so the next call tries again and the
            // destructor has nothing to release.
            _object = nullptr;
            throw std::runtime_error("JAWS's automation object could not be made");
        }
    }
    return _object;
}

void JawsApi::invoke(const wchar_t* name, DISPPARAMS& arguments) {
    IDispatch* jaws = object();
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    if (FAILED(jaws->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) {
        throw std::runtime_error("JAWS's automation object has no such method");
    }
    VARIANT result;
    VariantInit(&result);
    const HRESULT status = jaws->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                        &arguments, &result, nullptr, nullptr);
    // Cleared before the status check, so a returned value is freed even when the throw follows.
    VariantClear(&result);
    if (FAILED(status)) {
        throw std::runtime_error("JAWS refused the call");
    }
}

void JawsApi::say(const std::wstring& text) {
    // IDispatch takes its arguments last first: flush, then the text.
    VARIANT arguments[2];
    VariantInit(&arguments[0]);
    arguments[0].vt = VT_BOOL;
    arguments[0].boolVal = VARIANT_FALSE;
    VariantInit(&arguments[1]);
    arguments[1].vt = VT_BSTR;
    arguments[1].bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    DISPPARAMS parameters{arguments, nullptr, 2, 0};
    try {
        invoke(L"SayString", parameters);
    } catch (...) {
        // The caller of Invoke keeps ownership of its arguments, so the string is freed on both
        // paths; the boolean holds nothing to free.
        VariantClear(&arguments[1]);
        throw;
    }
    VariantClear(&arguments[1]);
}

void JawsApi::stop() {
    // Tests the field directly, because object() would create the object just to silence it.
    if (_object == nullptr) {
        return;
    }
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    invoke(L"StopSpeech", none);
}

}  // namespace orlune::adapters::windows
