// A fault that nothing handles (a stack overflow, an access violation,
// in the host or in a module) ends the program at once with one line on
// standard error and kFatalFaultStatus, so that a batch run that dies
// this way can never look like one that succeeded.  So does, on i386, a
// C++ exception that escapes a module, named in that line.
#ifndef TARVEK_APP_FATAL_FAULTS_H
#define TARVEK_APP_FATAL_FAULTS_H

constexpr int kFatalFaultStatus = 3;

// Told what happened ("access violation at 0x..."), before the line on
// standard error, by a process whose starter wants to know.  It runs on
// the faulting thread with little stack: no allocation.
using FaultWitness = void (*)(const char *text, unsigned long size);

// For the whole process; call it first thing in main.
void reportFatalFaults(FaultWitness witness = nullptr);

#endif
