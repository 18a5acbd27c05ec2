// The process asks its kernel to confine it for the rest of its life, once
// everything a run reads is open or loaded: from then on, even a run that an
// image has taken over can change files only beneath the target folder, and
// can start no program and open no connection.
//
// Best effort: what the kernel does not offer is left out and the run goes
// on without it. Every host provides its own implementation.
#ifndef DIMCUT_HOST_CONFINEMENT_H_
#define DIMCUT_HOST_CONFINEMENT_H_

namespace dimcut {

// What a confinement took hold of; all false where nothing did.
struct Confinement {
  // Linux Landlock: files beneath the folder may be created, written,
  // truncated, renamed and removed, and folders made there; nothing else
  // anywhere may be opened, run or changed. `landlockAbi` is the version
  // the kernel offers (0: none).
  bool files = false;
  int landlockAbi = 0;
  // Landlock: no TCP port may be bound or connected to.
  bool network = false;
  // Landlock: no signal reaches a process outside the confinement, and no
  // abstract UNIX socket outside it can be connected to.
  bool scopes = false;
  // A system call filter refuses, with an error, program execution, new
  // processes, sockets, tracing and the administration of the system.
  bool syscalls = false;
  // Windows: the process may create no child process.
  bool childProcesses = false;
};

// True when this build confines itself at all (it can be built without).
bool confinementBuiltIn();

// Confines the process to `folder` (a path, "." for the working
// directory), for good. Call it once, in the process that runs the tool,
// after the image, the target folder, the converters, the locale and the
// time zone are open or loaded: whatever is opened lazily after it may be
// refused. Threads started later inherit it.
Confinement confineProcess(const char* folder);

}  // namespace dimcut

#endif  // DIMCUT_HOST_CONFINEMENT_H_
