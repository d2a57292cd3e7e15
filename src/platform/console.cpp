#include "platform/console.hpp"
