/*
** samplecomponents.cpp - the in-process server that the sample classes
** are registered with.  It only has to be a loadable module: the samples
** exist to be inventoried, so it serves no objects.
*/
#include <windows.h>
#include <objbase.h>

STDAPI DllGetClassObject(REFCLSID, REFIID, LPVOID *object)
{
    if (object)
        *object = NULL;
    return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow(void)
{
    return S_OK;
}
