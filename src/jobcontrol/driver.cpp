#include "jobcontrol/driver.hpp"

#include <csignal>
#include <cstring>
#include <optional>
#include <string>

#include "common/constants.hpp"
#include "common/file_words.hpp"
#include "common/fortran_format.hpp"
#include "common/parameter_file.hpp"
#include "common/status_record.hpp"
#include "jobcontrol/command_line.hpp"
#include "jobcontrol/console_text.hpp"
#include "jobcontrol/conversion.hpp"
#include "jobcontrol/fragment_definition.hpp"
#include "jobcontrol/job_end.hpp"
#include "jobcontrol/package_detection.hpp"
#include "jobcontrol/program_main.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"
#include "platform/job.hpp"
#include "platform/lifetime.hpp"
#include "platform/process.hpp"

namespace qorix::jobcontrol {
namespace {

constexpr int kFragmentFileSearchLimit = 9999;

std::string fragment_file_name(int number) { return FILENAMESUB("fragm", number) + ".log"; }

// Follows the status record through the job. Any later program may overwrite an error with its
// own normal end, so the first error seen is kept and handed to the job-end tool at the end.
class JobOutcome {
 public:
  // After a conversion anything but a clean 0 is a failure; true when the job may go on.
  bool conversion_succeeded(const StatusRecord& pending, const StepEnd& step) {
    if (step.failed) {
      program_failed(pending, step);
      conversion_failed_ = true;
      return false;
    }
    const StatusRead read = read_status_leading();
    if (read.state == StatusState::kOk && read.record.status == 0) return true;
    StatusRecord failure = pending;
    if (read.state == StatusState::kMissing) {
      out_line(" The converter left no status record (jobstat.txt); the conversion failed.");
    } else if (read.state == StatusState::kUnreadable) {
      out_line(" The status record (jobstat.txt) left by the converter cannot be read;");
      out_line(" the conversion failed.");
    } else if (read.record.status > 0) {
      failure = read_full_record().value_or(read.record);
    } else {
      out_line(" The converter ended with status " + std::to_string(read.record.status) +
               "; the conversion failed.");
    }
    keep(failure);
    conversion_failed_ = true;
    return false;
  }

  // After an analysis program: a failed start or end, or an error record it left, is kept unless
  // an earlier error was. An analysis program stopped by a program it started names that one in
  // its record 2, which is kept with it.
  void check_after_analysis(const StatusRecord& job, const StepEnd& step) {
    if (step.failed) return program_failed(job, step);
    const StatusRead read = read_status_record();
    if (read.state != StatusState::kOk || read.record.status <= 0 || first_error_) return;
    keep(read.record);
    failure_text_ = read.file_name;
  }

  bool failed() const { return first_error_.has_value(); }
  // Only a failed conversion overrides NOCLEANUP: the job-end tool then removes what it left.
  bool conversion_failed() const { return conversion_failed_; }

  // Puts the first error back into the status record if a later program replaced it.
  void hand_to_job_end() const {
    if (!first_error_) return;
    const StatusRead now = read_status_record();
    if (now.state == StatusState::kOk && now.record.status == first_error_->status &&
        now.file_name == failure_text_)
      return;
    try {
      if (failure_text_)
        write_status_record(*first_error_, *failure_text_);
      else
        write_status_record(*first_error_);
    } catch (const QorixError& error) {
      out_line(std::string(" ") + error.what());
    }
  }

 private:
  static std::optional<StatusRecord> read_full_record() {
    const StatusRead read = read_status_record();
    if (read.state == StatusState::kOk) return read.record;
    return std::nullopt;
  }
  void keep(const StatusRecord& record) {
    if (first_error_) return;
    first_error_ = record;
    // A status that reads as success to the job-end tool still has to end as an error.
    if (first_error_->status <= 0) first_error_->status = 1;
  }
  // A program that did not end by itself: the error record names it in its record 2.
  void program_failed(const StatusRecord& job, const StepEnd& step) {
    out_line();
    out_line(" " + step.failure);
    if (first_error_) return;
    keep({kErrProgramFailed, job.fo_flag, job.file_index, job.package_code, 0});
    failure_text_ = step.failure;
  }

