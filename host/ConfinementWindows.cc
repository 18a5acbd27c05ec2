// Windows: the process mitigation policy that forbids child processes, the
// one mitigation that is cheap here. Files are not confined: Windows offers
// a process no way to narrow its own file access after the fact short of a
// restricted token or an AppContainer, which would need a second process.
#include "host/Confinement.h"
#include "host/WindowsSupport.h"

namespace dimcut {

namespace {

// As PROCESS_MITIGATION_CHILD_PROCESS_POLICY declares it (Windows 10, 1709).
struct ChildProcessPolicy {
  DWORD flags;  // bit 0: no child process creation
};
constexpr int kChildProcessPolicy = 13;  // ProcessChildProcessPolicy

using SetPolicyFunction = BOOL(WINAPI*)(int policy, PVOID buffer, SIZE_T length);

}  // namespace

bool confinementBuiltIn() { return true; }

Confinement confineProcess(const char*) {
  Confinement result;
  // Looked up rather than imported: Windows 7 has no such function, and
  // there the run simply goes on unconfined.
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  FARPROC found =
      kernel != nullptr ? GetProcAddress(kernel, "SetProcessMitigationPolicy") : nullptr;
  if (found == nullptr) return result;
  SetPolicyFunction setPolicy = reinterpret_cast<SetPolicyFunction>(reinterpret_cast<void*>(found));
  ChildProcessPolicy policy{1};
  result.childProcesses = setPolicy(kChildProcessPolicy, &policy, sizeof policy) != FALSE;
  return result;
}

}  // namespace dimcut
