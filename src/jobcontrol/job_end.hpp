#pragma once
// The job-end tool Qorix-p9: the closing report from the status record, and the clean-up of the
// working directory (intermediate and temporary files always; result files after an error or
// before a run).
#include "common/error.hpp"
#include "common/status_record.hpp"

namespace qorix::jobend {

void QORIXP9();

// What the tool makes of a status record: the error it reports (code 204 in FO mode when no
// fragment output file was processed; an unreadable record is an error too), or a normal end,
// which it shows as "Normal Termination" when a package was converted.
struct JobVerdict {
  bool error = false;
  int code = 0;
  int package_code = 0;
  bool normal_termination() const { return !error && package_code > 0; }
};
JobVerdict judge_job(const StatusRead& read);
// The closing report of a judged job, deleting nothing: the error box with the code, its
// explanation (record 2 of the record read names a program that did not end by itself) and the
// wait for Enter; or the normal-termination boxes when a package was converted; else nothing.
void report_job(const JobVerdict& verdict, const StatusRead& read);

// Deletions, in the order the tool performs them.
void delete_result_files();
void delete_intermediate_files();
// After a stop: the half-written files of the programs and the driver's note on its copy of the
// output file, which go whatever the settings keep; and every file the stopped job may have
// begun, its reports whatever the trigger rule, and its intermediate files.
void delete_temporary_files();
void delete_stopped_job_files();

// The job-end tool's error routine: the message on the console and an orderly end.
void ET(const QorixError& error);

}  // namespace qorix::jobend
