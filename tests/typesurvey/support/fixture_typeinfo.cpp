/*
 * Loads a compiled fixture library directly from its file and wraps type infos in a probe that can
 * fail on demand. A test sets the probe's public fields and hands it to the code under test as an
 * ITypeInfo. Most calls go straight to the real object, while a few are counted, made to fail or
 * altered. Afterwards the held counters show whether attributes and function descriptions were
 * given back.
 */
#include "fixture_typeinfo.h"

#include <oleauto.h>

#include "fixture_registry.h"

FixtureTypeLib::FixtureTypeLib(const char *name)
{
    std::string path = fixtureTypeLibPath(name);
    std::wstring wide(path.begin(), path.end());
    // REGKIND_NONE loads the library without registering it, so loading leaves the registry as the
    // test set it up.
    if (FAILED(LoadTypeLibEx(wide.c_str(), REGKIND_NONE, &lib_))) {
        lib_ = nullptr;
    }
}

FixtureTypeLib::~FixtureTypeLib()
{
    if (lib_) {
        lib_->Release();
    }
}

// Goes from the class to a reference handle for the implemented interface at index, then to its
// type info. The result is null if a step fails; otherwise the caller owns a reference and must
// release it. The class's own type info is released on both paths.
ITypeInfo *FixtureTypeLib::implementedType(const char *clsid, UINT index) const
{
    ITypeInfo *coClass = nullptr;
    ITypeInfo *referenced = nullptr;
    HREFTYPE reference = 0;
    if (lib_ && SUCCEEDED(lib_->GetTypeInfoOfGuid(guidOf(clsid), &coClass))) {
        if (SUCCEEDED(coClass->GetRefTypeOfImplType(index, &reference))) {
            coClass->GetRefTypeInfo(reference, &referenced);
        }
        coClass->Release();
    }
    return referenced;
}

ULONG FixtureTypeLib::references() const
{
    // AddRef returns the count including the new reference, so a result of 3 means 2 were held
    // before. The library must have loaded.
    ULONG count = lib_->AddRef();
    lib_->Release();
    return count - 1;
}

// Takes over the caller's reference: there is no AddRef here, yet the destructor releases it.
ProbeTypeInfo::ProbeTypeInfo(ITypeInfo *real) : real_(real) {}

ProbeTypeInfo::~ProbeTypeInfo()
{
    if (real_) {
        real_->Release();
    }
}

