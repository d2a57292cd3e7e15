#include "common/file_words.hpp"
