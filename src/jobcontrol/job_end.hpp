#pragma once
// The job-end tool Qorix-p9: the closing report from the status record, and the clean-up of the
// working directory (intermediate files always; result files after an error or before a run).
#include "common/error.hpp"

namespace qorix::jobend {

void QORIXP9();

// Deletions, in the order the tool performs them.
void delete_result_files();
void delete_intermediate_files();

// The job-end tool's error routine: the message on the console and an orderly end.
void ET(const QorixError& error);

}  // namespace qorix::jobend
