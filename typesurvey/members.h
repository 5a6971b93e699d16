/*
** members.h - the methods and properties of one interface description.
**
** Each builder first releases whatever list its slot holds, then appends
** one record per member in function order.  The result is the status of
** the last step of the walk (reading the description, a function, its
** names, its dispatch identifier, or allocating a record); a walk that
** ends on a failure, or makes no record, leaves the slot empty.  A failed
** allocation ends the walk at once with E_OUTOFMEMORY.
*/
#ifndef TYPESURVEY_MEMBERS_H
#define TYPESURVEY_MEMBERS_H

#include <windows.h>
#include <oaidl.h>

#include "records.h"

/*
** Plain methods (INVOKE_FUNC), leaving out the seven methods that every
** dispatch interface inherits.
*/
HRESULT readMethods(ITypeInfo *typeInfo, MemberInfo **slot);

/*
** One PropertyName per accessor name (except "QXFlags"), holding the
** first get and the first put or put-by-reference accessor in function
** order.
*/
HRESULT readProperties(ITypeInfo *typeInfo, PropertyName **slot);

#endif
