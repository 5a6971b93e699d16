// Starting a copy of the host program joined to its starter by a channel:
// two anonymous pipes and an unnamed section that only the child
// inherits, their handle values passed on its command line.  Nothing
// listens on a name, so no other process can reach the child.
#ifndef TARVEK_WIRE_CHILD_PROCESS_H
#define TARVEK_WIRE_CHILD_PROCESS_H

#include <memory>
#include <string>
#include <vector>

#include "channel.h"
#include "unique_handle.h"

namespace wire {

// The switch before the inherited handle values.
constexpr const wchar_t *kChannelSwitch = L"--channel";

struct ChildProcess {
    UniqueHandle process;
    DWORD id = 0;
    std::unique_ptr<Channel> channel;  // null when the child could not be started
};

// Starts `program` as `program MODE --channel R,W,S[,X...]`, where R, W
// and S are the child's pipe ends and section and X the values of
// `alsoInherited` (handles the caller made inheritable for this).  The
// child's standard handles lead nowhere: what it has to say travels on
// the channel.
ChildProcess startChild(const std::wstring &program, const std::wstring &mode,
                        const std::vector<HANDLE> &alsoInherited = {});

// Reads "--channel V,V,..." from this process's command line: count
// handle values, made uninheritable so that whatever this process starts
// in turn cannot keep the starter's pipes open.  False when absent.
bool channelHandles(HANDLE *handles, int count);

// The folder of the executable that holds this code, with a trailing slash.
std::wstring ownFolder();

}  // namespace wire

#endif
