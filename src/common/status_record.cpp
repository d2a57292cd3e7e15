#include "common/status_record.hpp"