HRESULT ProbeTypeInfo::QueryInterface(REFIID riid, void **object)
{
    // Other interfaces, ITypeInfo2 among them, are refused rather than passed to the real object,
    // which would let callers go round the probe.
    if (riid == IID_IUnknown || riid == IID_ITypeInfo) {
        *object = static_cast<ITypeInfo *>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG ProbeTypeInfo::AddRef() { return ++references_; }
ULONG ProbeTypeInfo::Release() { return --references_; } // lives on the test's stack

HRESULT ProbeTypeInfo::GetTypeAttr(TYPEATTR **attributes)
{
    // A success code in typeAttrFailure turns the forced failure off. Failed calls are not
    // counted, as they leave the caller nothing to release.
    if (FAILED(typeAttrFailure)) {
        *attributes = nullptr;
        return typeAttrFailure;
    }
    HRESULT hr = real_->GetTypeAttr(attributes);
    if (SUCCEEDED(hr)) {
        ++heldTypeAttrs;
    }
    return hr;
}

HRESULT ProbeTypeInfo::GetFuncDesc(UINT index, FUNCDESC **description)
{
    // Remembered even if the call fails, because GetNames receives a member id and no index. The
    // settings for names therefore apply to the function most recently asked for here.
    lastFuncIndex_ = index;
    if ((int)index == funcDescFailureAt) {
        *description = nullptr;
        return TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT hr = real_->GetFuncDesc(index, description);
    if (SUCCEEDED(hr)) {
        ++heldFuncDescs;
    }
    return hr;
}

HRESULT ProbeTypeInfo::GetVarDesc(UINT index, VARDESC **description)
{
    // Counts calls, including failed ones, not descriptions held, so ReleaseVarDesc has no counter
    // to lower.
    ++varDescCalls;
    return real_->GetVarDesc(index, description);
}

HRESULT ProbeTypeInfo::GetNames(MEMBERID memid, BSTR *names, UINT maxNames, UINT *count)
{
    if ((int)lastFuncIndex_ == namesFailureAt) {
        *count = 0;
        return E_FAIL;
    }
    HRESULT hr = real_->GetNames(memid, names, maxNames, count);
    if (SUCCEEDED(hr) && *count > 0 && (int)lastFuncIndex_ == renameAt) {
        // Only the member's own name is replaced; parameter names follow it in the array and stay.
        // The old string is freed and the new one is a BSTR too, so the caller frees it as usual.
        SysFreeString(names[0]);
        names[0] = SysAllocString(rename.c_str());
    }
    return hr;
}

HRESULT ProbeTypeInfo::GetIDsOfNames(LPOLESTR *names, UINT count, MEMBERID *ids)
{
    // Only the first name is compared, and an empty setting turns the failure off. The count is
    // checked before names[0] is read.
    if (count > 0 && !idsFailureFor.empty() && idsFailureFor == names[0]) {
        return DISP_E_UNKNOWNNAME;
    }
    return real_->GetIDsOfNames(names, count, ids);
}

void ProbeTypeInfo::ReleaseTypeAttr(TYPEATTR *attributes)
{
    // A matched get and release bring the counter back to where it was.
    --heldTypeAttrs;
    real_->ReleaseTypeAttr(attributes);
}

void ProbeTypeInfo::ReleaseFuncDesc(FUNCDESC *description)
{
    --heldFuncDescs;
    real_->ReleaseFuncDesc(description);
}

HRESULT ProbeTypeInfo::GetTypeComp(ITypeComp **comp) { return real_->GetTypeComp(comp); }
HRESULT ProbeTypeInfo::GetRefTypeOfImplType(UINT index, HREFTYPE *reference)
{
    return real_->GetRefTypeOfImplType(index, reference);
}
HRESULT ProbeTypeInfo::GetImplTypeFlags(UINT index, INT *flags) { return real_->GetImplTypeFlags(index, flags); }
HRESULT ProbeTypeInfo::Invoke(PVOID instance, MEMBERID memid, WORD flags, DISPPARAMS *params, VARIANT *result,
                              EXCEPINFO *exception, UINT *argError)
{
    return real_->Invoke(instance, memid, flags, params, result, exception, argError);
}
HRESULT ProbeTypeInfo::GetDocumentation(MEMBERID memid, BSTR *name, BSTR *doc, DWORD *context, BSTR *helpFile)
{
    return real_->GetDocumentation(memid, name, doc, context, helpFile);
}
HRESULT ProbeTypeInfo::GetDllEntry(MEMBERID memid, INVOKEKIND kind, BSTR *dll, BSTR *name, WORD *ordinal)
{
    return real_->GetDllEntry(memid, kind, dll, name, ordinal);
}
HRESULT ProbeTypeInfo::GetRefTypeInfo(HREFTYPE reference, ITypeInfo **info)
{
    // Hands out the real type info, so calls made on it are neither counted nor altered by this
    // probe.
    return real_->GetRefTypeInfo(reference, info);
}
HRESULT ProbeTypeInfo::AddressOfMember(MEMBERID memid, INVOKEKIND kind, PVOID *address)
{
    return real_->AddressOfMember(memid, kind, address);
}
HRESULT ProbeTypeInfo::CreateInstance(IUnknown *outer, REFIID riid, PVOID *object)
{
    return real_->CreateInstance(outer, riid, object);
}
HRESULT ProbeTypeInfo::GetMops(MEMBERID memid, BSTR *mops) { return real_->GetMops(memid, mops); }
HRESULT ProbeTypeInfo::GetContainingTypeLib(ITypeLib **lib, UINT *index)
{
    return real_->GetContainingTypeLib(lib, index);
}
void ProbeTypeInfo::ReleaseVarDesc(VARDESC *description) { real_->ReleaseVarDesc(description); }
