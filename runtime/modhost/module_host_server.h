// The module-host mode of the host program: it loads the modules its host
// names and runs their calls one at a time, sending back what each call
// prints, warns and puts while it runs, then its results or its error.
#ifndef TARVEK_MODHOST_MODULE_HOST_SERVER_H
#define TARVEK_MODHOST_MODULE_HOST_SERVER_H

namespace modhost {

// Returns the process exit code: 0 after a quit or when the host went,
// 2 when the command line carries no usable channel.
int runModuleHost();

// Describes a fault that ends the module host to its host, in place of
// whatever message was due.  For the fatal-fault handler: no allocation.
void reportFaultToHost(const char *text, unsigned long size);

}  // namespace modhost

#endif