  std::optional<StatusRecord> first_error_;
  std::optional<std::string> failure_text_;
  bool conversion_failed_ = false;
};

// The programs of one job as the driver runs them, as steps: nothing a step started runs on after
// it. A stop signal (any signal that would end the driver and can be caught) ends the running step,
// or any pause or wait of the driver's own, and then the driver: the half-written temporary files
// go, and the files of this job go as well unless NOCLEANUP or master mode keeps them; the
// job-end tool does not run, one line names the signal, and the driver ends by the signal itself,
// so that a script that started it stops too. Once the job has ended normally a stop takes none
// of its results, only what the last job-end run would have removed.
class JobSteps {
 public:
  explicit JobSteps(const RunValues& run) : run_(run) {
    current_ = this;
    platform::set_stop_action([] { current_->stop_if_signalled(); });
  }
  JobSteps(const JobSteps&) = delete;
  JobSteps& operator=(const JobSteps&) = delete;
  // The driver's own stop (an error on its way to the error routine) may come with a signal.
  ~JobSteps() {
    if (!finished_) stop_if_signalled();
    platform::set_stop_action(nullptr);
    current_ = nullptr;
  }

  // A step ended by the signal the driver received too (Ctrl-C reaches the whole job at once) is
  // the job's stop, which the check after the step takes; one ended by a signal that reached it
  // alone has failed.
  StepEnd run(std::string_view command) {
    stop_if_signalled();
    const StepEnd step = run_step(command, platform::ProgramRole::kJobStep);
    stop_if_signalled();
    return step;
  }
  // Once the first job-end run has cleared the folder, what the suite's names hold is this job's.
  void files_are_this_jobs() { own_files_ = true; }
  // The job has ended normally: what remains to run (the job-end tool's report) changes none of
  // its results, so a stop from now on keeps them.
  void results_are_final() { results_final_ = true; }
  // After the last step the job is complete: a signal now ends the driver at once and takes
  // nothing of the job with it.
  void finish() {
    stop_if_signalled();
    finished_ = true;
    platform::set_stop_action(nullptr);
  }

 private:
  void stop_if_signalled() {
    const int signal = platform::stop_signal();
    if (signal == 0) return;
    // With the console gone (SIGPIPE) nothing more is printed.
    const bool console = signal != SIGPIPE;
    if (own_files_ && !finished_) {
      try {
        jobend::delete_temporary_files();
        if (run_.cleanup && !run_.master) {
          // After the normal end only what the last job-end run would have removed goes.
          if (results_final_)
            jobend::delete_intermediate_files();
          else
            jobend::delete_stopped_job_files();
        }
      } catch (const QorixError& error) {
        if (console) out_line(std::string(" ") + error.what());
      }
    }
    if (console) {
      out_line();
      const std::string stop = " The job was stopped by " + platform::describe_signal(signal);
      out_line(results_final_ ? stop + " after its normal end; its results are kept." : stop + ".");
    }
    platform::end_by_signal(signal);
  }

