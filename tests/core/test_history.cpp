#include "CoreFixture.h"
#include "core/Uni_History.h"
