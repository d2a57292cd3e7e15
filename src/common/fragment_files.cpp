#include "common/fragment_files.hpp"
