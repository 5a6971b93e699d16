/*
** eng.h - the engine library: a program drives one TARVEK engine in a
** process of its own through an opaque handle.  A handle engClose has
** closed, or one engOpen never gave, makes every call give its failure
** value.  Variable names follow the language's rule (a letter, then
** letters, digits and underscores, at most 63, no keyword); others are
** refused without reaching the engine.  An engine ends with the process
** that opened it, also in the middle of a command.
*/
#ifndef TARVEK_HOST_ENG_H
#define TARVEK_HOST_ENG_H

#include "tv.h"

#ifdef ENG_BUILDING_LIBRARY
#define ENG_API __declspec(dllexport)
#else
#define ENG_API __declspec(dllimport)
#endif

typedef struct engine_tag Engine;

extern "C" {

/* Starts an engine; null start command or "" for the default one. */
ENG_API Engine *engOpen(const char *startCommand);
/* Ends the engine and waits for its process: 0 on success. */
ENG_API int engClose(Engine *engine);
/* Runs the command; returns when it has run: 0 on success. */
ENG_API int engEvalString(Engine *engine, const char *command);
/* Later evaluations leave their printed text here, NUL-terminated. */
ENG_API int engOutputBuffer(Engine *engine, char *buffer, int size);
/* Stores a copy of the array under the name: 0 on success. */
ENG_API int engPutVariable(Engine *engine, const char *name, const tvArray_tag *value);
/* A new array holding a copy of the variable, or null when there is none. */
ENG_API tvArray engGetVariable(Engine *engine, const char *name);

} /* extern "C" */

#endif
