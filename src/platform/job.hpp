#pragma once
// The job and its processes, in one place. The driver leads the job: it runs the job's steps one
// at a time and stays in the process group its starter gave it, so that the shell keeps its job
// control.
//   Whose processes: the job's are the programs the driver starts and everything that descends
//     from them. The children the driver already has when it begins are not: a shell that ends in
//     `exec Qorix ...` hands over its other children (a process substitution's writer, a
//     background job of the script). They are never signalled and never waited for; when they
//     end they are reaped, which harms no one.
//   Who ends them: every program started asks for SIGKILL at its starter's death (start_program).
//     The driver is a child subreaper, so what a step leaves behind falls to it; when the step's
//     program has ended, the driver kills every child of the job it still has and reaps them
//     before it goes on, so that nothing of one step outlives it.
//   A stop (a signal that would end the driver): the step's own program gets SIGTERM at once
//     (it is not reaped yet, so its number is safe), and so does every other child of the job;
//     SIGKILL follows after a grace period. The other children are read from /proc, and only when
//     /proc is this process's own: numbers read from another namespace's /proc may name anyone.
//     Without it the parent-death signals and the reaping do the rest.
//   The driver's own waits (a step, a pause, a pipe's text, the prompt, the copy of a log) end at
//     once at a stop, through one wait that cannot lose a wake-up (HeldJobSignals); the stop
//     action then ends the job.
//   The folder: one job at a time per working folder, by a lock on a file of its own there that
//     needs no permission to list the folder; it goes when the job ends.
#include <csignal>

#include "platform/process.hpp"

namespace qorix::platform {

// At the leader's first instruction: the signals it waits for (SIGCHLD and the stop signals) are
// let through whatever mask it inherited; every signal whose default action would end it and that
// can be caught (SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2) is recorded
// (stop_signal) instead, also where the default action would do nothing (process 1 of a
// container); a signal it inherited as ignored (nohup) stays ignored. The children it has now are
// noted as not the job's; from now on what its programs leave falls to it.
void lead_job();
// The first stop signal recorded since lead_job, 0 when none.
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

// Waits for a step of the job started as `step`, while the job's signals are held; returns how
// its program ended once nothing of the job but handed-over processes is left among the leader's
// children. A stop ends the step (see above).
ProgramEnd wait_for_step(pid_t step, const HeldJobSignals& held);

// Claims the working folder for the leader's whole life: false when another job holds it. Where
// the file system keeps no locks the claim is taken as made. The claim is not handed to the
// programs it starts; it is given up (its file removed) when the program ends (end_by_signal,
// end_program, exit).
bool claim_working_folder();
void release_working_folder();

}  // namespace qorix::platform
