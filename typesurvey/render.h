/*
** render.h - one member as a one-line signature in one of four syntaxes.
**
** Every renderer follows one size protocol so that a caller can keep a
** single buffer for a whole query: -1 for missing arguments, -2 with the
** size needed written back when the buffer is absent or too small (nothing
** is written then), otherwise the length of the text written.  A result of
** 0 means the member could not be rendered at all and the buffer holds no
** text; the caller leaves that signature empty.
*/
#ifndef TYPESURVEY_RENDER_H
#define TYPESURVEY_RENDER_H

#include <stdint.h>

#include "records.h"

enum SignatureStyle {
    SIGNATURE_IDL = 0,
    SIGNATURE_T = 1,
    SIGNATURE_C = 2,
    SIGNATURE_VB = 3
};

#define RENDER_MISSING_ARGUMENT (-1)
#define RENDER_NEEDS_ROOM (-2)

/* The size used for every type and attribute scratch text. */
#define RENDER_SCRATCH_SIZE 32

int64_t renderSignature(const MemberInfo *member, int style, char *buffer, uint64_t *size);
int64_t renderIdl(const MemberInfo *member, char *buffer, uint64_t *size);
int64_t renderT(const MemberInfo *member, char *buffer, uint64_t *size);
int64_t renderC(const MemberInfo *member, char *buffer, uint64_t *size);
int64_t renderVb(const MemberInfo *member, char *buffer, uint64_t *size);

/* Text routines: 0 on success, -1 missing output or size, -2 with the size needed. */
int32_t cTypeName(uint16_t type, int32_t pointerDepth, char *out, uint64_t *size);
int32_t vbTypeName(uint16_t type, char *out, uint64_t *size);
int32_t paramFlagsText(uint16_t flags, char *out, int32_t *size);

#endif
