/*
** recmake - returns a 1x3 struct array of sample friends with the fields
** name and phone, the form that recread reads.
*/
#include "../host/tek.h"
#include "../host/tv.h"

struct FriendRecord {
    const char *name;
    double phone;
};

/*
** The names are Big5 (code page 950) bytes, two per character, handed to
** the host unchanged:
**   b3af a46a a9fa  = 陳大明 (Chen Daming)
**   aa4c acfc acc2  = 林美玲 (Lin Meiling)
**   a4fd a7d3 b16a  = 王志強 (Wang Zhiqiang)
*/
static const FriendRecord sampleFriends[] = {
    {"\xb3\xaf\xa4\x6a\xa9\xfa", 3486},
    {"\xaa\x4c\xac\xfc\xac\xc2", 3712},
    {"\xa4\xfd\xa7\xd3\xb1\x6a", 2248},
};
enum { FRIEND_COUNT = sizeof sampleFriends / sizeof sampleFriends[0] };

TEK_ENTRY void tekFunction(int nlhs, tvArray plhs[], int nrhs, const tvArray[])
{
    if (nrhs > 0)
        tekErrMsgTxt("No input argument required.");
    if (nlhs > 1)
        tekErrMsgTxt("Too many output arguments.");
    const char *fieldNames[] = {"name", "phone"};
#if defined(_WIN64) && defined(TV_USE_700)
    const tvSize700 dims[] = {1, FRIEND_COUNT};
#else
    const tvSize dims[] = {1, FRIEND_COUNT};
#endif
    plhs[0] = tvCreateStructArray(2, dims, 2, fieldNames);
    int nameField = tvGetFieldNumber(plhs[0], "name");
    int phoneField = tvGetFieldNumber(plhs[0], "phone");
    for (int e = 0; e < FRIEND_COUNT; ++e) {
        tvSetFieldByNumber(plhs[0], e, nameField, tvCreateString(sampleFriends[e].name));
        tvArray phone = tvCreateDoubleMatrix(1, 1, tvREAL);
        tvGetPr(phone)[0] = sampleFriends[e].phone;
        tvSetFieldByNumber(plhs[0], e, phoneField, phone);
    }
}
