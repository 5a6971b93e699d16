// The host's side of out-of-process module calls: the module hosts of a
// session, one per architecture, started on first need and kept for the
// session, and the modules they serve.  A call made here keeps the
// contract of tek::call: argument copies, max(nlhs, 1) slots, printing,
// warnings and workspace writes reported to the sink as the call runs,
// the module's error as the call's.  A module host that dies during a
// call (a fault, a kill, a time limit, Ctrl-C) fails just that call; the
// next call starts a fresh one.  Big numeric results are not copied across:
// they arrive as arrays over views of the module host's own sections
// (borrowed_blocks.h, section_blocks.h), which outlive the module host.
#ifndef TARVEK_MODHOST_MODULE_HOST_H
#define TARVEK_MODHOST_MODULE_HOST_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/tek/tekhost.h"

namespace modhost {

enum class Arch { I386, X86_64 };

Arch ownArch();
Arch otherArch();
// ".tekw32" or ".tekw64".
const char *moduleSuffix(Arch arch);
// "32-bit" or "64-bit".
const char *archName(Arch arch);
// The folder of that architecture's host program, with its modules
// (each architecture's build sits in ARCH/bin beside the other's);
// "" when there is none.
std::string programFolder(Arch arch);

class ModuleHost;

// The module hosts of one session.  Ending it ends them.
class ModuleHosts {
public:
    ModuleHosts();
    ~ModuleHosts();
    ModuleHosts(const ModuleHosts &) = delete;
    ModuleHosts &operator=(const ModuleHosts &) = delete;

    // The running module host of that architecture, started when there is
    // none; null with the reason when it cannot start.
    ModuleHost *host(Arch arch, std::string &error);
    // The process id of that architecture's module host, 0 when none runs.
    unsigned long processId(Arch arch) const;
    // Live array and block counts inside that module host, and how many
    // of its sections the host maps (lentSections may be null); false when
    // none runs.
    bool liveCounts(Arch arch, uint64_t &arrays, uint64_t &blocks, uint64_t *lentSections = nullptr);
    // Ends that module host after a call it did not survive.
    void discard(Arch arch);
    // Counts the module hosts started so far, to tell a restarted one.
    uint64_t starts() const { return starts_; }

private:
    std::unique_ptr<ModuleHost> hosts_[2];
    uint64_t starts_ = 0;
};

// A module loaded in a module host, unloaded there when this goes.
class RemoteModule {
public:
    // Loads the file in the module host of `arch`; check loaded() and error().
    RemoteModule(ModuleHosts &hosts, Arch arch, std::string path);
    ~RemoteModule();
    RemoteModule(const RemoteModule &) = delete;
    RemoteModule &operator=(const RemoteModule &) = delete;

    bool loaded() const { return id_ != 0; }
    const std::string &error() const { return error_; }
    const std::string &path() const { return path_; }
    Arch arch() const { return arch_; }

    // As tek::call; a limit in seconds (0: none) ends a call that runs past it.
    void call(const std::string &name, int nlhs, const std::vector<const tvArray_tag *> &args,
              tek::CallSink &sink, tek::CallResult &result, double limitSeconds = 0);

private:
    bool load(std::string &error);

    ModuleHosts &hosts_;
    Arch arch_;
    std::string path_;
    std::string error_;
    uint32_t id_ = 0;
    uint64_t hostStart_ = 0;  // which start of the module host it is loaded in
};

}  // namespace modhost

#endif
