// Runs the command line that follows its own name in a job object and waits
// until that program and every program it started have ended, so that a test
// sees everything the launcher's shell started. Exits with the program's own
// status, or 255 when it could not be run.
#include <windows.h>

#include <cstring>

#include "command_line.h"

namespace {

void inherit(DWORD which) {
  SetHandleInformation(GetStdHandle(which), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
}

}  // namespace

int main() {
  constexpr int kNotRun = 255;
  HANDLE job = CreateJobObjectA(nullptr, nullptr);
  HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
  JOBOBJECT_ASSOCIATE_COMPLETION_PORT link = {job, port};
  if (job == nullptr || port == nullptr ||
      !SetInformationJobObject(job, JobObjectAssociateCompletionPortInformation, &link,
                               sizeof link)) {
    return kNotRun;
  }

  inherit(STD_INPUT_HANDLE);
  inherit(STD_OUTPUT_HANDLE);
  inherit(STD_ERROR_HANDLE);
  STARTUPINFOA startup;
  std::memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process;
  // Suspended until it is in the job, so that nothing it starts escapes.
  if (!CreateProcessA(nullptr, rest_of_command_line(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                      nullptr, nullptr, &startup, &process)) {
    return kNotRun;
  }
  if (!AssignProcessToJobObject(job, process.hProcess)) {
    TerminateProcess(process.hProcess, kNotRun);
    return kNotRun;
  }
  ResumeThread(process.hThread);

  DWORD message = 0;
  ULONG_PTR key = 0;
  LPOVERLAPPED overlapped = nullptr;
  while (GetQueuedCompletionStatus(port, &message, &key, &overlapped, INFINITE) &&
         message != JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO) {
  }
  DWORD status = kNotRun;
  WaitForSingleObject(process.hProcess, INFINITE);
  GetExitCodeProcess(process.hProcess, &status);
  return static_cast<int>(status);
}