  static inline JobSteps* current_ = nullptr;
  const RunValues& run_;
  bool own_files_ = false;
  bool results_final_ = false;
  bool finished_ = false;
};

// The job as the analysis programs see it in the status record: FO flag and package code.
StatusRecord job_record(const RunValues& run) {
  return {0, run.fo_mode ? 1 : 0, 0, run.package_code, 0};
}

void run_program(const char* command, const RunValues& run, JobSteps& steps, JobOutcome& outcome) {
  outcome.check_after_analysis(job_record(run), steps.run(command));
}

void count_fragment_files(RunValues& run) {
  run.fragment_count = 0;
  for (int n = 1; n <= kFragmentFileSearchLimit; ++n) {
    if (!platform::file_exists(fragment_file_name(n))) break;
    run.fragment_count = n;
  }
}

// False when the conversion failed and the loop must end.
bool convert(RunValues& run, int file_index, JobSteps& steps, JobOutcome& outcome) {
  std::string current = run.output_file;
  if (file_index > 0) {
    out_line(" ---- Fragment " + fmt::I(file_index, 4) + " ----");
    current = fragment_file_name(file_index);
  }
  const InputCopy copy = copy_to_input_copy(current);
  QMPACKAGE(files::kInputCopy, run.package_code, run.overlap_mode);
  note_copy_origin(copy, run.package_code);
  const StatusRecord pending{1, run.fo_mode ? 1 : 0, file_index, run.package_code,
                             run.overlap_mode};
  write_status_record(pending, current);
  const StepEnd step = steps.run(converter_for(run.package_code));
  if (!outcome.conversion_succeeded(pending, step)) return false;
  move_converter_files(file_index);
  return true;
}

void run_analyses(RunValues& run, JobSteps& steps, JobOutcome& outcome) {
  if (run.fo_mode) {
    out_line(" Number of fragment output files processed is " + fmt::I(run.fragment_count, 4));
    run_program("Qorix-FO.exe", run, steps, outcome);
    return;
  }
  run_program("Qorix-L.exe", run, steps, outcome);
  if (platform::file_exists(files::kFragmentMap)) {
    run_program("Qorix-S.exe", run, steps, outcome);
    run.atom_list = true;
  }
  if (run.user_fragments &&
      DEFINEFRAGMENTS(run.fragment_file, run.atom_list) == kFragmentsDefined) {
    run_program("Qorix-L.exe", run, steps, outcome);
    run_program("Qorix-S.exe", run, steps, outcome);
  }
  // Without a fragment map every basis function is a fragment of its own.
  DELFILE(files::kFragmentMap);
  run_program("Qorix-S.exe", run, steps, outcome);
}

// The job-end tool itself: it reports nothing when it cannot run, so the driver says why.
bool run_job_end(JobSteps& steps) {
  const StepEnd step = steps.run("Qorix-p9.exe");
  if (!step.failed) return true;
  out_line();
  out_line(" " + step.failure);
  return false;
}

// The job-end tool's report of a job whose files stay: the status record holds its first error.
void report_kept_failure() {
  const StatusRead read = read_status_record();
  const jobend::JobVerdict verdict = jobend::judge_job(read);
  if (verdict.error) jobend::report_job(verdict, read);
}

}  // namespace

void read_driver_keywords(RunValues& run) {
  ensure_parameter_file();
  const ParameterFile parameters = ParameterFile::load(kDriverLineField);
  for (const std::string& line : parameters.lines()) {
    if (is_comment_line(line)) continue;
    if (has_keyword(line, "FO-ALWAYS")) run.fo_mode = true;
    if (has_keyword(line, "NOCLEANUP")) run.cleanup = false;
    if (has_keyword(line, "ZQ-MASTER")) run.master = true;
  }
}

int run_job(RunValues& run) {
  if (run.fo_mode) {
    out_line();
    out_line(" Running the FRAGMENT MO (FO) calculation...");
  }
  DELFILE(files::kStatus);
  // Each program is checked under the exact name it is started by.
  for (const char* program : {"Qorix-p1.exe", "Qorix-p11.exe", "Qorix-p9.exe", "Qorix-P8.exe",
                              "Qorix-FO.exe", "Qorix-L.exe", "Qorix-S.exe"}) {
    if (!FILECHECK(program)) return kExitAfterError;
  }
  if (run.fo_mode) count_fragment_files(run);
  JobSteps steps(run);
  // Without the first job-end run the files of an earlier job would be taken for this one's.
  if (!run_job_end(steps)) return kExitAfterError;
  steps.files_are_this_jobs();

  JobOutcome outcome;
  try {
    bool converted = true;
    for (int index = run.new_guess ? 1 : 0; index <= run.fragment_count; ++index) {
      if (!convert(run, index, steps, outcome)) {
        converted = false;
        break;
      }
    }
    if (converted) run_analyses(run, steps, outcome);
  } catch (...) {
    // The driver's own stop: the intermediate files of the conversions go as the job-end tool
    // would remove them after any failed conversion; the error routine then reports the stop.
    if (!run.master) jobend::delete_intermediate_files();
    throw;
  }

  if (outcome.conversion_failed()) run.cleanup = true;
  outcome.hand_to_job_end();
  // The job-end tool deletes the status record, so the job is judged before it runs, the way
  // the tool itself will judge it.
  bool normal_end =
      !outcome.failed() && jobend::judge_job(read_status_record()).normal_termination();
  if (normal_end) steps.results_are_final();
  if (run.cleanup && !run.master && !run_job_end(steps)) normal_end = false;
  // NOCLEANUP keeps every file of a failed job, yet the job still reports its error.
  if (!run.cleanup && !run.master && !normal_end) report_kept_failure();
  steps.finish();
  platform::pause_seconds(4);
  return normal_end ? 0 : kExitAfterError;
}

namespace {

// Whether the job may have the folder to itself; the one line that says why not, else nothing.
std::optional<std::string> refusal_of_folder() {
  using platform::FolderClaim;
  switch (platform::claim_working_folder()) {
    case FolderClaim::kClaimed:
      return std::nullopt;
    case FolderClaim::kNoLocks:
      // Nothing can keep two jobs apart here; the job runs as it would have without the lock.
      return std::nullopt;
    case FolderClaim::kHeldByAnotherJob:
      return " Qorix stopped: another Qorix job is running in this folder.";
    case FolderClaim::kNameTaken:
      return std::string(" Qorix stopped: ") + platform::kFolderLockName +
             " in this folder is not the lock file of a Qorix job; remove it, or run the job in "
             "another folder.";
    case FolderClaim::kAnotherUsersLock:
      return std::string(" Qorix stopped: the lock file ") + platform::kFolderLockName +
             " in this folder is another user's and you may not open it: a job of theirs may be running "
             "here; run the job in another folder, or ask them to remove the file once no job of theirs "
             "runs here.";
    case FolderClaim::kLockNotReadable:
      return std::string(" Qorix stopped: the lock file ") + platform::kFolderLockName +
             " in this folder is not readable by you; make it readable (chmod 644 " + platform::kFolderLockName +
             ") or remove it, once no job runs in this folder.";
    case FolderClaim::kCannotCreate:
      return std::string(" Qorix stopped: the lock file ") + platform::kFolderLockName +
             " cannot be created in this folder (" + std::strerror(platform::folder_claim_error()) +
             "); run the job in a folder you can write.";
  }
  return std::nullopt;
}

}  // namespace

int QORIX(int argc, char** argv) {
  // From the first instruction on (record_stops, before the libraries), a stop is the job's to
  // handle: as process 1 of a container a signal left at its default action would do nothing.
  platform::become_job_driver();
  // Two jobs in one folder would take each other's files for their own. The job that is there
  // goes on undisturbed: this one says so in one line and ends at once, changing nothing.
  if (const auto refusal = refusal_of_folder()) {
    out_line(*refusal);
    return kExitAfterError;
  }
  RunValues run;
  print_banner();
  take_output_file(run, argc, argv);
  read_driver_keywords(run);
  return run_job(run);
}

void ET(const QorixError& error) {
  out_line();
  std::string text = std::string(" Qorix stopped: ") + error.what();
  if (!error.file().empty() && error.line() > 0)
    text += " (" + error.file() + ", line " + std::to_string(error.line()) + ")";
  out_line(text);
  platform::pause_seconds(4);
}

}  // namespace qorix::jobcontrol
