#include "common/matrix.hpp"
