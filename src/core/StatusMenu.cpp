#include "StatusMenu.h"
