#include "common/parameter_file.hpp"
