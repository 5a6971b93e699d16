/*
** recread - copies a struct array of friends (fields name and phone) into
** a heap table of plain records, prints every record and releases the
** table again.
*/
#include "../host/tek.h"
#include "../host/tv.h"

struct FriendRecord {
    char *name;
    double phone;
};

/* Lives from the allocation to the release within one call. */
static FriendRecord *friendTable;

/* A phone holds a real first value only in a full, nonempty double array. */
static bool isReadablePhone(const tvArray_tag *phone)
{
    return phone && tvIsDouble(phone) && !tvIsSparse(phone) && tvGetNumberOfElements(phone) > 0;
}

static bool isText(const tvArray_tag *name)
{
    return name && tvGetClassID(name) == tvCHAR_CLASS;
}

/* Refuses, before anything is read, an argument that has no sound reading. */
static void checkFriendArray(const tvArray_tag *friends, int count)
{
    if (tvGetClassID(friends) != tvSTRUCT_CLASS)
        tekErrMsgTxt("Input must be a struct array.");
    if (tvGetFieldNumber(friends, "name") < 0 || tvGetFieldNumber(friends, "phone") < 0)
        tekErrMsgTxt("Input must have the fields name and phone.");
    for (int i = 0; i < count; ++i) {
        if (!isText(tvGetField(friends, i, "name")))
            tekErrMsgTxt("Every name must be a character array.");
        if (!isReadablePhone(tvGetField(friends, i, "phone")))
            tekErrMsgTxt("Every phone must be a nonempty full double array.");
    }
}

static void releaseFriendTable(int count)
{
    for (int i = 0; i < count; ++i)
        tvFree(friendTable[i].name);
    tvFree(friendTable);
    friendTable = nullptr;
}

/* Fills record i; false when its name buffer cannot be had. */
static bool readFriend(const tvArray_tag *friends, int i)
{
    const tvArray_tag *phone = tvGetField(friends, i, "phone");
    friendTable[i].phone = tvGetPr(phone)[0];
    const tvArray_tag *name = tvGetField(friends, i, "name");
    /* Two bytes per character and the terminator. */
    int length = 2 * (int)(tvGetN(name) * tvGetM(name)) + 1;
    friendTable[i].name = (char *)tvCalloc(length, 1);
    if (!friendTable[i].name)
        return false;
    if (tvGetString(name, friendTable[i].name, length) != 0)
        tekWarnMsgTxt("Not enough space. String is truncated.");
    return true;
}

static void printFriends(int count)
{
    for (int i = 0; i < count; ++i) {
        tekPrintf("friend[%d].name = %s\n", i, friendTable[i].name);
        tekPrintf("friend[%d].phone = %f\n", i, friendTable[i].phone);
    }
}

TEK_ENTRY void tekFunction(int nlhs, tvArray[], int nrhs, const tvArray prhs[])
{
    if (nrhs < 1)
        tekErrMsgTxt("One input argument required.");
    if (nlhs >= 1)
        tekErrMsgTxt("No output argument required.");
    const tvArray friends = prhs[0];
    int count = (int)tvGetNumberOfElements(friends);
    checkFriendArray(friends, count);

    friendTable = (FriendRecord *)tvCalloc(count > 0 ? count : 1, sizeof(FriendRecord));
    if (!friendTable)
        tekErrMsgTxt("Out of memory.");
    for (int i = 0; i < count; ++i) {
        if (!readFriend(friends, i)) {
            releaseFriendTable(i);
            tekErrMsgTxt("Out of memory.");
        }
    }
    printFriends(count);
    releaseFriendTable(count);
}
