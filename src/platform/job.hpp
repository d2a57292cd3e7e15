#pragma once
// The job and its processes, in one place. The driver runs the job's steps one at a time and stays
// in the process group its starter gave it, so that the shell keeps its job control.
//   Whose processes: each step runs under a keeper, a child of the driver forked for that step
//     alone and the child subreaper of it; it goes by "Qorix-keeper" in `ps`. The step's program is
//     the keeper's child, and what the step puts in the background falls to the keeper when its
//     parent ends. The driver's other children are not the job's: what a shell's `exec` handed
//     over, what those leave, and, as process 1 of a container, whatever falls to it. The driver
//     reaps them when they end and never signals them nor waits for them.
//   Who signals: only the keeper signals the step's processes, and only its own children, which it
//     alone reaps, so their numbers are safe. When the step's program has ended, the keeper kills
//     what the step left, reaps it, and exits with a report of how the step ended. It finds the
//     leftovers in /proc, and only where /proc is its own. The driver signals nothing but its
//     keeper (SIGCONT, below).
//   What ends with whom: every keeper and every program started asks for SIGKILL at its starter's
//     death, so the keeper dies with the driver and the step's program with the keeper, and each
//     program's own tools with it. What the step put in the background asked for nothing: it
//     outlives a driver or a keeper killed with SIGKILL (no keeper is left to end it), and it
//     outlives the step where /proc is not the keeper's own. A keeper that ended before its report
//     is named as such (ProgramEnd::How::kKeeperEnded), never taken for the step's own end.
//   A stop (a signal that would end the driver) is recorded from the driver's first instruction.
//     The driver passes it to the keeper through a pipe and sends the keeper SIGCONT, in case it
//     was stopped from outside; the keeper sends SIGTERM and SIGCONT to the step and its leftovers,
//     and SIGKILL after a grace period. A stop signal sent to the keeper goes on to the driver at
//     once: the driver decides. Ctrl-C, which reaches the whole group, is one stop.
//   Where a stop ends the driver: each of its own waits (a step, a pause, the prompt, the copy of a
//     log) ends at once at a stop, through one wait that cannot lose a wake-up (HeldJobSignals),
//     and act_on_stop then runs the stop action the job set (set_stop_action): the job's clean-up,
//     its line, and the end by the signal. A stop still recorded when the driver exits ends it by
//     the signal there (become_job_driver), so none is swallowed on the way out.
//   The folder: one job at a time per working folder, by a lock on the file `.qorix-lock` there,
//     readable by all, which needs no permission to list the folder; it goes when the job ends. A
//     job runs unlocked only where the file system keeps no locks.
#include <csignal>

#include "platform/process.hpp"

namespace qorix::platform {

// Before anything else of the driver runs, from its pre-initialisation array (plain system calls
// only): every signal whose default action would end it and that can be caught (SIGHUP, SIGINT,
// SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2) is recorded (stop_signal) instead, also
// where the default action would do nothing (process 1 of a container, where the kernel drops a
// signal that finds no handler); a signal it inherited as ignored (nohup) stays ignored. The
// signals it waits for (SIGCHLD and the stop signals) are let through whatever mask it inherited.
void record_stops();
// At the driver's first instruction of its own: record_stops, where it has not run yet, and from
// then on the program is the job's driver. A stop recorded when it exits (a return from main,
// std::exit) ends it by the signal instead, without a line; after that a stop signal takes its
// default action.
void become_job_driver();
// The first stop signal recorded, 0 when none.
int stop_signal();
// True in the job's driver, once become_job_driver has run.
bool is_job_driver();

// What a stop does once one of the driver's own waits has seen it: ends the program, never
// returns. Until a job sets its own, the program ends by the signal.
using StopAction = void (*)();
void set_stop_action(StopAction action);
// Runs the stop action when a stop signal has been recorded; returns when there is none.
void act_on_stop();

// While it lives, the driver's signals (the stop signals and SIGCHLD) are held back, so that a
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
// signal (a program that drives no job never has one).
bool wait_for_input(int descriptor);
// Sleeps this long; in the driver, returns early when a stop signal comes. True when it slept the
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
  kAnotherUsersLock, // the lock's file is another user's and not open to this one
  kLockNotReadable,  // the lock's file is this user's own but not readable by them
  kCannotCreate,     // the lock's file cannot be made here (see folder_claim_error)
  kNoLocks,          // the file system keeps no locks: the job runs unlocked
};
// Claims the working folder for the driver's whole life. The claim is not handed to the programs
// it starts; it is given up (its file removed) when the program ends (end_by_signal, end_program,
// exit).
FolderClaim claim_working_folder();
// The system's error behind kCannotCreate.
int folder_claim_error();
// The name of the lock's file in the working folder.
inline constexpr const char* kFolderLockName = ".qorix-lock";

}  // namespace qorix::platform
