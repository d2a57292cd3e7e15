#pragma once
// Qorix-P8, the stand-in for the outside converter: the suite converts only Gaussian,
// GAMESS(US), DFTB+ and its own text format, so every other file ends the job with code 201 and
// a clear report instead of a silent failure.
#include "common/error.hpp"

namespace qorix::standin {

inline constexpr int kCodeNotConverted = 201;

void QORIXP8();

// The stand-in's error routine: the message, and code 201 in the status record.
void ET(const QorixError& error);

}  // namespace qorix::standin
