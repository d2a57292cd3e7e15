#pragma once
// The job and its processes, in one place. The driver leads the job: it runs the job's steps one
// at a time and stays in the process group its starter gave it, so that the shell keeps its job
// control.
//   Whose processes: each step runs under a keeper, a child of the driver forked for that step
//     alone and the child subreaper of it. The step's processes are exactly the keeper's
//     descendants, whatever they do to put themselves in the background. The driver's other
//     children are not the job's: what a shell's `exec` handed over, what those leave, and, as
//     process 1 of a container, whatever falls to it. The driver reaps them when they end and
//     never signals them nor waits for them.
//   Who ends them: every keeper and every program started asks for SIGKILL at its starter's death,
//     so nothing outlives a driver killed with SIGKILL. When the step's program has ended, its
//     keeper kills what the step left, reaps it, and exits with a report of how the step ended.
//     Only the keeper signals the step's processes: its own children, which it alone reaps, so
//     their numbers are safe. It finds the leftovers in /proc, and only where /proc is its own;
//     without it the parent-death signals do the rest.
//   A stop (a signal that would end the driver) is recorded from the driver's first instruction.
//     The driver passes it to the keeper through a pipe; the keeper sends SIGTERM and SIGCONT to
//     the step and its leftovers, and SIGKILL after a grace period. The keeper ignores the stop
//     signals themselves (Ctrl-C reaches the whole group): it acts only as the driver decides.
//     The driver's own waits (a step, a pause, the prompt, the copy of a log) end at once at a
//     stop, through one wait that cannot lose a wake-up (HeldJobSignals); the stop action then
//     ends the job.
//   The folder: one job at a time per working folder, by a lock on the file `.qorix-lock` there,
//     which needs no permission to list the folder; it goes when the job ends. A job runs
//     unlocked only where the file system keeps no locks.
#include <csignal>

#include "platform/process.hpp"

namespace qorix::platform {

// Before anything else of the leader runs, from its pre-initialisation array (plain system calls
// only): every signal whose default action would end it and that can be caught (SIGHUP, SIGINT,
// SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2) is recorded (stop_signal) instead, also
// where the default action would do nothing (process 1 of a container, where the kernel drops a
// signal that finds no handler); a signal it inherited as ignored (nohup) stays ignored. The
// signals it waits for (SIGCHLD and the stop signals) are let through whatever mask it inherited.
void record_stops();
// At the leader's first instruction of its own: record_stops, where it has not run yet, and from
// then on the program leads the job.
void lead_job();
// The first stop signal recorded, 0 when none.
int stop_signal();
// True in the job's leader, once lead_job has run.
bool leading_job();

// What a stop does once one of the leader's own waits has seen it: ends the program, never
// returns. Until a job sets its own, the program ends by the signal.
using StopAction = void (*)();
void set_stop_action(StopAction action);
// Runs the stop action when a stop signal has been recorded; returns when there is none.
void act_on_stop();

// While it lives, the leader's signals (the stop signals and SIGCHLD) are held back, so that a
// look at the recorded stop and the wait that follows it cannot miss one that comes in between:
// the wait lets them through only while it sleeps. When it ends, a signal that came meanwhile is
// taken at once.
class HeldJobSignals {
 public:
  HeldJobSignals();
  ~HeldJobSignals();
  HeldJobSignals(const HeldJobSignals&) = delete;
  HeldJobSignals& operator=(const HeldJobSignals&) = delete;
  // Sleeps until a held signal is handled, the descriptor (when not -1) has input or is at its
  // end, or the time (when not negative, in milliseconds) is up. A signal that came since the
  // holding began ends the sleep at once.
  void sleep(int descriptor, long long milliseconds) const;

 private:
  sigset_t original_{};
};

// Waits until the descriptor has input or is at its end; false, at once, when the job has a stop
// signal (a program that leads no job never has one).
bool wait_for_input(int descriptor);
// Sleeps this long; in a leader, returns early when a stop signal comes. True when it slept the
// whole time.
bool sleep_unless_stopped(long long milliseconds);

// Runs "X.exe [args...]" as a step of the job under a keeper of its own (see above) and returns
// how its program ended, once nothing of the step is left. A stop ends the step.
ProgramEnd start_job_step(std::string_view command_line);

// How the claim on the working folder came out.
enum class FolderClaim {
  kClaimed,          // this job holds the folder for its whole life
  kHeldByAnotherJob,
  kNameTaken,        // something that is no lock file of a job stands at the lock's name
  kCannotCreate,     // the lock's file cannot be made here (see folder_claim_error)
  kNoLocks,          // the file system keeps no locks: the job runs unlocked
};
// Claims the working folder for the leader's whole life. The claim is not handed to the programs
// it starts; it is given up (its file removed) when the program ends (end_by_signal, end_program,
// exit).
FolderClaim claim_working_folder();
// The system's error behind kCannotCreate.
int folder_claim_error();
// The name of the lock's file in the working folder.
inline constexpr const char* kFolderLockName = ".qorix-lock";

}  // namespace qorix::platform
