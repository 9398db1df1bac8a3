#include "test_wait.h"
