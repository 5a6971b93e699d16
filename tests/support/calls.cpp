// Calling a module through the host's call path and recording what it reports.
#include <windows.h>

#include <algorithm>
#include <cctype>

#include <gtest/gtest.h>

#include "modcall.h"
#include "runtime/modhost/module_host.h"

namespace ts {
namespace {

// The runs that call the other architecture's modules through its module host.
bool throughModuleHost()
{
    // With no buffer the function returns the size it would need, terminator included, so a
    // variable set to an empty value still counts as set. The answer is kept from the first call,
    // so later changes to the environment have no effect.
    static const bool set = GetEnvironmentVariableA("TARVEK_TEST_THROUGH_MODULE_HOST", nullptr, 0) > 0;
    return set;
}

// The architecture of the modules called.
modhost::Arch servedArch() { return throughModuleHost() ? modhost::otherArch() : modhost::ownArch(); }

std::string moduleFolder() { return modhost::programFolder(servedArch()); }

// One module host for the whole test program, as for a session.
modhost::ModuleHosts &moduleHosts()
{
    // Created at the first remote call and kept until the program ends, so calls share it and the
    // counts taken around one call can be compared.
    static modhost::ModuleHosts hosts;
    return hosts;
}

// After each call the module host holds no array and no block it held not before.
tek::CallResult callRemote(modhost::RemoteModule &module, const std::string &functionName, int nlhs,
                           const std::vector<const tvArray_tag *> &args, RecordingSink &sink)
{
    tek::CallResult r;
    // A module that did not load is reported as a failed call with the load error, so tests see it
    // in the Outcome like a refusal.
    if (!module.loaded()) {
        r.failed = true;
        r.error = module.error();
        return r;
    }
    modhost::ModuleHosts &hosts = moduleHosts();
    uint64_t arrays = 0, blocks = 0, arraysAfter = 0, blocksAfter = 0;
    // The counts are taken for the module's own architecture just before and after the call. The
    // comparison is of the two counts and not with zero, so whatever the host held earlier does
    // not disturb it.
    EXPECT_TRUE(hosts.liveCounts(module.arch(), arrays, blocks));
    module.call(functionName, nlhs, args, sink, r);
    EXPECT_TRUE(hosts.liveCounts(module.arch(), arraysAfter, blocksAfter));
    EXPECT_EQ(arraysAfter, arrays) << "arrays left in the module host by " << functionName;
    EXPECT_EQ(blocksAfter, blocks) << "blocks left in the module host by " << functionName;
    return r;
}

void destroyAll(const std::vector<tvArray> &arrays)
{
    for (tvArray a : arrays)
        tvDestroyArray(a);
}

// Uses up both arguments: the result arrays become owned by the Outcome, and the error text,
// events and variables are moved out.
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
    // A name has 1 to 63 characters and starts with a letter, so x_1 passes while _x and 1x do
    // not. The casts are needed because isalpha and isalnum are undefined for negative char
    // values.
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
    // A refused put returns false and leaves no event and no variable behind.
    if (refusePuts_ || workspace != "base" || !isVariableName(name))
        return false;
    // A duplicate is stored because the variables move on into the Outcome and are read after the
    // call has returned.
    tvArray copy = tvDuplicateArray(value);
    if (!copy)
        return false;
    tvScopeForget(copy);
    // A second put under the same name replaces the value, so variables has one entry per name,
    // while events keeps both puts in order.
    std::erase_if(variables, [&](const auto &v) { return v.first == name; });
    variables.emplace_back(std::string(name), Owned(copy));
    events.push_back({Event::Put, std::string(name)});
    return true;
}

// An index past the last result gives null, as after a failed call that returned nothing.
const tvArray_tag *Outcome::result(size_t i) const { return i < results.size() ? results[i].get() : nullptr; }

std::string Outcome::printed() const
{
    std::string all;
    // Printed pieces are joined in the order they came, with nothing between them; warnings and
    // puts are passed over.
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

bool callsI386Modules() { return servedArch() == modhost::Arch::I386; }

// No separator is added between folder and name, so the folder has to end with one.
std::string modulePath(const std::string &name) { return moduleFolder() + name + modhost::moduleSuffix(servedArch()); }

Outcome callLoaded(tek::Module &module, const std::string &functionName, int nlhs,
                   const std::vector<tvArray> &args, const CallOptions &options)
{
    RecordingSink sink(options.refusePuts);
    std::vector<const tvArray_tag *> in(args.begin(), args.end());
    tek::CallResult r = tek::call(module, functionName, nlhs, in, sink);
    // The arguments are destroyed whether the call succeeded or failed, so a test must not reuse
    // or free an array it has passed.
    destroyAll(args);
    return outcome(r, sink);
}

Outcome callModule(const std::string &name, int nlhs, const std::vector<tvArray> &args,
                   const CallOptions &options)
{
    // The module object lives for this one call; a test that needs several calls on the same
    // object makes its own ServedModule.
    ServedModule module(name);
    // Without a functionName option the function is called by the module's own name.
    return module.call(options.functionName.empty() ? name : options.functionName, nlhs, args, options);
}

ServedModule::ServedModule(const std::string &name)
{
    // Exactly one of the two pointers is set here, and the other methods choose their path by
    // testing which.
    if (throughModuleHost())
        remote_ = std::make_unique<modhost::RemoteModule>(moduleHosts(), servedArch(), modulePath(name));
    else
        local_ = std::make_unique<tek::Module>(modulePath(name));
}

ServedModule::~ServedModule() = default;

bool ServedModule::loaded() const { return remote_ ? remote_->loaded() : local_->loaded(); }

const std::string &ServedModule::error() const { return remote_ ? remote_->error() : local_->error(); }

Outcome ServedModule::call(const std::string &functionName, int nlhs, const std::vector<tvArray> &args,
                           const CallOptions &options)
{
    if (local_)
        return callLoaded(*local_, functionName, nlhs, args, options);
    RecordingSink sink(options.refusePuts);
    std::vector<const tvArray_tag *> in(args.begin(), args.end());
    // The remote path keeps the contract of callLoaded: the arguments are destroyed after the
    // call, and the sink's records end up in the Outcome.
    tek::CallResult r = callRemote(*remote_, functionName, nlhs, in, sink);
    destroyAll(args);
    return outcome(r, sink);
}

} // namespace ts
