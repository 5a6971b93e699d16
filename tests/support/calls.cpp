// Calling a module through the host's call path and recording what it reports.
#include <windows.h>

#include <algorithm>
#include <cctype>

#include <gtest/gtest.h>

#include "modcall.h"
#include "runtime/modhost/module_host.h"

namespace ts {
namespace {

std::string programFolder()
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string p(path, length);
    return p.substr(0, p.find_last_of("\\/") + 1);
}

// The runs that call every module through the i386 module host.
bool throughModuleHost()
{
    static const bool set = GetEnvironmentVariableA("TARVEK_TEST_THROUGH_MODULE_HOST", nullptr, 0) > 0;
    return set;
}

const char *moduleSuffix() { return sizeof(void *) == 8 && !throughModuleHost() ? ".tekw64" : ".tekw32"; }

std::string moduleFolder()
{
    return throughModuleHost() ? modhost::programFolder(modhost::Arch::I386) : programFolder();
}

// One module host for the whole test program, as for a session; after each
// call it holds no array and no block it held not before.
tek::CallResult callThroughModuleHost(const std::string &name, const std::string &functionName, int nlhs,
                                      const std::vector<const tvArray_tag *> &args, RecordingSink &sink)
{
    static modhost::ModuleHosts hosts;
    tek::CallResult r;
    modhost::RemoteModule module(hosts, modhost::Arch::I386, modulePath(name));
    if (!module.loaded()) {
        r.failed = true;
        r.error = module.error();
        return r;
    }
    uint64_t arrays = 0, blocks = 0, arraysAfter = 0, blocksAfter = 0;
    EXPECT_TRUE(hosts.liveCounts(modhost::Arch::I386, arrays, blocks));
    module.call(functionName, nlhs, args, sink, r);
    EXPECT_TRUE(hosts.liveCounts(modhost::Arch::I386, arraysAfter, blocksAfter));
    EXPECT_EQ(arraysAfter, arrays) << "arrays left in the module host by " << functionName;
    EXPECT_EQ(blocksAfter, blocks) << "blocks left in the module host by " << functionName;
    return r;
}

void destroyAll(const std::vector<tvArray> &arrays)
{
    for (tvArray a : arrays)
        tvDestroyArray(a);
}

Outcome outcome(tek::CallResult &r, RecordingSink &sink)
{
    Outcome out;
    out.failed = r.failed;
    out.error = std::move(r.error);
    for (tvArray a : r.results)
        out.results.emplace_back(a);
    out.events = std::move(sink.events);
    out.variables = std::move(sink.variables);
    return out;
}

} // namespace

bool isVariableName(std::string_view name)
{
    if (name.empty() || name.size() > 63 || !std::isalpha(static_cast<unsigned char>(name[0])))
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

void RecordingSink::print(std::string_view text) { events.push_back({Event::Print, std::string(text)}); }

void RecordingSink::warn(std::string_view message)
{
    events.push_back({Event::Warning, std::string(message)});
}

bool RecordingSink::putVariable(std::string_view workspace, std::string_view name, const tvArray_tag *value)
{
    if (refusePuts_ || workspace != "base" || !isVariableName(name))
        return false;
    tvArray copy = tvDuplicateArray(value);
    if (!copy)
        return false;
    tvScopeForget(copy);
    std::erase_if(variables, [&](const auto &v) { return v.first == name; });
    variables.emplace_back(std::string(name), Owned(copy));
    events.push_back({Event::Put, std::string(name)});
    return true;
}

const tvArray_tag *Outcome::result(size_t i) const { return i < results.size() ? results[i].get() : nullptr; }

std::string Outcome::printed() const
{
    std::string all;
    for (const Event &e : events)
        if (e.kind == Event::Print)
            all += e.text;
    return all;
}

std::vector<std::string> Outcome::warnings() const
{
    std::vector<std::string> all;
    for (const Event &e : events)
        if (e.kind == Event::Warning)
            all.push_back(e.text);
    return all;
}

const tvArray_tag *Outcome::variable(const std::string &name) const
{
    for (const auto &v : variables)
        if (v.first == name)
            return v.second.get();
    return nullptr;
}

bool callsI386Modules() { return sizeof(void *) == 4 || throughModuleHost(); }

std::string modulePath(const std::string &name) { return moduleFolder() + name + moduleSuffix(); }

Outcome callLoaded(tek::Module &module, const std::string &functionName, int nlhs,
                   const std::vector<tvArray> &args, const CallOptions &options)
{
    RecordingSink sink(options.refusePuts);
    std::vector<const tvArray_tag *> in(args.begin(), args.end());
    tek::CallResult r = tek::call(module, functionName, nlhs, in, sink);
    destroyAll(args);
    return outcome(r, sink);
}

Outcome callModule(const std::string &name, int nlhs, const std::vector<tvArray> &args,
                   const CallOptions &options)
{
    if (throughModuleHost()) {
        RecordingSink sink(options.refusePuts);
        std::vector<const tvArray_tag *> in(args.begin(), args.end());
        tek::CallResult r = callThroughModuleHost(name, options.functionName.empty() ? name : options.functionName,
                                                  nlhs, in, sink);
        destroyAll(args);
        return outcome(r, sink);
    }
    tek::Module module(modulePath(name));
    return callLoaded(module, options.functionName.empty() ? name : options.functionName, nlhs, args,
                      options);
}

} // namespace ts
