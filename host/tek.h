/*
** tek.h - the extension host library and the module entry point.
**
** A module exports one function, tekFunction.  The host calls it with the
** number of results asked for, the result slots (max(nlhs, 1) of them),
** the number of arguments and the read-only argument handles.
*/
#ifndef TARVEK_HOST_TEK_H
#define TARVEK_HOST_TEK_H

#include "tv.h"

#ifdef TEK_BUILDING_LIBRARY
#define TEK_API __declspec(dllexport)
#else
#define TEK_API __declspec(dllimport)
#endif

extern "C" {

/* Ends the current call with the message as its error; never returns. */
TEK_API __attribute__((noreturn)) void tekErrMsgTxt(const char *message);
/* Issues the message as a warning and returns. */
TEK_API void tekWarnMsgTxt(const char *message);
/* printf to the host's command window. */
TEK_API __attribute__((format(ms_printf, 1, 2))) int tekPrintf(const char *format, ...);
/* The name under which the host called the module. */
TEK_API const char *tekFunctionName(void);
/* Stores a copy of the array in the workspace: 0 on success, 1 on failure. */
TEK_API int tekPutVariable(const char *workspace, const char *name, const tvArray_tag *value);

} /* extern "C" */

/* The entry point every module defines and exports. */
#define TEK_ENTRY extern "C" __declspec(dllexport)
TEK_ENTRY void tekFunction(int nlhs, tvArray plhs[], int nrhs, const tvArray prhs[]);

#endif
