#include "common/text_reader.hpp"
