/*
** fixture_typeinfo.h - type descriptions out of the compiled fixtures, and
** a counting, fault-injecting wrapper around one.
**
** implementedType gives what a class's implemented type j resolves to
** (for a dual interface, its dispatch description), as the walk sees it.
** A ProbeTypeInfo forwards every call to the real description while it
** counts the descriptions handed out and not yet released, and can make
** chosen calls fail or rename a function, to drive the failure paths of
** the member builders.
*/
#ifndef TESTS_TYPESURVEY_FIXTURE_TYPEINFO_H
#define TESTS_TYPESURVEY_FIXTURE_TYPEINFO_H

#include <windows.h>
#include <oaidl.h>

#include <string>

/* A fixture library loaded from bin\fixtures without registering it. */
class FixtureTypeLib {
public:
    explicit FixtureTypeLib(const char *name);
    ~FixtureTypeLib();
    FixtureTypeLib(const FixtureTypeLib &) = delete;
    FixtureTypeLib &operator=(const FixtureTypeLib &) = delete;

    ITypeLib *get() const { return lib_; }
    /* The description that implemented type `index` of the class refers to (caller releases). */
    ITypeInfo *implementedType(const char *clsid, UINT index) const;
    /* The library's reference count as AddRef reports it, left unchanged. */
    ULONG references() const;

private:
    ITypeLib *lib_ = nullptr;
};

class ProbeTypeInfo : public ITypeInfo {
public:
    /* Takes over one reference to the real description. */
    explicit ProbeTypeInfo(ITypeInfo *real);
    virtual ~ProbeTypeInfo();
    ProbeTypeInfo(const ProbeTypeInfo &) = delete;
    ProbeTypeInfo &operator=(const ProbeTypeInfo &) = delete;

    /* Faults; an index of -1 means none. */
    HRESULT typeAttrFailure = S_OK;
    int funcDescFailureAt = -1;
    int namesFailureAt = -1;
    std::wstring idsFailureFor; /* GetIDsOfNames fails for this name */
    int renameAt = -1;           /* function whose first name becomes `rename` */
    std::wstring rename;

    /* Type attributes and function descriptions handed out and not released. */
    long heldTypeAttrs = 0;
    long heldFuncDescs = 0;
    long varDescCalls = 0;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR **attributes) override;
    HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp **comp) override;
    HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT index, FUNCDESC **description) override;
    HRESULT STDMETHODCALLTYPE GetVarDesc(UINT index, VARDESC **description) override;
    HRESULT STDMETHODCALLTYPE GetNames(MEMBERID memid, BSTR *names, UINT maxNames, UINT *count) override;
    HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT index, HREFTYPE *reference) override;
    HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT index, INT *flags) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR *names, UINT count, MEMBERID *ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(PVOID instance, MEMBERID memid, WORD flags, DISPPARAMS *params,
                                     VARIANT *result, EXCEPINFO *exception, UINT *argError) override;
    HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID memid, BSTR *name, BSTR *doc, DWORD *context,
                                               BSTR *helpFile) override;
    HRESULT STDMETHODCALLTYPE GetDllEntry(MEMBERID memid, INVOKEKIND kind, BSTR *dll, BSTR *name,
                                          WORD *ordinal) override;
    HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE reference, ITypeInfo **info) override;
    HRESULT STDMETHODCALLTYPE AddressOfMember(MEMBERID memid, INVOKEKIND kind, PVOID *address) override;
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID riid, PVOID *object) override;
    HRESULT STDMETHODCALLTYPE GetMops(MEMBERID memid, BSTR *mops) override;
    HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib **lib, UINT *index) override;
    void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR *attributes) override;
    void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC *description) override;
    void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC *description) override;

private:
    ITypeInfo *real_;
    ULONG references_ = 1;
    UINT lastFuncIndex_ = 0;
};

#endif
